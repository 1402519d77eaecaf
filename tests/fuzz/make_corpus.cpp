// Writes the seed corpora of the fuzz targets from the test writers: movies of every
// revision, with alpha, gray-scale, odd and tiny sizes, several tracks and planes that
// use every block type; single planes; audio parts; option texts. Every movie seed is
// checked to be well formed with the decoders' checking mode.
//
//   zarn_fuzz_corpus DIRECTORY    writes DIRECTORY/<target>/<name> for every target
//
// The inputs are kept small (a few KB each) so the committed corpora stay small.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "base/open_flags.h"
#include "tests/core/core_test_movies.h"
#include "tests/support/executable_writer.h"
#include "tests/support/movie_writer.h"
#include "tests/tools/zrn_encode_inputs.h"
#include "tests/support/video_plane_builder.h"
#include "video/decode_frame.h"
#include "video/plane_set.h"

namespace {

using namespace zarn;
using namespace zarn::test;
using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::vector<VideoBlock>>;

// Set once by main before the seed functions run. Put and EncodeInputSeeds build their paths on
// it.
std::filesystem::path gRoot;

// Creates the target's directory on demand. A failed write throws, which main turns into exit
// status 1, so an incomplete corpus does not pass for a finished one.
void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = gRoot / target;
  std::filesystem::create_directories(dir);
  if (!WriteBytesFile((dir / name).string(), bytes)) throw std::runtime_error("cannot write " + name);
}

