// zrn encode from WebM and Matroska files our own writer makes: a table of odd inputs
// (VP8, odd sizes, alpha, no video, no sound, times that stray from the rate, Vorbis of
// many channels at a high rate, several tracks, a part of the file) and a table of
// damaged ones, each giving a clear error and no movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/webm/webm_test_files.h"
#include "tests/tools/zrn_encode_inputs.h"
#include "tools/common/output_file.h"
#include "tools/media/matroska_writer.h"
#include "tools/media/webm_reader.h"
#include "tools/media/webm_video_input.h"

namespace zarn {
namespace {

using test::RunZrn;
using test::TestAudio;
using test::TestWebm;

class WebmInput : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : test) {
      if (c == '/') c = '_';
    }
    const std::string path = ::testing::TempDir() + "zarn_webm_" + test + "_" + name;
    made_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& path : made_) std::filesystem::remove_all(path);
  }
  std::string Write(const TestWebm& recipe, const std::string& name = "input.webm") {
    const std::string path = Path(name);
    std::string error;
    EXPECT_TRUE(test::WriteTestWebm(path, recipe, &error)) << error;
    return path;
  }
  std::vector<std::string> made_;
};

struct OddCase {
  const char* name;
  TestWebm recipe;
  std::vector<std::string> options;
  int status;
  std::vector<std::string> says;  // in zrn encode's output, or zrn info's when it succeeded
};

class WebmOddInputs : public WebmInput, public ::testing::WithParamInterface<OddCase> {};

TEST_P(WebmOddInputs, BecomeTheMoviesTheyDescribe) {
  const OddCase& c = GetParam();
  const std::string input = Write(c.recipe, c.recipe.webm ? "input.webm" : "input.mkv");
  const std::string movie = Path("movie.zrn");
  std::vector<std::string> args = {input, "-o", movie};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const test::CommandRun run = RunZrn("encode", args);
  ASSERT_EQ(run.status, c.status) << run.output;
  std::string text = run.output;
  if (c.status == 0) {
    text += RunZrn("info", {movie}).output;
  } else {
    EXPECT_FALSE(std::filesystem::exists(movie));
  }
  for (const std::string& s : c.says) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
}

TestWebm Plain(const std::string& codec = "vp9", std::uint32_t w = 64, std::uint32_t h = 48) {
  TestWebm t;
  t.videoCodec = codec;
  t.width = w;
  t.height = h;
  return t;
}

TestWebm WithSound(TestWebm t, std::vector<TestAudio> audio) {
  t.audio = std::move(audio);
  return t;
}

TestWebm Straying() {
  // 10 frames a second stated nowhere, their times wandering: two land in one slot,
  // one slot is left empty.
  TestWebm t = Plain();
  t.frameDuration = false;
  t.frames = 12;
  t.frameMs = {0, 100, 200, 300, 400, 500, 600, 700, 740, 760, 1000, 1100};
  return t;
}

TestWebm Jumping() {
  // The last picture's time is days away: damaged times, not a still picture.
  TestWebm t = Plain();
  t.frames = 4;
  t.frameMs = {0, 100, 200, 200000000};
  return t;
}

TestWebm Alpha() {
  TestWebm t = Plain("vp9", 34, 20);
  t.alpha = true;
  return t;
}

TestWebm Deep(bool chroma444, bool tenBit) {
  TestWebm t = Plain("vp9", 40, 30);
  t.chroma444 = chroma444;
  t.tenBit = tenBit;
  return t;
}

TestWebm Matroska() {
  TestWebm t = Plain("vp8");
  t.webm = false;
  return t;
}

const TestAudio kOpusStereo{"opus", 48000, 2, 1.0, 440};
const TestAudio kOpusMono{"opus", 16000, 1, 1.0, 660};
const TestAudio kVorbisMany{"vorbis", 96000, 6, 1.0, 440};
const TestAudio kOpusSurround{"opus", 48000, 6, 1.0, 440};

