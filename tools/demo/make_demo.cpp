// zarn_make_demo: renders the demo movie's sources: 20 seconds of pictures made from
// photographs (pans, zooms, cross-fades and a cut, a sprite with soft alpha edges
// composited over them, titles in a TrueType font) as a YUV4MPEG2 stream, and a
// soundtrack (a synthesized tune with a spoken line over it) as a WAV file. zrn encode
// then makes the movie from them (scripts/make_demo.sh).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/demo/demo_picture.h"
#include "tools/demo/demo_sound.h"
#include "tools/media/media_writers.h"
#include "tools/media/rgb_to_yuv.h"
#include "tools/media/wav_reader.h"

namespace {

using namespace zarn;
using namespace zarn::demo;

constexpr const char* kUsage =
    "usage: zarn_make_demo --photos DIR --font FONT.ttf [--speech SPEECH.wav]\n"
    "                      --video OUT.y4m --audio OUT.wav [--seconds S] [--size WxH] [--fps N]\n"
    "\n"
    "Renders the demo's pictures from the photographs Garden, GreenMeadow, Storm and Aqua\n"
    "in DIR (JPEG) and its soundtrack (the tune, with SPEECH mixed over it from 1 s on).\n"
    "Defaults: 20 seconds, 640x480, 30 frames per second.\n";

constexpr const char* kPhotos[] = {"Garden", "GreenMeadow", "Storm", "Aqua"};

struct Args {
  std::string photos, font, speech, video, audio;
  double seconds = 20;
  std::uint32_t width = 640, height = 480, fps = 30;
};

// Options come in pairs, name then value, so a complete command line has an odd argc. With argc 4,
// argv[3] has no value: the loop stops before it and the parity test in the return rejects it. A
// repeated option overwrites the earlier value.
bool Parse(int argc, char** argv, Args* a) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--photos") a->photos = v;
    else if (k == "--font") a->font = v;
    else if (k == "--speech") a->speech = v;
    else if (k == "--video") a->video = v;
    else if (k == "--audio") a->audio = v;
    else if (k == "--seconds") a->seconds = std::atof(v.c_str());
    else if (k == "--fps") a->fps = static_cast<std::uint32_t>(std::atoi(v.c_str()));
    else if (k == "--size") {
      if (std::sscanf(v.c_str(), "%ux%u", &a->width, &a->height) != 2) return false;
    } else {
      return false;
    }
  }
  // The limits also catch numbers that did not parse: atof and atoi give 0 for plain text, which
  // fails the lower bounds, and --fps -1 wraps to 4294967295, far above 120.
  return argc % 2 == 1 && !a->photos.empty() && !a->font.empty() && !a->video.empty() && !a->audio.empty() &&
         a->seconds > 0 && a->seconds <= 600 && a->fps >= 1 && a->fps <= 120 && a->width >= 16 && a->height >= 16 &&
         a->width <= 4096 && a->height <= 4096;
}

// Clamps to 0..1, then follows a cubic that is flat at both ends, so motions start and stop
// softly: 0.25 gives 0.0625 * 2.5 = 0.156. Thanks to the clamp, callers may pass times outside
// their range.
double Ease(double t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return t * t * (3 - 2 * t);
}

// Where t lies in [from, to], 0..1.
double Within(double t, double from, double to) { return (t - from) / (to - from); }

// One picture of the movie at time t (its length `total`).
class Scenes {
 public:
  Scenes(const std::vector<Photo>& photos, TextPainter& text, std::uint32_t w, std::uint32_t h, double total)
      : photos_(photos), text_(text), total_(total) {
    frame_.Resize(w, h);
    other_.Resize(w, h);
  }

