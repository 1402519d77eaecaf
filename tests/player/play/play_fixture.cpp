#include "tests/player/play/play_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/frame_schedule.h"
#include "player/frame_trace.h"
#include "player/player.h"
#include "tests/support/audio_block_writer.h"

namespace zarn::test {

namespace {

void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void ClearVariable(const char* name) {
#ifdef _WIN32
  // On Windows an empty value removes the variable.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

#ifdef _WIN32
// Where the Windows run's sound goes (the capture wrapper says), as this program sees it.
std::string WindowsCapture() {
  const char* capture = std::getenv("ZARN_SOUND_CAPTURE");
  return capture != nullptr ? HostProgramPath(capture) : std::string();
}
#endif

}  // namespace

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool CanCaptureSound() {
#ifndef ZARNPLAY_SOUND_DRIVERS
  return false;
#elif defined(_WIN32)
  return !WindowsCapture().empty();
#else
  return true;
#endif
}

void ZarnPlay::TearDown() {
  if (std::getenv("ZARN_KEEP") != nullptr) return;
  // A path may be listed twice, as after two runs in one test; removing a file that is already
  // gone does no harm.
  for (const std::string& path : made_) std::filesystem::remove(path);
}

std::string ZarnPlay::Path(const std::string& name) {
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : test)
    if (c == '/') c = '_';
  // Unique to this run: several checkouts may run the same tests on one machine at once.
  static const std::string run = std::to_string(std::random_device{}());
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zarnplay_" + run + "_" + test + "_" + name)).string();
  made_.push_back(path);
  return path;
}

std::string ZarnPlay::Write(const CoreMovie& movie, const std::string& name) {
  return WriteBytes(BuildCoreMovie(movie), name);
}

std::string ZarnPlay::WriteBytes(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const std::string path = Path(name);
  EXPECT_TRUE(WriteBytesFile(path, bytes));
  return path;
}

std::string ZarnPlay::WriteSample() {
  const std::string path = Path("sample.zrn");
  const CommandRun written = RunCommand(HostProgramPath(ZARN_WRITE_SAMPLE), {path});
  EXPECT_EQ(written.status, 0) << written.output;
  return path;
}

ZarnPlayRun ZarnPlay::Run(const std::vector<std::string>& args, const ZarnPlayOptions& options) {
  return RunProgram(ZARNPLAY_EXECUTABLE, args, options);
}

ZarnPlayRun ZarnPlay::RunProgram(const std::string& program, const std::vector<std::string>& args,
                                 const ZarnPlayOptions& options) {
  const std::string trace = Path("trace.txt");
  std::filesystem::remove(trace);
  SetVariable("ZARNPLAY_TRACE", trace);
  if (options.keys != nullptr) {
    SetVariable("ZARNPLAY_KEYS", options.keys);
  } else {
    ClearVariable("ZARNPLAY_KEYS");
  }
  if (options.maxPixels != nullptr) {
    SetVariable(player::kMaxPixelsVariable, options.maxPixels);
  } else {
    ClearVariable(player::kMaxPixelsVariable);
  }
  std::string sound;
#ifdef _WIN32
  SetVariable("ZARNPLAY_BOX_TIMEOUT", "200");
  if (options.captureSound) sound = WindowsCapture();
#else
  SetVariable("SDL_VIDEODRIVER", "offscreen");
  if (options.noSoundDevice) {
    SetVariable("SDL_AUDIODRIVER", "no-such-device");
  } else {
    sound = Path("sound.raw");
    SetVariable("SDL_AUDIODRIVER", "disk");
    SetVariable("SDL_DISKAUDIOFILE", sound);
  }
#endif
  if (!sound.empty()) std::filesystem::remove(sound);

  ZarnPlayRun run;
  const auto start = std::chrono::steady_clock::now();
  // Switches as they are; names in double quotes (the player reads them as names). /J:
  // the tests run side by side on one display, where a window of one takes the focus from
  // another, which would pause it.
  std::string arguments = "/J";
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    // A switch is one '/' and no blank; a path that starts with '/' is a name.
    const bool asIs = arg == "," || (arg[0] == '/' && arg.find_first_of("/ ", 1) == std::string::npos);
    arguments += " " + (asIs ? arg : "\"" + arg + "\"");
  }
#ifdef ZARN_PLAYER_PRELOAD
  // Under the address sanitizer the player's leak check runs at its exit, after SDL has
  // unloaded the GL driver its offscreen video loads (mesa: libEGL_mesa, swrast_dri). The
  // heap blocks that driver still holds are then referenced only from its unloaded data
  // and the check takes them for lost: some 7 KB in 259 blocks, which a small SDL program
  // that opens and closes the same renderer shows as well, none of them ours. Preloaded,
  // the driver stays loaded, its references stay visible, and every real leak (ours
  // included) is still found.
  const CommandRun done = RunCommandLine(HostProgramPath(program), arguments, {}, 0,
                                         std::string("LD_PRELOAD='") + ZARN_PLAYER_PRELOAD + "'");
#else
  const CommandRun done = RunCommandLine(HostProgramPath(program), arguments);
#endif
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.code = done.status;
  run.output = done.output;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    run.trace.push_back(line);
  }
  if (options.captureSound && !sound.empty()) run.sound = ReadBytes(sound);
  return run;
}