INSTANTIATE_TEST_SUITE_P(
    Files, WebmOddInputs,
    ::testing::Values(
        OddCase{"vp8", Plain("vp8"), {}, 0, {"WebM/Matroska VP8", "64 x 48", "frames          10", "10/1"}},
        OddCase{"odd_size", Plain("vp9", 33, 17), {}, 0, {"33 x 17", "frames          10"}},
        OddCase{"alpha", Alpha(), {}, 0, {"34 x 20", "alpha yes"}},
        OddCase{"no_video", WithSound(Plain(""), {kOpusStereo}), {}, 1, {"no video track"}},
        OddCase{"no_sound", Plain(), {}, 0, {"frames          10"}},
        OddCase{"straying_times", Straying(), {}, 0, {"warning: the frame rate of", "varies: 1 picture repeated and 1 dropped", "10/1"}},
        OddCase{"time_jump", Jumping(), {}, 1, {"times jump from 200 ms to 200000000 ms"}},
        OddCase{"rate_asked_for", Plain(), {"--rate", "20"}, 0, {"frames          20", "20/1"}},
        OddCase{"vorbis_many_channels", WithSound(Plain(), {kVorbisMany}), {}, 0,
                {"6 channels mixed to stereo", "96000 Hz resampled", "48000 Hz, stereo"}},
        OddCase{"opus_surround", WithSound(Plain(), {kOpusSurround}), {}, 0,
                {"Opus, 6 channels mixed to stereo", "48000 Hz, stereo"}},
        OddCase{"every_track", WithSound(Plain(), {kOpusStereo, kOpusMono}), {}, 0,
                {"id 0, 48000 Hz, stereo", "id 1, 16000 Hz, mono"}},
        OddCase{"second_track", WithSound(Plain(), {kOpusStereo, kOpusMono}), {"--audio-track", "2", "--track-id", "9"},
                0, {"id 9, 16000 Hz, mono"}},
        OddCase{"missing_track", WithSound(Plain(), {kOpusStereo}), {"--audio-track", "3"}, 1,
                {"one audio track; there is no audio track 3"}},
        OddCase{"part", Plain(), {"--start", "0.3", "--duration", "0:00.5"}, 0, {"frames          5"}},
        OddCase{"part_past_the_end", Plain(), {"--start", "5"}, 1, {"holds no pictures"}},
        OddCase{"matroska", Matroska(), {}, 0, {"frames          10"}},
        OddCase{"chroma_444", Deep(true, false), {}, 0, {"note: ", "4:4:4 chroma converted to 8-bit 4:2:0"}},
        OddCase{"ten_bit", Deep(false, true), {}, 0, {"note: ", "10-bit samples converted to 8-bit 4:2:0"}}),
    [](const ::testing::TestParamInfo<OddCase>& param) { return std::string(param.param.name); });

// Sound from a WebM file beside pictures from elsewhere: its first audio track.
TEST_F(WebmInput, SoundFromAWebmFileBesidePictures) {
  const std::string sound = Write(WithSound(Plain(""), {kOpusMono, kOpusStereo}), "sound.webm");
  std::vector<test::FullPicture> pictures;
  for (std::uint32_t f = 0; f < 10; ++f) pictures.push_back(test::MakePicture(32, 24, f));
  const std::string y4m = Path("pictures.y4m"), movie = Path("movie.zrn");
  ASSERT_TRUE(test::WriteY4m(y4m, pictures, test::Layout::C420, "10:1"));
  const test::CommandRun run = RunZrn("encode", {y4m, "--audio", sound, "--track-id", "4", "-o", movie});
  ASSERT_EQ(run.status, 0) << run.output;
  const test::CommandRun info = RunZrn("info", {movie});
  EXPECT_NE(info.output.find("id 4, 16000 Hz, mono"), std::string::npos) << info.output;
  // And its sound keeps its length: one second of tone at 16000 Hz.
  const std::string wav = Path("sound.wav");
  ASSERT_EQ(RunZrn("decode", {movie, "--audio", wav}).status, 0);
  EXPECT_NEAR(static_cast<double>(test::ReadWav16(wav).size()), 16000.0, 16.0);
}

