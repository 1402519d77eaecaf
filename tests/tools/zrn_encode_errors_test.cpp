// zrn encode on bad input: every case ends with exit code 1, a text saying what is
// wrong, no movie and nothing left beside it; an output that is an input is refused
// and the input stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/zrn_encode_inputs.h"

namespace zarn {
namespace {

#ifdef ZRN_EXECUTABLE

namespace fs = std::filesystem;
using test::Layout;

// Feeds zrn encode broken or contradictory inputs and checks that it refuses them cleanly. Small
// helpers write valid streams, sounds and pictures, and the rows of kCases damage them or add
// conflicting options. For each row the parameterised test makes an empty directory, lets the row
// write its inputs, lists the directory, runs the encoder under a memory limit and lists it again;
// the two lists must match. A separate test names an input as the output and compares the input's
// bytes before and after. The helpers return void because the ASSERT macros inside them need that.
void Y4m(const std::string& path, const std::string& rate = "10:1") {
  std::vector<test::FullPicture> pictures;
  for (std::uint32_t f = 0; f < 3; ++f) pictures.push_back(test::MakePicture(16, 16, f));
  ASSERT_TRUE(test::WriteY4m(path, pictures, Layout::C420, rate));
}

void Wav(const std::string& path, std::uint32_t rate = 22050, std::uint32_t channels = 1, std::uint32_t bits = 16) {
  // The file starts as a consistent 16-bit WAV with a quarter of a second of sound, 5512 sample
  // frames at 22050 Hz. Other sample sizes are only claimed by the header bytes changed below.
  ASSERT_TRUE(test::WriteWav(path, rate, channels, 16, test::MakeTune(rate, channels, rate / 4)));
  if (bits == 16 && channels <= 2) return;
  // Patch the format fields: channels, block size and bits.
  std::vector<std::uint8_t> bytes = test::ReadBytes(path);
  // In the 44-byte header, offset 22 holds the low byte of the channel count and offset 34 that of
  // the bits per sample. One byte is enough for values below 256.
  bytes[22] = static_cast<std::uint8_t>(channels);
  bytes[34] = static_cast<std::uint8_t>(bits);
  ASSERT_TRUE(test::WriteBytes(path, bytes));
}

void Text(const std::string& path, const std::string& text) {
  ASSERT_TRUE(test::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end())));
}

// A YUV4MPEG2 header declaring a picture, and `bytes` of a first picture after it.
void Declared(const std::string& path, const std::string& fields, std::size_t bytes) {
  std::string text = "YUV4MPEG2 " + fields + " F25:1\n";
  // With zero bytes not even a FRAME line is written, which makes a stream without pictures rather
  // than one with a cut picture.
  if (bytes != 0) text += "FRAME\n" + std::string(bytes, '\x50');
  Text(path, text);
}

