// zrn decode on damaged movies (decoded through, each damaged frame named, exit code 2;
// --strict stops), and its outputs: never a file it did not make destroyed, nothing left
// behind by a failure or an interrupt, an output that is the input refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/zrn_decode_fixture.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace zarn {
namespace {

#ifdef ZRN_EXECUTABLE

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Where frame k's packet starts in the movie's bytes.
std::uint32_t PacketAt(const Bytes& movie, std::uint32_t k) {
  return Word(movie, 44 + 12 * Word(movie, 40) + 4 * k) & ~1u;
}

void PutWord(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// TwoTracks with frame 2's first track part claiming more than its packet holds.
Bytes WithBrokenPacket(const CoreMovie& movie) {
  Bytes bytes = test::BuildCoreMovie(movie);
  PutWord(bytes, PacketAt(bytes, 2), 0x00FFFFFF);
  return bytes;
}

// The names in a folder.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool WriteText(const std::string& path, const std::string& text) {
  return test::WriteBytesFile(path, Bytes(text.begin(), text.end()));
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ZrnDecode, ADamagedPacketIsDecodedThroughAndNamedOnce) {
  const CoreMovie movie = TwoTracks();
  const std::string in = Path("broken.zrn");
  ASSERT_TRUE(test::WriteBytesFile(in, WithBrokenPacket(movie)));
  const std::string video = Path("video.y4m");
  const std::string audio = Path("audio.wav");
  const ZrnRun run = Zrn({in, "--video", video, "--audio", audio});
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_EQ(Count(run.output, "frame 2: the packet is damaged"), 1u) << run.output;
  EXPECT_EQ(Count(run.output, ": frame "), 1u) << run.output;
  EXPECT_NE(run.output.find("decoded with errors: 1 damaged frame."), std::string::npos) << run.output;

  // What the player shows and plays: frame 1's picture again, nothing of frame 2's sound.
  std::vector<std::array<std::uint8_t, 3>> yuv;
  for (std::size_t f = 0; f < movie.pictures.size(); ++f) {
    const test::SolidPicture& p = movie.pictures[f == 2 ? 1 : f];
    yuv.push_back({p.y, p.cb, p.cr});
  }
  ExpectY4m(ReadFile(video), movie, yuv);
  CoreMovie heard = movie;
  heard.sound[2][0].blocks = 0;
  ExpectWav(ReadFile(audio), 22050, 1, test::ExpectedTrackPcm(heard, 0));

  // zrn info marks the same frame.
  const ZrnRun info = test::RunCommand(test::HostProgramPath(ZRN_EXECUTABLE), {"info", "--frames", in});
  EXPECT_NE(info.output.find("damaged frames  1 of 6: 2\n"), std::string::npos) << info.output;
  EXPECT_EQ(Count(info.output, "  damaged\n"), 1u) << info.output;

  // --strict stops there and writes nothing.
  fs::remove(video);
  fs::remove(audio);
  const ZrnRun strict = Zrn({in, "--strict", "--video", video, "--audio", audio});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.output.find("the packet is damaged"), std::string::npos) << strict.output;
  EXPECT_FALSE(fs::exists(video));
  EXPECT_FALSE(fs::exists(audio));
}

TEST_F(ZrnDecode, ASoundPartThatRunsShortEndsInSilence) {
  const CoreMovie movie = TwoTracks();
  Bytes bytes = test::BuildCoreMovie(movie);
  // Frame 3's part of track 0 declares 1000 bytes more than its one block holds.
  const std::uint32_t part = PacketAt(bytes, 3) + 4;
  PutWord(bytes, part, Word(bytes, part) + 1000);
  const std::string in = Path("short.zrn");
  ASSERT_TRUE(test::WriteBytesFile(in, bytes));
  const std::string audio = Path("audio.wav");
  const ZrnRun run = Zrn({in, "--audio", audio});
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("frame 3: the sound of frame 3 is damaged"), std::string::npos) << run.output;
  Bytes pcm = test::ExpectedTrackPcm(movie, 0);
  const std::size_t endOfFrame3 = (6 + 3) * 1920;
  pcm.insert(pcm.begin() + static_cast<std::ptrdiff_t>(endOfFrame3), 1000, 0);
  ExpectWav(ReadFile(audio), 22050, 1, pcm);
}