// A part of the file starts at the picture on show at its start, whether it is decoded
// from the file's first key frame or from the last one before the start.
TEST_F(WebmInput, APartStartsAtThePictureThenOnShow) {
  for (std::uint32_t keys : {0u, 3u}) {
  SCOPED_TRACE("a key frame every " + std::to_string(keys) + " frames");
  TestWebm recipe = Plain("vp9", 32, 24);
  recipe.keyEvery = keys;
  const std::string input = Write(recipe);
  const std::string movie = Path("movie.zrn"), decoded = Path("decoded.y4m");
  ASSERT_EQ(RunZrn("encode", {input, "-o", movie, "--start", "0.5", "--duration", "0.2", "--quality", "100", "-q"})
                .status,
            0);
  ASSERT_EQ(RunZrn("decode", {movie, "--video", decoded}).status, 0);
  const std::vector<std::uint8_t> bytes = test::ReadBytes(decoded);
  const std::size_t header = std::string(bytes.begin(), bytes.end()).find('\n') + 1 + 6;
  const tools::InputPicture five = test::TestPicture(32, 24, 5, false), six = test::TestPicture(32, 24, 6, false);
  ASSERT_GE(bytes.size(), header + five.y.size());
  const std::vector<std::uint8_t> first(bytes.begin() + static_cast<std::ptrdiff_t>(header),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(header + five.y.size()));
  EXPECT_GT(test::PlanePsnr(first, five.y), test::PlanePsnr(first, six.y));
  EXPECT_GT(test::PlanePsnr(first, five.y), 30);
  }
}

// A track that starts after the pictures begins with silence, then its tone in phase.
TEST_F(WebmInput, ALateTrackBeginsWithSilence) {
  TestWebm recipe = Plain("vp9", 32, 24);
  recipe.frames = 20;
  recipe.audio = {TestAudio{"opus", 48000, 1, 1.0, 440, 500}};
  const std::string input = Write(recipe);
  const std::string movie = Path("late.zrn"), wav = Path("late.wav");
  ASSERT_EQ(RunZrn("encode", {input, "-o", movie, "-q", "--audio-bitrate", "128"}).status, 0);
  ASSERT_EQ(RunZrn("decode", {movie, "--audio", wav}).status, 0);
  const std::vector<std::int16_t> got = test::ReadWav16(wav);
  ASSERT_GE(got.size(), 72000u - 48u);  // half a second of silence, then the second of tone
  int loud = 0;
  for (std::size_t i = 0; i < 22000; ++i) loud += std::abs(got[i]) > 300;
  EXPECT_LT(loud, 50) << "the first 0.46 s should be silent";
  double signal = 0, noise = 0;
  for (std::size_t i = 26400; i < 72000; ++i) {
    const double want = 0.2 * 32767 * std::sin(2 * 3.14159265358979 * 440 * (i / 48000.0 - 0.5));
    signal += want * want;
    noise += (want - got[i]) * (want - got[i]);
  }
  EXPECT_GT(10 * std::log10(signal / noise), 10);
}