std::vector<std::string> DecodedTrace(const std::string& path, std::uint32_t passes) {
  std::vector<std::string> lines;
  Movie* movie = OpenMovie(path.c_str(), 0);
  EXPECT_NE(movie, nullptr) << path;
  if (movie == nullptr) return lines;
  for (std::uint32_t pass = 0; pass < passes; ++pass) {
    for (std::uint32_t n = 1; n <= movie->file.frameCount; ++n) {
      DecodeFrame(movie);
      char line[48];
      std::snprintf(line, sizeof line, "frame %u %08x", movie->schedule.shownFrame, player::LumaCrc(*movie));
      lines.push_back(line);
      NextFrame(movie);
    }
  }
  CloseMovie(movie);
  return lines;
}

std::vector<std::string> FrameLines(const std::vector<std::string>& trace) {
  std::vector<std::string> frames;
  for (const std::string& line : trace)
    if (line.rfind("frame ", 0) == 0) frames.push_back(line);
  return frames;
}

CoreMovie TimedSoundMovie(std::uint32_t seconds, std::uint32_t rate, std::uint32_t channels, bool sixteenBit) {
  constexpr std::uint32_t kFps = 15;
  const std::uint32_t frames = seconds * kFps;
  CoreMovie m = PictureMovie(32, 32, frames);
  const std::uint32_t blockBytes = AudioTrackShapeFor(rate, channels).BlockBytes();
  const std::uint64_t perSecond = std::uint64_t{rate} * 2 * channels;
  // Rounded up, so the last block may reach past the movie's end.
  const std::uint64_t total = (perSecond * seconds + blockBytes - 1) / blockBytes;  // blocks in all
  std::uint64_t given = 0, most = 0;
  for (std::uint32_t k = 0; k < frames; ++k) {
    // Enough blocks by frame k for 0.75 s more than the pictures so far.
    std::uint64_t due = (perSecond * (3 * kFps + 4 * (k + 1)) / (4 * kFps) + blockBytes - 1) / blockBytes;
    // In a one-second movie the lead reaches the end at k = 3 (61/60 s), so frames from k = 4 on
    // carry no blocks.
    if (due > total) due = total;
    FrameSound s;
    s.blocks = static_cast<std::uint32_t>(due - given);
    s.level = static_cast<std::int32_t>(700 + 37 * k);
    given = due;
    if (s.blocks > most) most = s.blocks;
    m.sound.push_back({s});
  }
  MovieTrackParams track;
  track.format = TrackFormatWord(rate, channels, sixteenBit ? 16 : 8);
  // Room for the largest share of one frame, normally the first: at k = 0 it covers 49/60 s, 36015
  // bytes at 22050 Hz mono before rounding up to blocks.
  track.bufferSize = static_cast<std::uint32_t>(most * blockBytes);
  track.id = 1;
  m.params.tracks.push_back(track);
  return m;
}

void AddTrack(CoreMovie& movie, std::uint32_t id, std::int32_t level) {
  // Needs a first track, and a first sound in each frame. The block counts are copied unchanged,
  // so both tracks keep the same lead and buffer size.
  MovieTrackParams track = movie.params.tracks[0];
  track.id = id;
  movie.params.tracks.push_back(track);
  for (auto& frame : movie.sound) {
    FrameSound s = frame[0];
    s.level += level;
    frame.push_back(s);
  }
}

}  // namespace zarn::test