// A part that declares more sound than its track's buffer size holds, or more than its
// blocks give, is damage: what its blocks hold is written, then silence no longer than
// the frame (22050 Hz mono at 15 frames a second: 2940 bytes), whatever it declares.
TEST_F(ZrnDecode, ASoundPartGivesNoMoreThanItsTrackAndFrameHold) {
  const CoreMovie movie = TwoTracks();
  const Bytes pcm = test::ExpectedTrackPcm(movie, 0);
  const std::size_t endOf[] = {6 * 1920, 7 * 1920, 8 * 1920, 9 * 1920, 10 * 1920};
  for (const std::uint32_t declared : {0x40000000u, 0xFFFFFFF0u, 6 * 1920u + 2}) {
    SCOPED_TRACE(declared);
    Bytes bytes = test::BuildCoreMovie(movie);
    PutWord(bytes, PacketAt(bytes, 3) + 4, declared);  // frame 3, one block of 1920 bytes
    const std::string in = Path("claims.zrn");
    ASSERT_TRUE(test::WriteBytesFile(in, bytes));
    const std::string audio = Path("audio.wav");
    const ZrnRun run = test::RunCommand(test::HostProgramPath(ZRN_EXECUTABLE), {"decode", in, "--audio", audio}, {},
                                        256);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("frame 3: the sound of frame 3 is damaged"), std::string::npos) << run.output;
    Bytes expected = pcm;
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(endOf[3]), 2940 - 1920, 0);
    ExpectWav(ReadFile(audio), 22050, 1, expected);
  }
}

// A header that declares a larger picture than its frames' data describe: within the
// picture limit every frame is damage (its streams run out before the picture is
// drawn), beyond it the movie is refused before memory is taken for it.
TEST_F(ZrnDecode, PicturesTheDataCannotFillAreDamageAndTheLimitHolds) {
  struct Case {
    std::uint32_t width, height;
    std::vector<std::string> options;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {32, 24, {}, 0, nullptr},
      {1024, 768, {}, 2, "frame 5: the picture data is damaged (it does not hold the whole picture)"},
      {16384, 16384, {}, 1, "The picture is too large: 16384 x 16384 pixels, more than the 16777216 this open takes. "
                            "Raise the limit with --max-pixels."},
      {32, 24, {"--max-pixels", "31x24"}, 1, "The picture is too large: 32 x 24 pixels, more than the 744"},
      {32, 24, {"--max-pixels", "32x24"}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Bytes bytes = test::BuildCoreMovie(test::PictureMovie(32, 24, 6));
    PutWord(bytes, 20, c.width);
    PutWord(bytes, 24, c.height);
    const std::string in = Path("declares.zrn"), video = Path("video.y4m");
    fs::remove(video);
    ASSERT_TRUE(test::WriteBytesFile(in, bytes));
    std::vector<std::string> args = {"decode", in, "--video", video};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ZrnRun run = test::RunCommand(test::HostProgramPath(ZRN_EXECUTABLE), args, {}, 512);
    EXPECT_EQ(run.status, c.status) << run.output;
    if (c.text) {
      EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
    if (c.status == 2) {
      EXPECT_EQ(Count(run.output, "the picture data is damaged"), 6u) << run.output;
      const Bytes y4m = ReadFile(video);
      const std::size_t header = static_cast<std::size_t>(std::find(y4m.begin(), y4m.end(), '\n') - y4m.begin()) + 1;
      EXPECT_EQ(y4m.size(), header + 6 * (6 + std::size_t{c.width} * c.height * 3 / 2)) << "six whole pictures";
    }
    EXPECT_EQ(fs::exists(video), c.status != 1);
  }
}

TEST_F(ZrnDecode, AnOutputThatIsTheInputIsRefused) {
  const std::string in = Write(TwoTracks());
  const Bytes before = ReadFile(in);
  std::vector<std::string> aliases = {in};
  std::error_code error;
  const std::string hard = Path("hard.zrn");
  fs::create_hard_link(in, hard, error);
  if (!error) aliases.push_back(hard);
  const std::string soft = Path("soft.zrn");
  fs::create_symlink(in, soft, error);
  if (!error) aliases.push_back(soft);
  for (const std::string& alias : aliases) {
    for (const char* option : {"--video", "--audio"}) {
      SCOPED_TRACE(alias + " " + option);
      const ZrnRun run = Zrn({in, option, alias});
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.output.find("is the movie being read"), std::string::npos) << run.output;
      EXPECT_EQ(ReadFile(in), before);
    }
  }
}

// Outputs that exist nowhere yet are told apart by where they would be made.
TEST_F(ZrnDecode, TwoSpellingsOfOneNewOutputAreOneOutput) {
  const std::string in = Write(TwoTracks());
  const std::string out = Path("out.y4m");
  const std::string other = (fs::path(out).parent_path() / "." / fs::path(out).filename()).string();
  for (const auto& [first, second] : {std::pair{"--video", "--audio"}, std::pair{"--alpha", "--video"}}) {
    SCOPED_TRACE(std::string(first) + " " + second);
    const ZrnRun run = Zrn({in, first, out, second, other});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("two outputs name the same file"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out));
  }
}

