#include "tools/commands/encode_options.h"

#include <cstdio>

#include "encoder/audio/audio_encoder.h"
#include "tools/common/decimal.h"
#include "tools/common/pixel_limit.h"
#include "tools/common/scaling_names.h"

namespace zarn::tools {

const char* const kEncodeHelp =
    "usage: zrn encode INPUT [--audio WAV [--track-id N]]... -o MOVIE.zrn [options]\n"
    "\n"
    "Encodes pictures and sound into a ZRN movie.\n"
    "\n"
    "  INPUT               a YUV4MPEG2 stream (a file, or - for standard input): 8-bit\n"
    "                      4:2:0, or 4:2:2, 4:4:4, 4:4:4 with alpha and mono, which are\n"
    "                      converted to 4:2:0 (mono gets neutral chroma; add --gray for a\n"
    "                      luma-only movie); or PNG pictures (RGB or RGBA), named by the\n"
    "                      first of a numbered sequence (frames/frame_000000.png goes on\n"
    "                      through frame_000001.png, ...) or by their folder (every .png\n"
    "                      in name order), converted with the studio-range matrix that\n"
    "                      the player's colour conversion inverts; or a WebM or\n"
    "                      Matroska file (VP8, VP9 or AV1 pictures; other than 8-bit\n"
    "                      4:2:0 converted, with a note; its alpha channel kept), whose\n"
    "                      audio tracks (Opus or Vorbis) all become sound tracks unless\n"
    "                      --audio or --audio-track chooses\n"
    "  -o, --output MOVIE  the movie to write\n"
    "  --audio FILE        a sound track from a WAV file (8-bit or 16-bit PCM, mono or\n"
    "                      stereo, 8000 to 48000 Hz) or from the first audio track of a\n"
    "                      WebM or Matroska file; give it again for more tracks\n"
    "  --audio-track N     audio track N (from 1) of a WebM or Matroska INPUT as a sound\n"
    "                      track; give it again for more\n"
    "  --track-id N        the id of the track of the --audio or --audio-track before it\n"
    "                      (default: its number from 0); the player's /T switch chooses\n"
    "                      tracks by it\n"
    "  --start TIME        a WebM or Matroska INPUT from TIME on (seconds, M:SS or\n"
    "                      H:MM:SS, with decimals), its pictures and its sound\n"
    "  --duration TIME     only TIME of it\n"
    "\n"
    "Pictures:\n"
    "  --rate N[/D]        frames per second as a ratio, 1 to 120 (default: the\n"
    "                      YUV4MPEG2 stream's own rate, the WebM video track's, or 30\n"
    "                      for PNG pictures); WebM pictures whose times stray from it\n"
    "                      are repeated or dropped, with a warning\n"
    "  --bitrate KBPS      aim at this many kbit/s for the pictures\n"
    "  --quality Q         constant quality, 0 (smallest) to 100 (best); default 60\n"
    "  --pass 1|2          two passes for the best use of a size: the first codes at the\n"
    "                      --bitrate as one pass would and notes every frame in the\n"
    "                      --stats file; the second, with the same pictures and\n"
    "                      options, reads the notes and plans the whole movie's rate\n"
    "  --stats FILE        the first pass's notes (written by --pass 1, read by 2)\n"
    "  --preset P          fast, default or best (slower, smaller and cleaner)\n"
    "  --tune T            psnr (default) or visual: more of the bits where the eye\n"
    "                      looks, flat areas before busy ones (higher SSIM, lower PSNR)\n"
    "  --key-interval N    a key frame at least every N frames (default 300; 0: the\n"
    "                      first frame only, besides scene cuts)\n"
    "  --no-scene-cuts     no extra key frames where the picture changes completely\n"
    "  --revision R        the movie's revision letter: i (default), h, g or f\n"
    "  --gray              a gray-scale movie: luma only\n"
    "  --alpha-input FILE  the alpha planes from another input: the luma of a YUV4MPEG2\n"
    "                      stream, or the alpha channel (or gray level) of PNG pictures\n"
    "  --no-alpha          no alpha planes even though the input has them (RGBA PNG\n"
    "                      pictures and 444alpha streams give them by default)\n"
    "  --scale MODE        the scaling the movie asks the player for: none (default),\n"
    "                      double-height, double-height-skip, double-width, double,\n"
    "                      double-skip or alternate-lines\n"
    "  --threads N         worker threads (default: one per processor)\n"
    "  --max-pixels N      the largest picture read, in pixels or as WIDTHxHEIGHT\n"
    "                      (default 4096x4096; the format allows 16384x16384)\n"
    "\n"
    "Sound:\n"
    "  --audio-quality Q   0 (smallest) to 10 (cleanest); default 5\n"
    "                      (WebM sound is mixed down to stereo and resampled to 48000 Hz\n"
    "                      above it or 8000 Hz below it)\n"
    "  --audio-bitrate KBPS  aim at this many kbit/s per track instead\n"
    "\n"
    "Other:\n"
    "  --reconstruction OUT.y4m        the pictures as the player will show them\n"
    "  --reconstruction-alpha OUT.y4m  and their alpha planes (as luma)\n"
    "  -q, --quiet         no summary at the end\n"
    "  --help              show this text\n"
    "\n"
    "Sound longer than the pictures is cut at the movie's end. A progress bar is shown\n"
    "on stderr when it is a terminal; a summary (frames, duration, size, bit rates,\n"
    "PSNR and SSIM per plane, block types) follows on stdout. Outputs appear only when\n"
    "the whole encode succeeds; files that were there before are left as they were\n"
    "otherwise.\n"
    "\n"
    "WebM and Matroska input is not in the Windows build of zrn.\n"
    "\n"
    "Exit code 0 on success, 1 for bad arguments, unreadable or bad input (a cut-short\n"
    "stream, a damaged WebM file, pictures of different sizes, sound that is not PCM\n"
    "or at a rate the player cannot play) or an output that cannot be written.\n";

void EncodeFail(const std::string& text) { std::fprintf(stderr, "zrn encode: %s\n", text.c_str()); }

namespace {

struct Named {
  const char* name;
  std::uint32_t value;
};
constexpr Named kPresets[] = {{"fast", 0}, {"default", 1}, {"best", 2}};

template <std::size_t N>
bool Lookup(const Named (&table)[N], const std::string& name, std::uint32_t* value) {
  for (const Named& n : table) {
    if (name == n.name) {
      *value = n.value;
      return true;
    }
  }
  return false;
}

// "S", "M:SS" or "H:MM:SS", each with decimals after the last part, as nanoseconds.
bool ParseTime(const std::string& text, std::uint64_t* ns) {
  std::uint64_t whole = 0;
  std::size_t at = 0;
  int parts = 0;
  for (;;) {
    std::uint64_t part = 0;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9) {
      part = part * 10 + static_cast<std::uint64_t>(text[at++] - '0');
      ++digits;
    }
    if (digits == 0 || (parts > 0 && part >= 60)) return false;
    whole = whole * 60 + part;
    ++parts;
    if (at < text.size() && text[at] == ':' && parts < 3) {
      ++at;
      continue;
    }
    break;
  }
  std::uint64_t fraction = 0, scale = 1000000000;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (digits++ < 9) {
        scale /= 10;
        fraction += static_cast<std::uint64_t>(text[at] - '0') * scale;
      }
      ++at;
    }
    if (digits == 0) return false;
  }
  if (at != text.size() || whole > 1000000000ull) return false;
  *ns = whole * 1000000000ull + fraction;
  return true;
}