  // Paints back to front: scene, sprite, titles, then the fade over all of them. The result refers
  // to frame_, which the next call paints over. With total_ 10, t = 2.5 gives u = 5, where the
  // first cross-fade starts.
  const Frame& At(double t) {
    // Scene times scale with the movie's length; 20 s is the design.
    const double u = t * 20 / total_;
    if (u < 6) View(0, u, frame_);
    if (u >= 5 && u < 11.5) {
      // While two scenes overlap, the new one is drawn into other_ and blended into frame_, which
      // already holds the old one; at u = 5.5 the weight is Ease(0.5) = 0.5. From u = 6 it is
      // drawn straight into frame_.
      View(1, u, u < 6 ? other_ : frame_);
      if (u < 6) Blend(frame_, other_, static_cast<float>(Ease(Within(u, 5, 6))));
    }
    if (u >= 11.5 && u < 16) View(2, u, frame_);  // a cut
    if (u >= 15) {
      View(3, u, u < 16 ? other_ : frame_);
      if (u < 16) Blend(frame_, other_, static_cast<float>(Ease(Within(u, 15, 16))));
    }
    const double w = frame_.width, h = frame_.height;
    // The sprite wanders over every scene.
    DrawSprite(frame_, w * (0.5 + 0.38 * std::sin(2 * 3.14159265 * u / 9.0)), h * (0.6 + 0.18 * std::sin(2 * 3.14159265 * u / 3.3)),
               h * (0.1 + 0.02 * std::sin(u)), u * 2 * 3.14159265 * 5);
    const float white[3] = {250, 250, 245}, gold[3] = {255, 220, 120};
    // A rise times a fall: the opacity climbs from 0.5 to 1.5, stays at 1 until 4 and is back at 0
    // by 5, before the first scene ends.
    const float title = static_cast<float>(Ease(Within(u, 0.5, 1.5)) * (1 - Ease(Within(u, 4.0, 5.0))));
    text_.Draw(frame_, "ZARN", h * 0.2, w / 2, h * 0.42, white, title);
    text_.Draw(frame_, "pictures and sound by our own encoder", h * 0.055, w / 2, h * 0.52, gold, title);
    const float credits = static_cast<float>(Ease(Within(u, 16.8, 17.8)));
    text_.Draw(frame_, "zrn encode", h * 0.13, w / 2, h * 0.45, white, credits);
    text_.Draw(frame_, "photographs: Debian's mate-backgrounds (GPL-2+)", h * 0.04, w / 2, h * 0.55, gold, credits);
    // The smallest ramp wins: u = 0.2 gives 0.5 on the way in, u = 19.65 gives 0.5 on the way out,
    // and 1 or more in between needs no dimming.
    const double fade = std::min({1.0, u / 0.4, (20 - u) / 0.7});
    if (fade < 1) Dim(frame_, static_cast<float>(fade < 0 ? 0 : fade));
    return frame_;
  }

 private:
  // Photograph k's camera at time u: a pan, a zoom in, a diagonal pan, a zoom out.
  void View(int k, double u, Frame& into) {
    // Each ramp spans the same times as its scene's window in At, overlaps included, so the two
    // must change together. Scene 0, for example, moves from 0.35 to 0.65 over u = 0..6.
    switch (k) {
      case 0: DrawView(photos_[0], 0.35 + 0.3 * Within(u, 0, 6), 0.5, 0.55, into); break;
      case 1: DrawView(photos_[1], 0.5, 0.55, 0.9 - 0.4 * Ease(Within(u, 5, 11.5)), into); break;
      case 2: DrawView(photos_[2], 0.3 + 0.3 * Within(u, 11.5, 16), 0.35 + 0.25 * Within(u, 11.5, 16), 0.6, into); break;
      default: DrawView(photos_[3], 0.5, 0.5, 0.45 + 0.35 * Ease(Within(u, 15, 20)), into); break;
    }
  }

  // Both are held by reference, so the photographs and the painter must outlive this object.
  const std::vector<Photo>& photos_;
  TextPainter& text_;
  double total_;
  Frame frame_, other_;
};