// A track that yields no sound gives a WAV of its header alone, written once.
TEST_F(ZrnDecode, ATrackWithoutSoundGivesAnEmptyWav) {
  CoreMovie movie = test::PictureMovie(16, 16, 3);
  movie.params.tracks.push_back({1920, test::TrackFormatWord(22050, 1, 16), 5});
  movie.sound.assign(3, {test::FrameSound{}});
  const std::string in = Write(movie);
  const std::string audio = Path("audio.wav");
  const ZrnRun run = Zrn({in, "--audio", audio});
  ASSERT_EQ(run.status, 0) << run.output;
  const Bytes wav = ReadFile(audio);
  EXPECT_EQ(wav.size(), 44u);
  ExpectWav(wav, 22050, 1, {});
}

TEST_F(ZrnDecode, AFailedDecodeLeavesEarlierFilesAsTheyWere) {
  const std::string in = Path("broken.zrn");
  ASSERT_TRUE(test::WriteBytesFile(in, WithBrokenPacket(TwoTracks())));
  const std::string folder = Path("outputs");
  fs::create_directories(folder);
  const std::string video = folder + "/video.y4m";
  const std::string audio = folder + "/audio.wav";
  ASSERT_TRUE(WriteText(video, "old"));
  ASSERT_TRUE(WriteText(audio, "old!"));
  const std::set<std::string> listed = Listing(folder);
  const ZrnRun run = Zrn({in, "--strict", "--video", video, "--audio", audio});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(Text(ReadFile(video)), "old");
  EXPECT_EQ(Text(ReadFile(audio)), "old!");
  EXPECT_EQ(Listing(folder), listed);  // nothing of the decode is left beside them

  // A decode that succeeds replaces them.
  const std::string good = Write(TwoTracks(), "good.zrn");
  ASSERT_EQ(Zrn({good, "--video", video, "--audio", audio}).status, 0);
  EXPECT_EQ(Text(ReadFile(video)).substr(0, 9), "YUV4MPEG2");
  EXPECT_EQ(Text(ReadFile(audio)).substr(0, 4), "RIFF");
  EXPECT_EQ(Listing(folder), listed);
}