// Puts a target's leading parameter bytes in front of the body.
Bytes Prefixed(std::initializer_list<std::uint8_t> prefix, const Bytes& body) {
  Bytes out(prefix);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A plane of columns x rows blocks cycling through every block type (and Doubled
// blocks where two columns and two rows are free), varied by seed.
Rows MixedRows(std::uint32_t columns, std::uint32_t rows, unsigned seed, bool early, bool key) {
  CodedCoefficients coded{};
  coded[1] = 40;
  coded[2] = -17;
  coded[9] = 3;
  coded[63] = -2;
  Residue residue{};
  residue[0] = 5;
  residue[7] = -9;
  residue[30] = 20;
  const std::uint8_t low = early ? 1 : 0;  // early revisions cannot store 0
  // Doubled areas start on even rows with a row below, at every fourth column.
  auto doubledAt = [&](std::uint32_t r, std::uint32_t c) {
    // The two "+ 1" tests keep the 2x2 area inside the plane. With seed 0 and 12 columns, row 0
    // has a Doubled block at column 0 (sum 0) but not at 4 (sum 1), and row 2 has one at column 8
    // (1 + 2 = 3).
    return r % 2 == 0 && r + 1 < rows && c % 4 == 0 && c + 1 < columns && (r / 2 + c / 4 + seed) % 3 == 0;
  };
  Rows plane(rows);
  for (std::uint32_t r = 0; r < rows; ++r) {
    // The header has no increment because the step depends on the block: 2 columns for a Doubled
    // block or its lower half, 1 for the rest.
    for (std::uint32_t c = 0; c < columns;) {
      if (doubledAt(r, c)) {
        const VideoBlock sub = (seed & 1) ? IntraTransformBlock(600, coded, 6, 3)
                                          : PatternBlock(30, 200, {0x0F, 0xF0, 0x33, 0xCC, 0x55, 0xAA, 0xFF, 0x00});
        plane[r].push_back(DoubledBlock(sub));
        c += 2;
        continue;
      }
      // The row below must hold the lower half at the same column. Asking doubledAt about the row
      // above gives the same answer that placed the block, so the two rows agree without any
      // record. Steps of 1 or 2 cannot jump over a multiple of 4, because the step of 2 starts on
      // one.
      if (r % 2 == 1 && doubledAt(r - 1, c)) {
        plane[r].push_back(DoubledLowerBlock());
        c += 2;
        continue;
      }
      // A key frame has no earlier picture to draw on, so it is kept to kinds 0 to 5; the motion,
      // copy and inter kinds start at 6. Row 1, column 2, seed 0 gives 13: kind 1 in a key plane,
      // kind 2 otherwise.
      const unsigned kind = (r * 7 + c * 3 + seed) % (key ? 6 : 11);
      std::array<std::uint8_t, 64> pixels;
      // The values run from low to low + 199, so an early plane gets 1 to 200 and no 0.
      for (int k = 0; k < 64; ++k) pixels[k] = static_cast<std::uint8_t>(low + (k * 13 + seed * 5 + c) % 200);
      // Motion toward the plane's middle, so that every source lies inside it.
      const int toX = columns == 1 ? 0 : c == 0 ? 1 : (c + 1 == columns ? -1 : 1 - 2 * static_cast<int>(seed & 1));
      // The first row points down, the last row up, and a single row gets no motion. The cases
      // below scale these directions to at most 4 pixels, less than a block, so the source reaches
      // no further than the neighbouring block.
      const int toY = rows == 1 ? 0 : r == 0 ? 1 : (r + 1 == rows ? -1 : 1);
      VideoBlock block;
      switch (kind) {
        case 0: block = SolidFillBlock(static_cast<std::uint8_t>(60 + 10 * c + seed)); break;
        case 1: block = PatternBlock(static_cast<std::uint8_t>(low + 10), 240, {1, 2, 4, 8, 16, 32, 64, 128}); break;
        case 2: block = RawPixelsBlock(pixels); break;
        case 3:
          // The runs must not pass the block's 64 pixels, or the runFillPast64 check would fire.
          // They cover 16 + 16 + 4 + 16 + 11 = 63, and the separate 77 is the last one. A true run
          // repeats one value; a false run lists a value for each pixel.
          block = RunFillBlock(seed % 16, {{true, 16, {static_cast<std::uint8_t>(low + 5)}}, {true, 16, {90}},
                                           {false, 4, {10, 20, 30, 40}}, {true, 16, {150}}, {true, 11, {99}}},
                               77);
          break;
        case 4: block = IntraTransformBlock(static_cast<std::uint16_t>(700 + 30 * seed), coded, 6, seed % 16); break;
        case 5: block = BareBlock(static_cast<std::uint8_t>(10 + seed % 2)); break;
        case 6: block = MotionCopyBlock(toX * static_cast<int>(seed % 5), toY * 3); break;
        case 7: block = MotionResidueBlock(toX, toY * 2, 127, 5, residue); break;
        case 8: block = InterTransformBlock(toX * 2, toY * 3, -40, coded, 6, 9); break;
        case 9: block = CopyPreviousBlock(); break;
        // Kind 10: no motion and no coefficients, which leaves 16 as the block's only change.
        default: block = InterTransformBlock(0, 0, 16, CodedCoefficients{}, 3, 15); break;
      }
      plane[r].push_back(block);
      c += 1;
    }
  }
  return plane;
}

// Width and height must be multiples of 8, since they are divided into whole blocks. The seed
// varies the block mix, the chunk layout (bit 1) and the shape of the colour context trees
// together.
Bytes MixedPlane(std::uint32_t width, std::uint32_t height, std::uint32_t w16, unsigned seed, bool early, bool key) {
  VideoPlaneOptions o;
  o.width = width;
  o.w16 = w16;
  o.earlyRevision = early;
  o.chunkPerRow = (seed & 2) != 0;
  // A few non-trivial code trees: shapes other than 0 keep their identity order.
  o.trees[0].shape = 3;
  o.trees[2].shape = 5;
  o.trees[8].shape = 2;
  for (auto& t : o.colourContextTrees) t.shape = seed % 4;
  return BuildVideoPlane(o, MixedRows(width / 8, height / 8, seed, early, key));
}

// Decodes the frames as a movie plays them, with the decoders' checking mode: a seed
// must be well formed, so that the fuzzing starts from streams that need no guard.
void ExpectWellFormed(const MovieParams& p, const std::vector<MovieFrame>& frames) {
  const PlaneGeometry g = PlaneGeometryFor(p.width, p.height);
  // Two picture sets and two alpha planes take turns: the one decoded into for this frame is the
  // reference for the next. They start zeroed, so a run does not depend on leftover memory.
  std::vector<std::uint8_t> sets[2], alphas[2];
  for (int k = 0; k < 2; ++k) {
    sets[k].assign(PlaneSetBytes(g.lumaPitch, g.lumaRows), 0);
    alphas[k].assign(std::size_t{g.lumaPitch} * g.lumaRows, 0);
  }
  std::vector<std::uint8_t> map((g.lumaPitch / 16) * (g.lumaRows / 16));
  const ValueStreamSizes sizes = ValueStreamCapacities(g.lumaPitch);
  std::vector<std::uint32_t> storage[ValueStreamCount];
  ValueStreamBuffers buffers{};
  for (int k = 0; k < ValueStreamCount; ++k) {
    // Rounds the byte count up to whole 32-bit words, so 10 bytes take 3 words, and gives the
    // buffers word alignment. The capacity handed to the decoder stays the exact byte count.
    storage[k].resize((sizes.bytes[k] + 3) / 4);
    buffers.data[k] = reinterpret_cast<std::uint8_t*>(storage[k].data());
    buffers.capacity[k] = sizes.bytes[k];
  }
  // Revisions f, g and h count as early. Of the header flags just alpha and gray-scale are passed
  // on; other bits, such as those of the scaled header seed, do not reach the decoder.
  const OpenFlags working = (p.revision != 'i' ? EarlyRevision : 0) | (p.flags & (HasAlpha | Grayscale));
  VideoChecks video{};
  AudioChecks audio{};
  std::vector<AudioDecoder*> decoders;
  for (const MovieTrackParams& t : p.tracks) {
    // The low 16 bits of the format word are the sample rate and bit 29 selects stereo. The
    // decoders live across all frames and add to one shared set of counts.
    decoders.push_back(OpenAudioDecoder(t.format & 0xFFFF, (t.format >> 29) & 1 ? 2 : 1));
    SetAudioChecks(decoders.back(), &audio);
  }
  std::uint32_t c = 0;
  for (const MovieFrame& frame : frames) {
    DecodeVideoFrame(VideoPictures{PlaneSetAt(sets[c ^ 1].data(), g.lumaPitch, g.lumaRows),
                                   PlaneSetAt(sets[c].data(), g.lumaPitch, g.lumaRows), alphas[c ^ 1].data(),
                                   alphas[c].data(), map.data(), p.width, p.height, g.lumaPitch, g.lumaRows},
                     CodedVideoFrame{frame.picture.data(), static_cast<std::uint32_t>(frame.picture.size()), frame.key,
                                     working, p.flags & HasAlpha},
                     buffers, &video);
    // Swaps the roles, so that the picture just decoded becomes the reference.
    c ^= 1;
    for (std::size_t t = 0; t < frame.audio.size() && t < decoders.size(); ++t) {
      AudioPacket packet{};
      if (!ReadAudioPacket(frame.audio[t].data(), static_cast<std::uint32_t>(frame.audio[t].size()), &packet,
                           &audio)) {
        // A packet that cannot be read is passed over here; what makes the seed fail is a non-zero
        // count, judged at the end.
        continue;
      }
      std::uint32_t remaining = packet.pcmBytes, bytes = 0;
      const std::uint8_t* at = packet.blocks;
      // No output buffer is given, as only the counts matter. Each block moves the read position
      // on, and the loop ends when the packet's PCM size is reached or a block cannot be decoded.
      while (remaining > 0 && DecodeAudioBlock(decoders[t], at, packet.end, nullptr, &bytes, &at)) {
        // The last block may yield more than the packet still needs. Without the clamp the
        // unsigned subtraction would wrap to a huge value and the loop would go on.
        remaining -= bytes < remaining ? bytes : remaining;
      }
    }
  }
  // Closed before the counts are judged, so that the throw below does not leak them.
  for (AudioDecoder* d : decoders) CloseAudioDecoder(d);
  std::string fired;
  const std::pair<const char*, std::uint32_t> counts[] = {
      {"chunkOverCapacity", video.chunkOverCapacity}, {"typeRunPastChunk", video.typeRunPastChunk},
      {"streamExhausted", video.streamExhausted},     {"motionClamped", video.motionClamped},
      {"runFillPast64", video.runFillPast64},         {"doubledPastEdge", video.doubledPastEdge},
      {"repeatedSymbol", video.repeatedSymbol},       {"readPastEnd", video.readPastEnd},
      {"badSection", video.badSection},               {"planeOutsideData", video.planeOutsideData},
      {"missingWords", audio.missingWords},           {"blockPastEnd", audio.blockPastEnd},
      {"shortPacket", audio.shortPacket}};
  // Gathers every count that fired into one message, for example " motionClamped=3 badSection=1",
  // rather than stopping at the first.
  for (const auto& [name, count] : counts) {
    if (count != 0) fired += " " + std::string(name) + "=" + std::to_string(count);
  }
  if (!fired.empty()) {
    throw std::runtime_error("a " + std::to_string(p.width) + "x" + std::to_string(p.height) + " '" +
                             std::string(1, p.revision) + "' seed movie needs the decoders' guards:" + fired);
  }
}

// A movie whose pictures use every block type; frame 0 is a key frame.
Bytes MixedMovie(char revision, std::uint32_t width, std::uint32_t height, std::uint32_t flags, std::uint32_t frames,
                 const std::vector<MovieTrackParams>& tracks = {}) {
  MovieParams p;
  p.revision = revision;
  p.width = width;
  p.height = height;
  p.flags = flags;
  p.tracks = tracks;
  const PlaneGeometry g = PlaneGeometryFor(width, height);
  const bool early = revision != 'i';
  // Luma and alpha are coded in whole blocks, so the size is rounded up to a multiple of 8: 17x9
  // becomes 24x16 and 1x1 becomes 8x8. The movie header keeps the true size.
  const std::uint32_t w = (width + 7) & ~7u, h = (height + 7) & ~7u;
  std::vector<MovieFrame> list;
  for (std::uint32_t f = 0; f < frames; ++f) {
    MovieFrame frame;
    frame.key = f == 0;
    // The planes of a frame get neighbouring seeds so that their block mixes differ: frame 1 uses
    // 1 for luma, 2 and 3 for the colour planes and 4 for alpha.
    const Bytes alpha = (flags & HasAlpha) ? MixedPlane(w, h, g.lumaPitch, f + 3, early, f == 0) : Bytes{};
    const Bytes luma = MixedPlane(w, h, g.lumaPitch, f, early, f == 0);
    Bytes cr, cb;
    // A gray-scale movie leaves both colour planes empty.
    if (!(flags & Grayscale)) {
      cr = MixedPlane(g.chromaPitch, g.chromaRows, g.lumaPitch, f + 1, early, f == 0);
      cb = MixedPlane(g.chromaPitch, g.chromaRows, g.lumaPitch, f + 2, early, f == 0);
    }
    frame.picture = BuildVideoFrame(alpha, !early, luma, cr, cb);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      const std::uint32_t format = tracks[t].format;
      // The last value sets the tracks apart: 600, 700 and 800 for three tracks.
      frame.audio.push_back(SoundPart(format & 0xFFFF, (format >> 29) & 1 ? 2 : 1,
                                      FrameSound{f == 0 ? 2u : 1u, 0, static_cast<std::int32_t>(600 + 100 * t)}));
    }
    list.push_back(std::move(frame));
  }
  // Runs before the movie is built, so a malformed seed throws and is not written.
  ExpectWellFormed(p, list);
  return BuildMovie(p, list);
}

void MovieSeeds() {
  const std::string t = "fuzz_movie";
  for (const char revision : {'f', 'g', 'h', 'i'}) {
    CoreMovie solid = PictureMovie(24, 16, 3, revision);
    solid.pictures[1].changed = false;
    Put(t, std::string("solid_") + revision, Prefixed({0}, BuildCoreMovie(solid)));
  }
  Put(t, "mixed_i_48x32", Prefixed({0}, MixedMovie('i', 48, 32, 0, 3)));
  Put(t, "mixed_h_40x24_double", Prefixed({3}, MixedMovie('h', 40, 24, 0, 2)));
  Put(t, "mixed_g_alpha", Prefixed({8}, MixedMovie('g', 32, 32, HasAlpha, 2)));
  Put(t, "mixed_i_gray_17x9", Prefixed({4}, MixedMovie('i', 17, 9, Grayscale, 2)));
  Put(t, "mixed_f_8x24", Prefixed({0}, MixedMovie('f', 8, 24, 0, 2)));
  Put(t, "mixed_i_1x1", Prefixed({5}, MixedMovie('i', 1, 1, 0, 2)));
  // 6u << 28 sets header bits 29 and 30. ExpectWellFormed masks them out, so the planes are
  // decoded at their coded size.
  Put(t, "mixed_i_scaled_header", Prefixed({0}, MixedMovie('i', 33, 17, 6u << 28, 2)));
  const std::vector<MovieTrackParams> tracks = {{8192, TrackFormatWord(11025, 1, 16), 1},
                                                {8192, TrackFormatWord(22050, 2, 8), 2},
                                                {8192, TrackFormatWord(8000, 1, 16, false), 3}};
  Put(t, "mixed_i_three_tracks", Prefixed({16}, MixedMovie('i', 32, 16, 0, 3, tracks)));
  CoreMovie sound = SoundMovie(5, 22050, 1, 3, true, true);
  Put(t, "sound_stereo", Prefixed({32}, BuildCoreMovie(sound)));
  CoreMovie alpha = PictureMovie(16, 16, 2);
  alpha.params.flags = HasAlpha;
  alpha.allKey = true;
  Put(t, "solid_alpha_all_key", Prefixed({8 | 7}, BuildCoreMovie(alpha)));
}

void PlaneSeeds() {
  const std::string t = "fuzz_video_plane";
  // Shape bytes: width blocks - 1, height blocks - 1, bit 0 chroma, bit 1 early.
  Put(t, "luma_48x32", Prefixed({5, 3, 0}, MixedPlane(48, 32, 48, 0, false, false)));
  Put(t, "luma_key_64x16", Prefixed({7, 1, 0}, MixedPlane(64, 16, 64, 1, false, true)));
  Put(t, "chroma_24x16", Prefixed({2, 1, 1}, MixedPlane(24, 16, 48, 2, false, false)));
  Put(t, "early_32x32", Prefixed({3, 3, 2}, MixedPlane(32, 32, 32, 3, true, false)));
  Put(t, "one_column_8x24", Prefixed({0, 2, 0}, MixedPlane(8, 24, 16, 4, false, false)));
  Put(t, "chroma_one_column", Prefixed({0, 0, 3}, MixedPlane(8, 8, 16, 5, true, true)));
}

void AudioSeeds() {
  const std::string t = "fuzz_audio";
  auto rate = [](std::uint32_t hz, std::uint8_t stereo) {
    // The rate goes low byte first: 22050 is 0x5622, stored as 0x22, 0x56. Two bytes hold rates up
    // to 65535.
    return Bytes{static_cast<std::uint8_t>(hz), static_cast<std::uint8_t>(hz >> 8), stereo};
  };
  auto seed = [&](const std::string& name, std::uint32_t hz, std::uint32_t channels, FrameSound sound) {
    Bytes b = rate(hz, static_cast<std::uint8_t>(channels - 1));
    const Bytes part = SoundPart(hz, channels, sound);
    b.insert(b.end(), part.begin(), part.end());
    Put(t, name, b);
  };
  seed("mono_22050_three", 22050, 1, {3, 0, 900});
  seed("stereo_11025_two", 11025, 2, {2, 0, 1500});
  seed("mono_44100_cut", 44100, 1, {2, 700, 300});
  seed("stereo_8000_one", 8000, 2, {1, 0, 20000});
  seed("mono_48000_quiet", 48000, 1, {2, 0, 1});
}

void OptionSeeds() {
  const std::string t = "fuzz_options";
  auto seed = [&](const std::string& name, const std::string& embedded, const std::string& line,
                  const std::string& profile) {
    // Joins the three texts with zero bytes, and both separators are there even when a text is
    // empty. They must be the character '\0': the string literal "\0" would append nothing.
    std::string all = embedded + '\0' + line + '\0' + profile;
    Put(t, name, Bytes(all.begin(), all.end()));
  };
  seed("plain", "", "intro.zrn", "");
  seed("embedded", "/L3 /B2 :123904~~~~~~~~", "", "");
  seed("switches", "", "/P /A107 /D8 /F30,1 /E65536 /M150000 /T2 /W2,1 /H3,2 /X10 /Y-20 intro , pack.dat|4096", "");
  seed("profile", "/Q", "/! a.zrn b", "/S /R /C /Z /I102");
  seed("cancel", "/L5", "/-L /U7 /J \"my movie.zrn\" /N /G /K", "");
  seed("help", "", "/? /p1 a.zrn", "");
  seed("quoted", "", "\"c:\\dir.v\\intro\" \"unclosed /X1", "/D213");
}

// zrn encode's inputs: the kind byte (0 stream, 1 PNG, 2 WAV), the quality byte, the file.
void EncodeInputSeeds() {
  // The writers produce files, so every input passes through one scratch file that is rewritten
  // for each seed and read back by put.
  const std::filesystem::path work = gRoot / "encode_input_files";
  std::filesystem::create_directories(work);
  const std::string file = (work / "input").string();
  // Takes whatever the scratch file holds at that moment, so it must follow the write it belongs
  // to.
  auto put = [&](const char* name, std::uint8_t kind, std::uint8_t quality) {
    Put("fuzz_encode_input", name, Prefixed({kind, quality}, ReadBytes(file)));
  };
  struct Stream {
    const char* name;
    std::uint32_t width, height, frames;
    Layout layout;
    const char* rate;
  };
  const Stream streams[] = {{"y4m_420", 16, 16, 3, Layout::C420, "10:1"},
                            {"y4m_422", 9, 7, 2, Layout::C422, "30000:1001"},
                            {"y4m_444_alpha", 12, 8, 2, Layout::C444Alpha, "25:1"},
                            {"y4m_mono", 17, 5, 2, Layout::Mono, "0:0"},
                            {"y4m_444_wide", 520, 8, 1, Layout::C444, "1:1"}};
  for (const Stream& s : streams) {
    std::vector<FullPicture> pictures;
    for (std::uint32_t f = 0; f < s.frames; ++f) pictures.push_back(MakePicture(s.width, s.height, f));
    if (!WriteY4m(file, pictures, s.layout, s.rate)) throw std::runtime_error("cannot write a stream");
    put(s.name, 0, 60);
  }
#ifdef ZRN_WRITES_PNG
  // 8 * 6 pixels of 3 bytes, all 90. Without ZRN_WRITES_PNG both picture seeds are left out and
  // the run still succeeds.
  if (!WritePngFile(file, 8, 6, false, Bytes(8 * 6 * 3, 90))) throw std::runtime_error("cannot write a picture");
  put("png_rgb", 1, 40);
  Bytes rgba(5 * 4 * 4);
  // Varies all four channels, alpha included, so the picture is not simply opaque.
  for (std::size_t k = 0; k < rgba.size(); ++k) rgba[k] = static_cast<std::uint8_t>(k * 37);
  if (!WritePngFile(file, 5, 4, true, rgba)) throw std::runtime_error("cannot write a picture");
  put("png_rgba", 1, 81);
#endif
  struct Sound {
    const char* name;
    std::uint32_t rate, channels, bits;
  };
  for (const Sound& s : {Sound{"wav_8000_mono_16", 8000, 1, 16}, Sound{"wav_22050_stereo_8", 22050, 2, 8}}) {
    // A twentieth of a second keeps the seed small: 8000 / 20 = 400, and 22050 / 20 = 1102 after
    // rounding down.
    if (!WriteWav(file, s.rate, s.channels, s.bits, MakeTune(s.rate, s.channels, s.rate / 20))) {
      throw std::runtime_error("cannot write a sound");
    }
    put(s.name, 2, 0);
  }
  // Removes the scratch directory, which would otherwise sit among the target directories.
  std::filesystem::remove_all(work);
}

// Players of both systems as the test writer makes them, plain and packed.
void PlayerFileSeeds() {
  const FakeExecutable players[] = {BuildFakeWindowsPlayer(), BuildFakeLinuxPlayer()};
  const char* names[] = {"windows", "linux"};
  for (int k = 0; k < 2; ++k) {
    const FakeExecutable& p = players[k];
    Put("fuzz_player_file", std::string(names[k]) + "_player", p.bytes);
    // Packed: ":SIZE /L " in the slot, in its units, and a movie's first bytes after it.
    Bytes packed = p.bytes;
    // The number is the player's own size before anything is appended, which is also the offset
    // where the movie's bytes start.
    const std::string text = ":" + std::to_string(p.bytes.size()) + " /L ";
    // The Windows slot has two bytes a character. The loop writes the first byte of each unit and
    // leaves the second as the slot had it.
    const std::size_t unit = k == 0 ? 2 : 1;
    for (std::size_t i = 0; i < text.size(); ++i) packed[p.slot + unit * i] = static_cast<std::uint8_t>(text[i]);
    const char movie[] = "ZRNi";
    // Copies the four letters without the literal's terminating zero; the 40 zero bytes that
    // follow make 44 appended bytes.
    packed.insert(packed.end(), movie, movie + 4);
    packed.resize(packed.size() + 40, 0);
    Put("fuzz_player_file", std::string(names[k]) + "_packed", packed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zarn_fuzz_corpus DIRECTORY\n", stderr);
    return 1;
  }
  // Must come before the seed functions, which all write below it.
  gRoot = argv[1];
  try {
    MovieSeeds();
    PlaneSeeds();
    AudioSeeds();
    OptionSeeds();
    EncodeInputSeeds();
    PlayerFileSeeds();
  } catch (const std::exception& error) {
    // The first failure ends the run; files written before it stay on disk.
    std::fprintf(stderr, "zarn_fuzz_corpus: %s\n", error.what());
    return 1;
  }
  return 0;
}