// A part's sound starts exactly at its start: the tone keeps its phase, whether the
// sound before is decoded or skipped over.
TEST_F(WebmInput, APartsSoundStartsWithIt) {
  TestWebm recipe = Plain("vp9", 32, 24);
  recipe.frames = 30;
  recipe.keyEvery = 5;
  recipe.audio = {TestAudio{"opus", 48000, 1, 3.0, 440}};
  const std::string input = Write(recipe);
  for (double start : {0.55, 2.3}) {
    SCOPED_TRACE("from " + std::to_string(start) + " s");
    const std::string movie = Path("part.zrn"), wav = Path("part.wav");
    ASSERT_EQ(RunZrn("encode", {input, "-o", movie, "-q", "--start", std::to_string(start), "--duration", "0.5",
                                "--audio-bitrate", "128"})
                  .status,
              0);
    ASSERT_EQ(RunZrn("decode", {movie, "--audio", wav}).status, 0);
    const std::vector<std::int16_t> got = test::ReadWav16(wav);
    ASSERT_GE(got.size(), 20000u);
    double signal = 0, noise = 0;
    for (std::size_t i = 2400; i < 19200; ++i) {
      const double want = 0.2 * 32767 * std::sin(2 * 3.14159265358979 * 440 * (start + i / 48000.0));
      signal += want * want;
      noise += (want - got[i]) * (want - got[i]);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 10);
  }
}

// 4:4:4 and 10-bit pictures come out close to what was coded.
TEST_F(WebmInput, DeepPicturesAreConvertedCloseToTheirSource) {
  for (const auto& [chroma444, tenBit] : {std::pair{true, false}, std::pair{false, true}}) {
    SCOPED_TRACE(chroma444 ? "4:4:4" : "10-bit");
    const std::string input = Write(Deep(chroma444, tenBit));
    std::string error;
    const std::vector<tools::InputPicture> got = test::DecodeWebmPictures(input, &error);
    ASSERT_EQ(got.size(), 10u) << error;
    for (std::uint32_t f = 0; f < got.size(); ++f) {
      const tools::InputPicture want = test::TestPicture(40, 30, f, false);
      EXPECT_GT(test::PlanePsnr(got[f].y, want.y), 34) << f;
      EXPECT_GT(test::PlanePsnr(got[f].cb, want.cb), 30) << f;
      EXPECT_GT(test::PlanePsnr(got[f].cr, want.cr), 30) << f;
    }
  }
}

// Blocks keep their times as written: sound that comes after the key frame that opened
// a cluster but plays before it, and blocks far apart in time.
TEST_F(WebmInput, BlocksKeepTheirTimesAcrossClusters) {
  const std::string path = Path("times.webm");
  std::string error;
  tools::OutputFile out;
  ASSERT_TRUE(out.Open(path, {}, &error, tools::OutputOptions{true, "an input"})) << error;
  tools::MatroskaVideoTrack video;
  video.codecId = "V_VP9";
  video.width = 16;
  video.height = 16;
  tools::MatroskaAudioTrack audio;
  audio.codecId = "A_OPUS";
  tools::MatroskaWriter writer;
  ASSERT_TRUE(writer.Start(out, true, video, {audio}, 20000000000ull, &error)) << error;
  const std::uint8_t data[4] = {1, 2, 3, 4};
  struct Block {
    bool video, key;
    std::uint64_t ms;
  };
  const Block blocks[] = {{true, true, 0}, {false, false, 0}, {true, false, 40}, {true, true, 1000},
                          {false, false, 980}, {false, false, 1020}, {true, false, 9000}, {false, false, 19000}};
  for (const Block& b : blocks) {
    ASSERT_TRUE(b.video ? writer.AddVideo(b.ms * 1000000, b.key, data, 4, nullptr, 0)
                        : writer.AddAudio(0, b.ms * 1000000, data, 4));
  }
  ASSERT_TRUE(writer.Finish(20000000000ull, &error)) << error;
  ASSERT_TRUE(out.Commit(&error)) << error;

  tools::WebmReader reader;
  ASSERT_TRUE(reader.Open(path, &error)) << error;
  EXPECT_EQ(reader.durationNs(), 20000000000ull);
  for (std::uint64_t track : {1u, 2u}) {
    tools::WebmReader one;
    ASSERT_TRUE(one.Open(path, &error));
    tools::WebmFrame frame;
    std::vector<std::int64_t> got, want;
    std::vector<bool> keys, wantKeys;
    while (one.Next(track, &frame, &error)) {
      got.push_back(frame.ns / 1000000);
      keys.push_back(frame.key);
    }
    EXPECT_TRUE(error.empty()) << error;
    for (const Block& b : blocks) {
      if (b.video == (track == 1)) {
        want.push_back(static_cast<std::int64_t>(b.ms));
        wantKeys.push_back(b.key || !b.video);
      }
    }
    EXPECT_EQ(got, want) << "track " << track;
    EXPECT_EQ(keys, wantKeys) << "track " << track;
  }
}