// "N", "N/D" or "N:D", both parts 1 or more.
bool ParseRate(const std::string& text, std::uint32_t* numerator, std::uint32_t* denominator) {
  const std::size_t split = text.find_first_of("/:");
  *denominator = 1;
  if (split == std::string::npos) return ParseDecimal(text, 0xFFFFFFFFu, numerator) && *numerator > 0;
  return ParseDecimal(text.substr(0, split), 0xFFFFFFFFu, numerator) &&
         ParseDecimal(text.substr(split + 1), 0xFFFFFFFFu, denominator) && *numerator > 0 && *denominator > 0;
}

}  // namespace

int ParseEncodeOptions(int argc, char** argv, EncodeOptions* o) {
  bool trackIdWanted = false;
  std::vector<bool> given;  // per track: --track-id named its id
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kEncodeHelp, stdout);
      return 2;
    }
    if (a == "--no-scene-cuts" || a == "--gray" || a == "--no-alpha" || a == "-q" || a == "--quiet") {
      if (a == "--no-scene-cuts") o->sceneCuts = false;
      if (a == "--gray") o->grayscale = true;
      if (a == "--no-alpha") o->noAlpha = true;
      if (a == "-q" || a == "--quiet") o->quiet = true;
      continue;
    }
    if (a.size() > 1 && a[0] == '-') {
      if (i + 1 >= argc) {
        EncodeFail(a + " needs a value (see zrn encode --help).");
        return 1;
      }
      const std::string v = argv[++i];
      auto bad = [&](const std::string& what) {
        EncodeFail(a + " " + what + " (got '" + v + "').");
        return 1;
      };
      std::string* file = nullptr;
      if (a == "-o" || a == "--output") file = &o->output;
      if (a == "--alpha-input") file = &o->alphaInput;
      if (a == "--reconstruction") file = &o->reconstruction;
      if (a == "--reconstruction-alpha") file = &o->reconstructionAlpha;
      if (a == "--stats") file = &o->stats;
      if (file) {
        if (!file->empty()) return bad("is given twice");
        if (v.empty()) return bad("needs a file name");
        *file = v;
      } else if (a == "--audio") {
        if (v.empty()) return bad("needs a file name");
        o->audio.push_back(v);
        o->audioTracks.push_back(1);
        trackIdWanted = true;
      } else if (a == "--audio-track") {
        std::uint32_t n = 0;
        if (!ParseDecimal(v, 1000, &n) || n == 0) return bad("needs an audio track number from 1");
        o->audio.emplace_back();
        o->audioTracks.push_back(n);
        trackIdWanted = true;
      } else if (a == "--start" || a == "--duration") {
        const bool start = a == "--start";
        if (start ? o->hasStart : o->hasDuration) return bad("is given twice");
        std::uint64_t ns = 0;
        if (!ParseTime(v, &ns) || (!start && ns == 0)) return bad("needs a time: seconds, M:SS or H:MM:SS");
        (start ? o->startNs : o->durationNs) = ns;
        (start ? o->hasStart : o->hasDuration) = true;
      } else if (a == "--track-id") {
        std::uint32_t id = 0;
        if (!ParseDecimal(v, 0xFFFFFFFFu, &id)) return bad("needs a decimal track id, 0 to 4294967295");
        if (!trackIdWanted) {
          EncodeFail("--track-id names the id of the --audio or --audio-track just before it.");
          return 1;
        }
        o->trackIds.resize(o->audio.size() - 1, 0);
        given.resize(o->audio.size() - 1, false);
        o->trackIds.push_back(id);
        given.push_back(true);
        trackIdWanted = false;
      } else if (a == "--rate") {
        if (!ParseRate(v, &o->rateNumerator, &o->rateDenominator)) return bad("needs a rate N or N/D, both above 0");
        o->hasRate = true;
      } else if (a == "--bitrate") {
        if (!ParseDecimal(v, 1000000, &o->bitRateKbps) || o->bitRateKbps == 0) return bad("needs 1 to 1000000 kbit/s");
      } else if (a == "--quality") {
        if (!ParseDecimal(v, 100, &o->quality)) return bad("needs a quality from 0 to 100");
        o->hasQuality = true;
      } else if (a == "--tune") {
        if (v != "psnr" && v != "visual") return bad("must be psnr or visual");
        o->visual = v == "visual";
      } else if (a == "--preset") {
        std::uint32_t preset = 0;
        if (!Lookup(kPresets, v, &preset)) return bad("must be fast, default or best");
        o->preset = static_cast<int>(preset);
      } else if (a == "--key-interval") {
        if (!ParseDecimal(v, 0xFFFFFFFFu, &o->keyInterval)) return bad("needs a frame count (0: the first only)");
        o->hasKeyInterval = true;
      } else if (a == "--revision") {
        if (v.size() != 1 || v[0] < 'f' || v[0] > 'i') return bad("must be f, g, h or i");
        o->revision = v[0];
      } else if (a == "--scale") {
        if (!ScalingModeNamed(v, &o->scalingMode)) return bad("is not a scaling mode (see zrn encode --help)");
      } else if (a == "--max-pixels") {
        if (!ParsePixelLimit(v, &o->maxPixels)) return bad("needs a pixel count or WIDTHxHEIGHT, up to 16384x16384");
      } else if (a == "--pass") {
        if (v != "1" && v != "2") return bad("must be 1 or 2");
        o->pass = v == "1" ? 1 : 2;
      } else if (a == "--threads") {
        if (!ParseDecimal(v, 256, &o->threads) || o->threads == 0) return bad("needs 1 to 256 threads");
      } else if (a == "--audio-quality") {
        if (!ParseDecimal(v, encoder::kMaxAudioQuality, &o->audioQuality)) return bad("needs a quality from 0 to 10");
        o->hasAudioQuality = true;
      } else if (a == "--audio-bitrate") {
        if (!ParseDecimal(v, 1000, &o->audioBitRateKbps) || o->audioBitRateKbps == 0) return bad("needs 1 to 1000 kbit/s");
      } else {
        --i;
        EncodeFail("unknown option '" + a + "' (see zrn encode --help).");
        return 1;
      }
      continue;
    }
    if (!o->input.empty()) {
      EncodeFail("only one picture input can be encoded at a time ('" + o->input + "' and '" + a + "').");
      return 1;
    }
    o->input = a;
  }
  if (o->input.empty()) {
    std::fputs(kEncodeHelp, stderr);
    return 1;
  }
  if (o->output.empty()) {
    EncodeFail("name the movie to write with -o MOVIE.zrn.");
    return 1;
  }
  if (o->pass != 0 && (o->bitRateKbps == 0 || o->stats.empty())) {
    EncodeFail("--pass needs a --bitrate and a --stats file for the first pass's notes.");
    return 1;
  }
  if (o->pass == 0 && !o->stats.empty()) {
    EncodeFail("--stats goes with --pass 1 or --pass 2.");
    return 1;
  }
  if (o->bitRateKbps != 0 && o->hasQuality) {
    EncodeFail("--bitrate and --quality are two ways to set the size; give one.");
    return 1;
  }
  if (o->audioBitRateKbps != 0 && o->hasAudioQuality) {
    EncodeFail("--audio-bitrate and --audio-quality are two ways to set the sound's size; give one.");
    return 1;
  }
  if (o->noAlpha && (!o->alphaInput.empty() || !o->reconstructionAlpha.empty())) {
    EncodeFail("--no-alpha cannot go with --alpha-input or --reconstruction-alpha.");
    return 1;
  }
  o->trackIds.resize(o->audio.size(), 0);
  given.resize(o->audio.size(), false);
  for (std::size_t t = 0; t < o->trackIds.size(); ++t) {
    if (!given[t]) o->trackIds[t] = static_cast<std::uint32_t>(t);
    for (std::size_t u = 0; u < t; ++u) {
      if (o->trackIds[u] == o->trackIds[t]) {
        EncodeFail("two tracks have the id " + std::to_string(o->trackIds[t]) + "; give each its own --track-id.");
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace zarn::tools