#ifdef ZRN_WRITES_PNG
// The CRC-32 that PNG chunks carry, taken bit by bit from the low end, starting with all ones and
// inverted at the end.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when a 1 is shifted out.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A small PNG whose header then declares width x height (its CRC made right again).
void PngDeclaring(const std::string& path, std::uint32_t width, std::uint32_t height) {
  ASSERT_TRUE(test::WritePngFile(path, 4, 4, true, std::vector<std::uint8_t>(64, 100)));
  std::vector<std::uint8_t> bytes = test::ReadBytes(path);
  for (int k = 0; k < 4; ++k) {
    // PNG stores sizes with the high byte first, and the width follows 8 signature bytes, 4 length
    // bytes and 4 type bytes. 16384 becomes 00 00 40 00.
    bytes[16 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
    bytes[20 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
  }
  // The CRC covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is stored
  // right after them at 29. Left stale, it would make the header invalid and the case would no
  // longer test the declared size.
  const std::uint32_t crc = Crc32(bytes.data() + 12, 17);
  for (int k = 0; k < 4; ++k) bytes[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  ASSERT_TRUE(test::WriteBytes(path, bytes));
}
#endif

// One row of the table. The test appends "-o" and out.zrn itself, so a row leaves the output out
// of args and mentions "@out.zrn" only to collide with it.
struct BadCase {
  const char* name;
  std::function<void(const std::string& dir)> make;  // writes the inputs into dir
  std::vector<std::string> args;                     // "@name": dir/name
  const char* text;                                  // part of the message
  const char* input = nullptr;                       // standard input from dir/input
};

// Every bad input fails within this much memory: what a header declares is not taken
// before the data is there.
constexpr unsigned kMemoryMb = 1024;
// 16384 x 16384 is 268435456 pixels, above the default limit of 16777216, so rows using this size
// must raise the limit to reach the later checks. It has to stay defined before kCases, whose
// initialiser reads it.
const std::vector<std::string> kLargest = {"--max-pixels", "16384x16384"};

// Names must stay distinct after spaces and hyphens become underscores, since they serve as test
// names and name the working directories.
const BadCase kCases[] = {
    {"y4m cut short", [](const std::string& d) {
       Y4m(d + "in.y4m");
       auto bytes = test::ReadBytes(d + "in.y4m");
       // A 16 x 16 picture in 4:2:0 takes 256 + 64 + 64 = 384 bytes, so the cut leaves 284 bytes
       // of the third picture. Counting starts at 0, hence picture 2 in the message.
       bytes.resize(bytes.size() - 100);
       test::WriteBytes(d + "in.y4m", bytes);
     }, {"@in.y4m"}, "the stream ends inside picture 2 (it is cut short)"},
    {"y4m high bit depth", [](const std::string& d) {
       // The stream is a header alone, so the colour space has to be refused before any picture is
       // read.
       test::WriteBytes(d + "in.y4m", {'Y', 'U', 'V', '4', 'M', 'P', 'E', 'G', '2', ' ', 'W', '2', ' ', 'H', '2', ' ',
                                       'C', '4', '2', '0', 'p', '1', '0', '\n'});
     }, {"@in.y4m"}, "colour space '420p10' is not supported"},
    {"y4m rate out of range", [](const std::string& d) { Y4m(d + "in.y4m", "1000:1"); }, {"@in.y4m"},
     "the frame rate 1000/1 of the input is out of range"},
    {"rate out of range", [](const std::string& d) { Y4m(d + "in.y4m"); }, {"@in.y4m", "--rate", "1/2"},
     "the frame rate 1/2 is out of range: 1 to 120 frames per second"},
    {"neither stream nor picture", [](const std::string& d) { test::WriteBytes(d + "in.txt", {'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0}); },
     {"@in.txt"}, "is neither a YUV4MPEG2 stream nor a PNG picture"},
    {"missing input", [](const std::string&) {}, {"@none.y4m"}, "cannot read"},
    {"wav not pcm", [](const std::string& d) {
       Y4m(d + "in.y4m");
       Wav(d + "s.wav");
       auto bytes = test::ReadBytes(d + "s.wav");
       // Offset 20 is the format tag, where 1 means PCM.
       bytes[20] = 3;  // floating point
       test::WriteBytes(d + "s.wav", bytes);
     }, {"@in.y4m", "--audio", "@s.wav"}, "the sound is not PCM (it holds floating-point samples)"},
    {"wav rate out of range", [](const std::string& d) { Y4m(d + "in.y4m"); Wav(d + "s.wav", 96000); },
     {"@in.y4m", "--audio", "@s.wav"}, "the sample rate 96000 Hz is out of range"},
    {"wav 24-bit", [](const std::string& d) { Y4m(d + "in.y4m"); Wav(d + "s.wav", 22050, 1, 24); },
     {"@in.y4m", "--audio", "@s.wav"}, "24-bit samples"},
    {"wav three channels", [](const std::string& d) { Y4m(d + "in.y4m"); Wav(d + "s.wav", 22050, 3); },
     {"@in.y4m", "--audio", "@s.wav"}, "3 channels"},
    {"wav cut short", [](const std::string& d) {
       Y4m(d + "in.y4m");
       Wav(d + "s.wav");
       auto bytes = test::ReadBytes(d + "s.wav");
       // The header still states the full length, so the data ends 10 bytes before it should.
       bytes.resize(bytes.size() - 10);
       test::WriteBytes(d + "s.wav", bytes);
     }, {"@in.y4m", "--audio", "@s.wav"}, "the file is cut short"},
    {"not a wav", [](const std::string& d) { Y4m(d + "in.y4m"); Y4m(d + "s.wav"); },
     {"@in.y4m", "--audio", "@s.wav"}, "not a WAV file"},
    {"alpha of another size", [](const std::string& d) {
       Y4m(d + "in.y4m");
       test::WriteY4m(d + "alpha.y4m", {test::MakePicture(8, 8, 0)}, Layout::Mono);
     }, {"@in.y4m", "--alpha-input", "@alpha.y4m"}, "is 8x8 pixels, the pictures 16x16"},
    {"two tracks one id", [](const std::string& d) { Y4m(d + "in.y4m"); Wav(d + "s.wav"); },
     {"@in.y4m", "--audio", "@s.wav", "--audio", "@s.wav", "--track-id", "0"}, "two tracks have the id 0"},
    {"bit rate and quality", [](const std::string& d) { Y4m(d + "in.y4m"); },
     {"@in.y4m", "--bitrate", "100", "--quality", "50"}, "give one"},
    {"reconstruction is the movie", [](const std::string& d) { Y4m(d + "in.y4m"); },
     {"@in.y4m", "--reconstruction", "@out.zrn"}, "two outputs name the same file"},
    {"y4m declares the largest picture and holds none", [](const std::string& d) {
       Declared(d + "in.y4m", "W16384 H16384", 0);
     }, {"@in.y4m", kLargest[0], kLargest[1]}, "holds no pictures"},
    {"y4m declares the largest picture and holds none on standard input", [](const std::string& d) {
       // The file is the same as in the row before, but it arrives through standard input: the "-"
       // argument asks for that and the last field names the file.
       Declared(d + "in.y4m", "W16384 H16384", 0);
     }, {"-", kLargest[0], kLargest[1]}, "holds no pictures", "in.y4m"},
    {"y4m largest picture with alpha cut short", [](const std::string& d) {
       // Four full planes of 16384 x 16384 need 1073741824 bytes, the whole 1024 MB allowed, while
       // the stream holds only 3 MB of them. Reserving the declared picture at once would hit the
       // memory limit instead of giving this message.
       Declared(d + "in.y4m", "W16384 H16384 C444alpha", 3u << 20);
     }, {"@in.y4m", kLargest[0], kLargest[1]}, "the stream ends inside picture 0 (it is cut short)"},
    {"y4m beyond the picture limit", [](const std::string& d) { Declared(d + "in.y4m", "W8192 H4096", 0); },
     {"@in.y4m"}, "is 8192x4096 pixels, more than the 16777216 pixels (4096 x 4096) read"},
    {"y4m rate with a zero part", [](const std::string& d) { Y4m(d + "in.y4m", "1:0"); }, {"@in.y4m"},
     "states the frame rate 'F1:0', which is no frame rate; choose one with --rate"},
    {"picture limit not a number", [](const std::string& d) { Y4m(d + "in.y4m"); },
     {"@in.y4m", "--max-pixels", "0"}, "--max-pixels needs a pixel count or WIDTHxHEIGHT"},
    {"unknown tuning", [](const std::string& d) { Y4m(d + "in.y4m"); }, {"@in.y4m", "--tune", "sharp"},
     "--tune must be psnr or visual"},
    {"pass without notes", [](const std::string& d) { Y4m(d + "in.y4m"); },
     {"@in.y4m", "--bitrate", "100", "--pass", "2"}, "--pass needs a --bitrate and a --stats file"},
    {"notes missing", [](const std::string& d) { Y4m(d + "in.y4m"); },
     {"@in.y4m", "--bitrate", "100", "--pass", "2", "--stats", "@none.stats"}, "cannot read the first pass's notes"},
    {"notes damaged", [](const std::string& d) {
       Y4m(d + "in.y4m");
       const std::string text = "zrn first pass 1\npicture 16x16 rate 10/1\nframe 0 key lambda nan bits 1 cost 1\n";
       test::WriteBytes(d + "n.stats", std::vector<std::uint8_t>(text.begin(), text.end()));
     }, {"@in.y4m", "--bitrate", "100", "--pass", "2", "--stats", "@n.stats"}, "line 3: not a frame's notes"},
    {"notes of another movie", [](const std::string& d) {
       Y4m(d + "in.y4m");
       // Only the width differs from the 16 x 16 input; the rate is the same, so the size alone
       // must cause the refusal.
       const std::string text = "zrn first pass 1\npicture 32x16 rate 10/1\nframe 0 key lambda 2 bits 1 cost 1\n";
       test::WriteBytes(d + "n.stats", std::vector<std::uint8_t>(text.begin(), text.end()));
     }, {"@in.y4m", "--bitrate", "100", "--pass", "2", "--stats", "@n.stats"}, "notes a movie of 32x16 at 10/1 fps"},
#ifdef ZRN_WRITES_PNG
    {"png of another size", [](const std::string& d) {
       test::WritePngFile(d + "p_1.png", 4, 4, false, std::vector<std::uint8_t>(48, 100));
       test::WritePngFile(d + "p_2.png", 4, 4, false, std::vector<std::uint8_t>(48, 100));
       // 6 x 4 RGB pixels are 72 bytes, against 48 for the 4 x 4 ones. Naming p_1.png alone makes
       // the encoder go through the numbered files, so the odd size appears only at the third.
       test::WritePngFile(d + "p_3.png", 6, 4, false, std::vector<std::uint8_t>(72, 100));
     }, {"@p_1.png"}, "is 6x4 pixels, but the sequence's first picture is 4x4"},
    {"png declares more than it holds", [](const std::string& d) { PngDeclaring(d + "p.png", 16384, 16384); },
     {"@p.png", kLargest[0], kLargest[1]}, "is too short for the 16384x16384 picture its header declares"},
    {"png beyond the picture limit", [](const std::string& d) { PngDeclaring(d + "p.png", 16384, 16384); },
     {"@p.png"}, "is 16384x16384 pixels, more than the 16777216 pixels (4096 x 4096) read"},
    {"png sequence with a gap", [](const std::string& d) {
       // p_4.png is what makes this a gap: without it, the sequence would simply end after
       // p_2.png.
       for (const char* name : {"p_1.png", "p_2.png", "p_4.png"}) {
         test::WritePngFile(d + name, 4, 4, false, std::vector<std::uint8_t>(48, 100));
       }
     }, {"@p_1.png"}, "p_3.png' is missing, but '"},
#endif
};

class ZrnEncodeBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(ZrnEncodeBadInput, FailsClearlyAndLeavesNoMovie) {
  const BadCase& c = GetParam();
  std::string name = c.name;
  for (char& ch : name) ch = ch == ' ' ? '_' : ch;
  const std::string dir = ::testing::TempDir() + "zarn_encode_bad_" + name + "/";
  // Leftovers of an interrupted run would otherwise appear in the listings or serve as inputs.
  fs::remove_all(dir);
  fs::create_directories(dir);
  c.make(dir);
  std::vector<std::string> args;
  // "@s.wav" becomes the directory followed by s.wav, while options and "-" pass unchanged.
  for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir + a.substr(1) : a);
  args.insert(args.end(), {"-o", dir + "out.zrn"});
  std::vector<std::string> before;
  // Listed after the inputs are written and before the run, so that only what the encoder adds or
  // removes shows up.
  for (const auto& entry : fs::directory_iterator(dir)) before.push_back(entry.path().filename().string());
  // An empty input name means that standard input is not redirected from a file.
  const test::CommandRun run = test::RunZrn("encode", args, c.input ? dir + c.input : std::string(), kMemoryMb);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
  // A search from the end limited to position 0 matches only at the very start, so the message
  // must open with the command's name.
  EXPECT_EQ(run.output.rfind("zrn encode: ", 0), 0u) << run.output;
  std::vector<std::string> after;
  for (const auto& entry : fs::directory_iterator(dir)) after.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so both lists are sorted before they are compared.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << "the encode left files behind";
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZrnEncodeBadInput, ::testing::ValuesIn(kCases), [](const auto& param) {
  std::string name = param.param.name;
  // Test names allow only letters, digits and underscores, so the hyphen goes as well: "wav
  // 24-bit" becomes wav_24_bit.
  for (char& ch : name) ch = (ch == ' ' || ch == '-') ? '_' : ch;
  return name;
});

TEST(ZrnEncodeOutput, AnInputIsNeverReplaced) {
  const std::string dir = ::testing::TempDir() + "zarn_encode_output_is_input/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  Y4m(dir + "in.y4m");
  Wav(dir + "s.wav");
  // Copies are taken before the first run, as the comparison at the end needs the original bytes.
  const auto y4m = test::ReadBytes(dir + "in.y4m"), wav = test::ReadBytes(dir + "s.wav");
  // Both the pictures and the sound are tried as the output, since each is an input of the same
  // command.
  for (const std::string& target : {std::string("in.y4m"), std::string("s.wav")}) {
    const test::CommandRun run =
        test::RunZrn("encode", {dir + "in.y4m", "--audio", dir + "s.wav", "-o", dir + target});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("is one of the inputs; choose another output"), std::string::npos) << run.output;
  }
#ifndef _WIN32
  // Pictures from standard input, redirected from the file the output names.
  const test::CommandRun run = test::RunZrn("encode", {"-", "-o", dir + "in.y4m"}, dir + "in.y4m");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("is what standard input reads; choose another output"), std::string::npos) << run.output;
#endif
  EXPECT_TRUE(test::ReadBytes(dir + "in.y4m") == y4m);
  EXPECT_TRUE(test::ReadBytes(dir + "s.wav") == wav);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
  // Only the two inputs may remain, which also rules out a temporary file left by a refused run.
  EXPECT_EQ(files, 2u);
  fs::remove_all(dir);
}

#endif  // ZRN_EXECUTABLE

}  // namespace
}  // namespace zarn