#ifdef ZRN_WRITES_PNG
TEST_F(ZrnDecode, AFailedPngDecodeLeavesNoFramesOrFolders) {
  const std::string in = Path("broken.zrn");
  ASSERT_TRUE(test::WriteBytesFile(in, WithBrokenPacket(TwoTracks())));
  const std::string parent = Path("pictures");
  const std::string fresh = parent + "/deep/frames";
  ZrnRun run = Zrn({in, "--strict", "--png", fresh});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_FALSE(fs::exists(parent));  // neither the folder nor those made above it

  // In a folder that exists, what was there stays as it was.
  const std::string existing = Path("existing");
  fs::create_directories(existing);
  ASSERT_TRUE(WriteText(existing + "/frame_000000.png", "old"));
  ASSERT_TRUE(WriteText(existing + "/notes.txt", "keep"));
  run = Zrn({in, "--strict", "--png", existing});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(Listing(existing), (std::set<std::string>{"frame_000000.png", "notes.txt"}));
  EXPECT_EQ(Text(ReadFile(existing + "/frame_000000.png")), "old");

  // Without --strict the damaged movie decodes into it, and the frames are replaced.
  run = Zrn({in, "--png", existing});
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_EQ(Listing(existing).size(), 6u + 1u);
  EXPECT_NE(Text(ReadFile(existing + "/frame_000000.png")), "old");
}
#endif

#ifndef _WIN32
TEST_F(ZrnDecode, DevicesAreWrittenInPlaceAndLinksKeptPointing) {
  const std::string in = Write(TwoTracks());
  if (fs::exists("/dev/full")) {
    const ZrnRun full = Zrn({in, "--video", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.output.find("failed"), std::string::npos) << full.output;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
  EXPECT_EQ(Zrn({in, "--video", "/dev/null"}).status, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const std::string target = Path("target.y4m");
  const std::string link = Path("link.y4m");
  ASSERT_TRUE(WriteText(target, "old"));
  fs::create_symlink(target, link);
  ASSERT_EQ(Zrn({in, "--video", link}).status, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Text(ReadFile(target)).substr(0, 9), "YUV4MPEG2");
}

TEST_F(ZrnDecode, TheWholeTrackIdRangeAndNamesWithABarWork) {
  CoreMovie movie = TwoTracks();
  movie.params.tracks[1].id = 4294967295u;
  const std::string in = Write(movie, "we|ird.zrn");
  const std::string audio = Path("audio.wav");
  ZrnRun run = Zrn({in, "--track", "4294967295", "--audio", audio});
  ASSERT_EQ(run.status, 0) << run.output;
  ExpectWav(ReadFile(audio), 11025, 2, test::ExpectedTrackPcm(movie, 1));
  EXPECT_EQ(Zrn({in, "--track", "4294967296"}).status, 1);

  // A file whose name has a bar, holding a movie at an offset: split at the last bar.
  Bytes packed(12, 0xAB);
  const Bytes inner = test::BuildCoreMovie(movie);
  packed.insert(packed.end(), inner.begin(), inner.end());
  const std::string outer = Path("x|y");
  ASSERT_TRUE(test::WriteBytesFile(outer, packed));
  EXPECT_EQ(Zrn({outer + "|12"}).status, 0);
  const ZrnRun info = test::RunCommand(test::HostProgramPath(ZRN_EXECUTABLE), {"info", outer + "|12", in});
  EXPECT_EQ(info.status, 0) << info.output;
}

TEST_F(ZrnDecode, AnInterruptedDecodeLeavesNothingBehind) {
  // Long enough that the interrupt comes while it works: many large frames.
  const std::string in = Write(test::PictureMovie(640, 480, 200));
  const std::string folder = Path("work");
  fs::create_directories(folder);
  const std::string video = folder + "/video.y4m";
  ASSERT_TRUE(WriteText(video, "old"));
  const std::string program = ZRN_EXECUTABLE;
  std::vector<std::string> args = {program, "decode", in, "--video", video};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  // Wait until its output is being written, then interrupt it.
  bool working = false;
  for (int i = 0; i < 2000 && !working; ++i) {
    for (const std::string& name : Listing(folder)) working = working || name != "video.y4m";
    if (!working) usleep(1000);
  }
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (!working) GTEST_SKIP() << "the decode ended before it could be interrupted";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(Listing(folder), (std::set<std::string>{"video.y4m"}));
  EXPECT_EQ(Text(ReadFile(video)), "old");
}
#endif

#endif  // ZRN_EXECUTABLE

}  // namespace
}  // namespace zarn