TEST(WebmFrameRate, ComesFromTheFrameDuration) {
  struct Case {
    std::uint64_t ns;
    std::uint32_t num, den;
  };
  const Case cases[] = {
      {33333333, 30, 1},    {41708333, 24000, 1001}, {33366667, 30000, 1001}, {40000000, 25, 1},
      {16683333, 60000, 1001}, {100000000, 10, 1},   {33000000, 30333, 1001},
  };
  for (const Case& c : cases) {
    std::uint32_t num = 0, den = 0;
    ASSERT_TRUE(tools::RateFromFrameDuration(c.ns, &num, &den)) << c.ns;
    EXPECT_EQ(std::uint64_t{num} * c.den, std::uint64_t{c.num} * den) << c.ns << ": " << num << "/" << den;
  }
  std::uint32_t num = 0, den = 0;
  EXPECT_FALSE(tools::RateFromFrameDuration(0, &num, &den));
}

// Reads an element size at bytes[at] (a variable-length number); 0 bytes long when malformed.
std::uint64_t ElementSize(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t* length) {
  *length = 0;
  if (at >= bytes.size()) return 0;
  std::size_t n = 1;
  while (n <= 8 && !(bytes[at] & (0x80 >> (n - 1)))) ++n;
  if (n > 8 || at + n > bytes.size()) return 0;
  std::uint64_t value = bytes[at] & ((0x80u >> (n - 1)) - 1);
  for (std::size_t k = 1; k < n; ++k) value = value << 8 | bytes[at + k];
  *length = n;
  return value;
}

// Rewrites the first simple block of `track` (below 127) in the first cluster as a block
// header with fixed-size lacing of two frames and no frame bytes, followed by a filler
// element over the rest of its room.
bool EmptyLacedBlock(std::vector<std::uint8_t>* file, std::uint8_t track) {
  std::vector<std::uint8_t>& b = *file;
  const std::uint8_t cluster[] = {0x1F, 0x43, 0xB6, 0x75};
  auto at = std::search(b.begin(), b.end(), cluster, cluster + 4);
  if (at == b.end()) return false;
  std::size_t length = 0;
  std::size_t i = static_cast<std::size_t>(at - b.begin()) + 4;
  ElementSize(b, i, &length);
  for (i += length; i < b.size() && length > 0;) {
    const std::uint8_t id = b[i];
    const std::uint64_t size = ElementSize(b, i + 1, &length);
    if (length == 0) return false;
    const std::size_t data = i + 1 + length;
    if (id != 0xA3 || data >= b.size() || b[data] != (0x80 | track)) {
      i = data + static_cast<std::size_t>(size);
      continue;
    }
    constexpr std::size_t kKept = 5;  // track (one byte), time, flags, frame count less one
    if (size < kKept + 9 || data + size > b.size()) return false;
    for (std::size_t k = 0; k < length; ++k) b[i + 1 + k] = 0;
    b[i + 1] |= static_cast<std::uint8_t>(0x80 >> (length - 1));
    b[i + length] |= static_cast<std::uint8_t>(kKept);
    b[data + 3] = 0x84;  // a key frame, fixed-size lacing
    b[data + 4] = 1;     // two frames
    const std::uint64_t filler = size - kKept - 9;
    b[data + kKept] = 0xEC;
    b[data + kKept + 1] = 0x01;
    for (int k = 0; k < 7; ++k) b[data + kKept + 2 + k] = static_cast<std::uint8_t>(filler >> (8 * (6 - k)));
    return true;
  }
  return false;
}