int Fail(const std::string& text) {
  std::fprintf(stderr, "zarn_make_demo: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!Parse(argc, argv, &args)) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::string error;
  std::vector<Photo> photos(4);
  // The order of kPhotos fixes which picture each scene shows, as View picks photographs by index.
  for (int k = 0; k < 4; ++k) {
    if (!LoadPhoto(args.photos + "/" + kPhotos[k] + ".jpg", photos[k], &error)) return Fail(error);
  }
  Speech speech;
  if (!args.speech.empty()) {
    tools::WavReader reader;
    if (!reader.Open(args.speech, &error)) return Fail(error);
    speech.rate = reader.rate();
    std::vector<std::int16_t> chunk(4096 * reader.channels());
    // Read counts in frames of all channels, and the first channel alone is kept, as Speech is
    // mono. A count of 0 ends the loop; the check of error after it tells a failure from the end
    // of the file.
    while (std::size_t got = reader.Read(chunk.data(), 4096, &error)) {
      for (std::size_t i = 0; i < got; ++i) speech.samples.push_back(chunk[i * reader.channels()]);
    }
    if (!error.empty()) return Fail(error);
  }

  const std::uint32_t w = args.width, h = args.height;
  tools::Y4mWriter video;
  if (!video.Open(args.video, {}, {w, h, (w + 1) / 2, (h + 1) / 2, args.fps, 1}, &error)) return Fail(error);
  // Rounded to whole frames: 2.5 s at 25 fps is 62.5, so 63 frames. The soundtrack's length is
  // later taken from this count, 2.52 s, so that sound and pictures end together.
  const auto frames = static_cast<std::uint32_t>(std::lround(args.seconds * args.fps));
  // Frames are rendered in batches, one a thread, each thread with its own scenes and
  // buffers (the photographs and the font are only read), and written in order.
  const std::uint32_t workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  // scenes keeps a reference to *text, so text is declared first and therefore destroyed last.
  struct Worker {
    std::unique_ptr<TextPainter> text;
    std::unique_ptr<Scenes> scenes;
    std::vector<std::uint8_t> rgb;
    tools::InputPicture picture;
  };
  std::vector<Worker> pool(workers);
  for (Worker& worker : pool) {
    worker.text = std::make_unique<TextPainter>();
    if (!worker.text->Open(args.font, &error)) return Fail(error);
    worker.scenes = std::make_unique<Scenes>(photos, *worker.text, w, h, args.seconds);
    worker.rgb.resize(std::size_t{w} * h * 3);
  }
  auto render = [&](Worker& worker, std::uint32_t f) {
    const Frame& frame = worker.scenes->At(static_cast<double>(f) / args.fps);
    for (std::size_t i = 0; i < worker.rgb.size(); ++i) {
      // Adding a half makes the truncating cast round to nearest, 127.6 becoming 128. The clamp
      // comes before the cast because converting an out-of-range float to an integer is undefined.
      const float v = frame.rgb[i] + 0.5f;
      worker.rgb[i] = static_cast<std::uint8_t>(v <= 0 ? 0 : (v >= 255 ? 255 : v));
    }
    tools::RgbToYuv420(worker.rgb.data(), std::size_t{w} * 3, 3, w, h, false, worker.picture);
  };
  // With 8 workers and 602 frames the last batch starts at 600 and holds 2. This thread renders
  // the batch's first frame itself, and all threads are joined before any picture is written,
  // since a worker's buffers are reused in the next batch.
  for (std::uint32_t first = 0; first < frames; first += workers) {
    const std::uint32_t count = std::min(workers, frames - first);
    std::vector<std::thread> threads;
    for (std::uint32_t k = 1; k < count; ++k) threads.emplace_back(render, std::ref(pool[k]), first + k);
    render(pool[0], first);
    for (std::thread& thread : threads) thread.join();
    for (std::uint32_t k = 0; k < count; ++k) {
      const tools::InputPicture& picture = pool[k].picture;
      if (!video.Frame(picture.y.data(), w, picture.cb.data(), picture.cr.data(), picture.chromaWidth)) {
        return Fail("writing '" + args.video + "' failed.");
      }
    }
  }
  const std::uint32_t rate = 44100;
  const std::vector<std::int16_t> sound = MakeSoundtrack(rate, static_cast<double>(frames) / args.fps, speech);
  tools::WavWriter wav;
  if (!wav.Open(args.audio, {}, rate, 2, &error)) return Fail(error);
  // The size is in bytes, two a sample. At the longest movie, 600 s, that is about 106 million,
  // well within 32 bits.
  if (!wav.Samples(sound.data(), static_cast<std::uint32_t>(sound.size() * 2))) return Fail("writing the sound failed.");
  if (!video.Commit(&error) || !wav.Commit(&error)) return Fail(error);
  std::printf("%s: %u frames of %ux%u at %u fps\n%s: %.2f s of 44100 Hz stereo\n", args.video.c_str(), frames, w, h,
              args.fps, args.audio.c_str(), static_cast<double>(frames) / args.fps);
  return 0;
}