// Damaged and cut-short files: a clear error, exit code 1 and no movie.
TEST_F(WebmInput, DamagedFilesGiveAClearErrorAndNoMovie) {
  const std::string good = Write(WithSound(Plain(), {kOpusStereo}), "good.webm");
  const std::vector<std::uint8_t> bytes = test::ReadBytes(good);
  ASSERT_GT(bytes.size(), 1000u);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  for (int percent : {3, 20, 50, 80, 99}) {
    cases.push_back({"cut", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                                                       bytes.size() * percent / 100))});
  }
  std::vector<std::uint8_t> docType = bytes;
  for (std::size_t i = 0; i + 4 <= docType.size() && i < 64; ++i) {
    if (std::string(docType.begin() + static_cast<std::ptrdiff_t>(i),
                    docType.begin() + static_cast<std::ptrdiff_t>(i + 4)) == "webm") {
      docType[i] = 'x';
    }
  }
  cases.push_back({"doc_type", docType});
  // The segment's size blown up to the largest there is: past the file's end.
  std::vector<std::uint8_t> huge = bytes;
  for (std::size_t i = 0; i + 12 <= huge.size(); ++i) {
    if (huge[i] == 0x18 && huge[i + 1] == 0x53 && huge[i + 2] == 0x80 && huge[i + 3] == 0x67) {
      huge[i + 4] = 0x01;
      for (int k = 5; k < 12; ++k) huge[i + k] = 0xFE;
      break;
    }
  }
  cases.push_back({"segment_size", huge});
  // VP9 data said to be AV1: the AV1 decoder refuses it or finds no picture in it.
  std::vector<std::uint8_t> relabelled = bytes;
  for (std::size_t i = 0; i + 5 <= relabelled.size(); ++i) {
    if (std::string(relabelled.begin() + static_cast<std::ptrdiff_t>(i),
                    relabelled.begin() + static_cast<std::ptrdiff_t>(i + 5)) == "V_VP9") {
      const char av1[] = "V_AV1";
      std::copy(av1, av1 + 5, relabelled.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  cases.push_back({"av1_label", relabelled});
  // A sound block cut to its header and a count of fixed-size laced frames (two frames of
  // no bytes), the rest of its room taken by a filler element.
  std::vector<std::uint8_t> laced = bytes;
  ASSERT_TRUE(EmptyLacedBlock(&laced, 2));
  cases.push_back({"empty_laced_frames", laced});
  // Garbage in the middle of the clusters.
  std::vector<std::uint8_t> garbage = bytes;
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) garbage[i] = 0xFF;
  cases.push_back({"garbage", garbage});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
    const std::string input = Path("damaged.webm"), movie = Path("movie.zrn");
    ASSERT_TRUE(test::WriteBytes(input, c.bytes));
    const test::CommandRun run = RunZrn("encode", {input, "-o", movie});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("damaged.webm"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(movie));
  }
}

// Blocks of a track no reader wants are passed over unread, however they are damaged inside:
// here one of empty laced frames in the second sound track, with only the first chosen.
TEST_F(WebmInput, ABlockOfATrackPassedOverIsNotRead) {
  std::vector<std::uint8_t> bytes = test::ReadBytes(Write(WithSound(Plain(), {kOpusStereo, kOpusStereo})));
  ASSERT_TRUE(EmptyLacedBlock(&bytes, 3));
  const std::string input = Path("passed_over.webm"), movie = Path("movie.zrn");
  ASSERT_TRUE(test::WriteBytes(input, bytes));
  const test::CommandRun run = RunZrn("encode", {input, "--audio-track", "1", "-o", movie});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(movie));
}

}  // namespace
}  // namespace zarn
