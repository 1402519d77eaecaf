// The web player's entry layer: what a page's decoding worker gets from it (pictures,
// sound, checksums) against a plain decode through the public header in frame order,
// as zrn decode makes it; exact seeks; damaged and foreign files; tracks; RGBA pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "tests/core/core_test_movies.h"
#include "tests/fixtures/sample_movie.h"
#include "tests/support/movie_writer.h"
#include "web/module/zarn_web.h"

namespace zarn {
namespace {

// Each frame's luma checksum and one track's sound, decoded frame after frame.
struct PlainDecode {
  std::vector<std::uint32_t> crcs;
  std::vector<std::uint8_t> pcm;
};

// Receives decoded sound for DecodePlainly, with the output vector passed as `context`. `bytes`
// counts bytes, not samples, so the sample pointer is turned into a byte pointer before the end of
// the range is computed.
int Append(void* context, const int16_t* samples, uint32_t bytes) {
  auto* pcm = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* b = reinterpret_cast<const std::uint8_t*>(samples);
  pcm->insert(pcm->end(), b, b + bytes);
  return 1;
}

// The yardstick for the tests below: frame n's checksum ends up at crcs[n - 1], and pcm holds the
// sound of the whole packets joined in frame order. A track index at or past the movie's track
// count leaves the decoder null and pcm empty, while the pictures are still decoded.
PlainDecode DecodePlainly(const std::vector<std::uint8_t>& bytes, std::uint32_t track) {
  PlainDecode out;
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  settings.flags = ZARN_NO_THREADS | ZARN_HAS_ALPHA;
  ZarnMovie* movie = nullptr;
  EXPECT_EQ(ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &settings, &movie), ZARN_OK);
  ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
  ZarnGetMovieInfo(movie, &info);
  ZarnTrackDecoder* decoder = nullptr;
  if (track < info.trackCount) {
    EXPECT_EQ(ZarnOpenTrackDecoder(movie, track, &decoder), ZARN_OK);
  }
  for (std::uint32_t f = 1; f <= info.frameCount; ++f) {
    // An opened movie already stands on frame 1, so the step forward comes before every frame but
    // the first.
    if (f > 1) {
      EXPECT_EQ(ZarnNextFrame(movie), ZARN_OK);
    }
    EXPECT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
    // Sound is taken only from a packet that arrived whole.
    if (decoder && ZarnFramePacketIsWhole(movie)) ZarnDecodeTrackPart(decoder, movie, Append, &out.pcm);
    ZarnPicture p = ZARN_INIT(ZarnPicture);
    ZarnGetPicture(movie, &p);
    out.crcs.push_back(PlaneCrc32(p.luma, p.lumaPitch, p.width, p.height));
  }
  ZarnCloseTrackDecoder(decoder);
  ZarnCloseMovie(movie);
  return out;
}

// A movie of the page, closed with the object.
class WebMovie {
 public:
  // Create, fill the image, open: the image is allotted for exactly bytes.size() bytes and has to
  // be filled before ZarnWebOpen reads it. A refused open is only recorded in opened_, so that
  // tests can still ask the movie for its error text.
  explicit WebMovie(const std::vector<std::uint8_t>& bytes, std::uint32_t flags = ZARN_WEB_RGBA | ZARN_WEB_CHECKSUMS,
                    std::uint32_t trackId = ZARN_WEB_FIRST_TRACK, std::uint32_t scalingMode = ZARN_SCALE_MOVIE)
      : movie_(ZarnWebCreate(static_cast<std::uint32_t>(bytes.size()))) {
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(ZarnWebImage(movie_), bytes.data(), bytes.size());
    opened_ = ZarnWebOpen(movie_, flags, trackId, scalingMode) != 0;
  }
  ~WebMovie() { ZarnWebClose(movie_); }
  // A copy would hold the same movie and close it a second time.
  WebMovie(const WebMovie&) = delete;
  WebMovie& operator=(const WebMovie&) = delete;

  ZarnWebMovie* get() { return movie_; }
  bool opened() const { return opened_; }
  // Only for a movie that opened: ZarnWebGetInfo returns null for a refused one, and this
  // dereferences it.
  const ZarnWebInfo& info() const { return *ZarnWebGetInfo(movie_); }
  const ZarnWebFrame& frame() const { return *ZarnWebGetFrame(movie_); }

  // Steps up to the next picture (or the end), gathering the sound on the way.
  int NextPicture(std::vector<std::uint8_t>* sound = nullptr) {
    for (;;) {
      const int r = ZarnWebStep(movie_);
      const ZarnWebFrame& f = frame();
      // Gathered before the result is looked at, because a step that brings a picture can carry
      // sound as well. pcmBytes is a byte count, so it is added to the byte pointer and not to the
      // 16-bit one.
      if (sound) sound->insert(sound->end(), reinterpret_cast<const std::uint8_t*>(f.pcm),
                               reinterpret_cast<const std::uint8_t*>(f.pcm) + f.pcmBytes);
      // A step with sound alone keeps the loop going; a picture or the end is handed to the
      // caller.
      if (r != ZARN_WEB_SOUND) return r;
    }
  }

 private:
  ZarnWebMovie* movie_;
  bool opened_ = false;
};

std::vector<std::uint8_t> SampleBytes() {
  const sample::SampleMovie s = sample::MakeSampleMovie();
  return test::BuildMovie(s.params, s.frames);
}

TEST(WebMovie, HandsOutTheSampleAsAPlainDecodeMakesIt) {
  const std::vector<std::uint8_t> bytes = SampleBytes();
  const PlainDecode plain = DecodePlainly(bytes, 0);
  WebMovie m(bytes);
  ASSERT_TRUE(m.opened()) << ZarnWebErrorText(m.get());
  const ZarnWebInfo& info = m.info();
  EXPECT_EQ(info.width, 160u);
  EXPECT_EQ(info.height, 120u);
  EXPECT_EQ(info.frameCount, 45u);
  EXPECT_EQ(info.keyFrames, 3u);
  EXPECT_EQ(info.track, 0);
  EXPECT_EQ(info.sampleRate, 22050u);
  EXPECT_EQ(info.channels, 1u);
  // Frames count from 1, so 0 and 46 lie just outside the movie's 45 frames and must answer 0 like
  // any ordinary frame.
  for (std::uint32_t n = 0; n <= 46; ++n) {
    EXPECT_EQ(ZarnWebIsKeyFrame(m.get(), n), n == 1 || n == 16 || n == 31 ? 1 : 0) << n;
  }

  std::vector<std::uint8_t> sound;
  for (std::uint32_t n = 1; n <= 45; ++n) {
    ASSERT_EQ(m.NextPicture(&sound), ZARN_WEB_PICTURE);
    const ZarnWebFrame& f = m.frame();
    EXPECT_EQ(f.frame, n);
    EXPECT_EQ(f.damaged, 0u);
    EXPECT_EQ(f.lumaCrc, plain.crcs[n - 1]) << "frame " << n;
    EXPECT_EQ(f.lumaCrc, PlaneCrc32(f.luma, info.lumaPitch, info.codedWidth, info.codedHeight));
  }
  EXPECT_EQ(m.NextPicture(), ZARN_WEB_END);
  // Stepping again after the end has to give the end again.
  EXPECT_EQ(m.NextPicture(), ZARN_WEB_END);
  // 45 frames of 2940 bytes each. At 22050 mono 16-bit samples a second, 44100 bytes, that is 3
  // seconds of sound at 15 frames a second.
  EXPECT_EQ(sound.size(), 132300u);
  EXPECT_EQ(sound, plain.pcm);
  EXPECT_EQ(m.frame().pcmTotal, 132300u);
  EXPECT_EQ(m.frame().pcmCrc, Crc32(plain.pcm.data(), plain.pcm.size()));

  // Without checksums asked for, the same without them.
  WebMovie plainly(bytes, 0);
  ASSERT_EQ(plainly.NextPicture(), ZARN_WEB_PICTURE);
  EXPECT_EQ(plainly.frame().lumaCrc, 0u);
  EXPECT_EQ(plainly.frame().pcmCrc, 0u);
  // The first picture's step brings the sound of eight frames, 8 * 2940 = 23520 bytes, so sound
  // runs ahead of the pictures. This is why a seek can't simply start with the sound found in the
  // target's packet.
  EXPECT_EQ(plainly.frame().pcmBytes, 8 * sample::kSamplePcmPerFrame);
}

TEST(WebMovie, SeeksLandOnTheFrameWithTheSoundOfItsTime) {
  const std::vector<std::uint8_t> bytes = SampleBytes();
  const PlainDecode plain = DecodePlainly(bytes, 0);
  WebMovie m(bytes);
  ASSERT_TRUE(m.opened());
  // Every frame from every other place: after key frames, between them, backwards, and
  // beyond either end. The sound then plays from the frame's time: 2940 bytes a frame.
  const std::uint32_t targets[] = {30, 1, 45, 16, 15, 14, 2, 29, 31, 0, 99, 44, 23, 23, 8, 9};
  for (std::uint32_t asked : targets) {
    // Targets beyond the ends are clamped: 0 lands on frame 1 and 99 on frame 45. ZarnWebSeek
    // returns the frame it landed on, not the one asked for.
    const std::uint32_t n = asked == 0 ? 1 : (asked > 45 ? 45 : asked);
    SCOPED_TRACE("seek to " + std::to_string(asked));
    EXPECT_EQ(ZarnWebSeek(m.get(), asked), n);
    std::vector<std::uint8_t> sound;
    ASSERT_EQ(m.NextPicture(&sound), ZARN_WEB_PICTURE);
    EXPECT_EQ(m.frame().frame, n);
    EXPECT_EQ(m.frame().lumaCrc, plain.crcs[n - 1]);
    // Checks up to three frames after the target, since a wrong reference picture would show in
    // the frames built on it. From 44 only frame 45 is left.
    for (std::uint32_t next = n + 1; next <= 45 && next < n + 4; ++next) {
      ASSERT_EQ(m.NextPicture(&sound), ZARN_WEB_PICTURE);
      EXPECT_EQ(m.frame().lumaCrc, plain.crcs[next - 1]);
    }
    // Plays on to the end only to collect the remaining sound.
    while (m.NextPicture(&sound) == ZARN_WEB_PICTURE) {
    }
    // Where the target's time starts in the full track. For n = 16 it is 15 * 2940 = 44100, which
    // leaves 132300 - 44100 = 88200 bytes to be heard.
    const std::size_t from = std::size_t{n - 1} * sample::kSamplePcmPerFrame;
    ASSERT_EQ(sound.size(), plain.pcm.size() - from);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), plain.pcm.begin() + static_cast<std::ptrdiff_t>(from)));
    // pcmTotal starts afresh at a seek; it doesn't include sound played before it.
    EXPECT_EQ(m.frame().pcmTotal, sound.size());
  }
}

// At 15 frames a second a frame lasts 66.67 ms, so 66 ms is still frame 1 and 67 ms is frame 2.
// The movie ends at 3000 ms, and from there on the last frame is the answer. The largest 32-bit
// time also shows that the calculation doesn't wrap.
TEST(WebMovie, FrameAtATime) {
  WebMovie m(SampleBytes());
  ASSERT_TRUE(m.opened());
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 1}, {66, 1}, {67, 2}, {1000, 16}, {2999, 45}, {3000, 45}, {0xFFFFFFFFu, 45}};
  for (const auto& [ms, frame] : cases) EXPECT_EQ(ZarnWebFrameAtTime(m.get(), ms), frame) << ms << " ms";
}

TEST(WebMovie, RefusesWhatIsNotAMovieWithTheLibrarysText) {
  std::vector<std::uint8_t> sample = SampleBytes();
  std::vector<std::uint8_t> noFrames = sample;
  // The word at byte 8 is the header's frame count; with 0 there the file gets its own message
  // instead of counting as damaged.
  test::PutWord(noFrames, 8, 0);
  const std::string text = "<html>not a movie</html>";
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"nothing", {}, "Not a Zarn file."},
      {"a page", std::vector<std::uint8_t>(text.begin(), text.end()), "Not a Zarn file."},
      {"the first kilobyte", std::vector<std::uint8_t>(sample.begin(), sample.begin() + 1024), "The file is damaged."},
      {"no frames", noFrames, "The file doesn't contain any compressed frames yet."},
  };
  for (const auto& c : cases) {
    WebMovie m(c.bytes);
    EXPECT_FALSE(m.opened()) << c.what;
    EXPECT_STREQ(ZarnWebErrorText(m.get()), c.reason) << c.what;
    // A refused movie stays usable to this extent: it has no info, and stepping it reports the end
    // at once.
    EXPECT_EQ(ZarnWebGetInfo(m.get()), nullptr);
    EXPECT_EQ(ZarnWebStep(m.get()), ZARN_WEB_END);
  }
}

TEST(WebMovie, ADamagedPacketShowsThePreviousPictureWithoutSound) {
  std::vector<std::uint8_t> bytes = SampleBytes();
  const PlainDecode plain = DecodePlainly(bytes, 0);
  // Frame 10's track part claims more bytes than its packet has.
  const std::uint32_t trackCount = test::GetWord(bytes, 40);
  // The frame index follows 44 header bytes and 12 bytes for each track. With one track it starts
  // at byte 56, and its entry 10 is at byte 96.
  const std::uint32_t index = 44 + 12 * trackCount;
  // Index entries count from 0, so entry 10 belongs to the frame the page calls 11. The entry's
  // lowest bit isn't part of the packet's offset and is masked off.
  const std::uint32_t at = test::GetWord(bytes, index + 4 * 10) & ~1u;
  test::PutWord(bytes, at, 0x00FFFFFF);
  WebMovie m(bytes);
  ASSERT_TRUE(m.opened());
  std::vector<std::uint8_t> sound;
  for (std::uint32_t n = 1; n <= 12; ++n) {
    const std::size_t before = sound.size();
    ASSERT_EQ(m.NextPicture(&sound), ZARN_WEB_PICTURE);
    EXPECT_EQ(m.frame().damaged, n == 11 ? 1u : 0u) << n;
    if (n == 11) {
      // The picture shown is still that of frame 10, stored at crcs[9]. The loop runs on to frame
      // 12 to see the damage mark go away again.
      EXPECT_EQ(m.frame().lumaCrc, plain.crcs[9]);
      EXPECT_EQ(sound.size(), before);
    }
  }
}

// Two tracks of different sound: the one asked for by id, the first by default, a
// switch, none.
TEST(WebMovie, HandsOutTheSoundOfTheTrackChosen) {
  test::CoreMovie movie = test::SoundMovie(12, 22050, 2, 6);
  test::MovieTrackParams second = movie.params.tracks[0];
  second.id = 9;
  second.format = test::TrackFormatWord(11025, 2, 16);
  movie.params.tracks.push_back(second);
  // Gives each of the 12 frames a second sound entry, so that every packet has a part for both
  // tracks.
  for (std::uint32_t f = 0; f < 12; ++f) movie.sound[f].push_back({f == 0 ? 6u : 2u, 0, -700});
  const std::vector<std::uint8_t> bytes = test::BuildCoreMovie(movie);
  const std::vector<std::uint8_t> first = DecodePlainly(bytes, 0).pcm, other = DecodePlainly(bytes, 1).pcm;
  // If both tracks sounded alike, the comparisons below couldn't tell which one was played.
  ASSERT_NE(first, other);

  auto allSound = [](WebMovie& m) {
    std::vector<std::uint8_t> sound;
    while (m.NextPicture(&sound) == ZARN_WEB_PICTURE) {
    }
    return sound;
  };
  WebMovie byDefault(bytes);
  ASSERT_TRUE(byDefault.opened());
  EXPECT_EQ(byDefault.info().track, 0);
  EXPECT_EQ(allSound(byDefault), first);

  // Tracks are asked for by id when opening but reported by index: id 9 is the second track, index
  // 1.
  WebMovie byId(bytes, 0, 9);
  EXPECT_EQ(byId.info().track, 1);
  EXPECT_EQ(byId.info().sampleRate, 11025u);
  EXPECT_EQ(byId.info().channels, 2u);
  EXPECT_EQ(ZarnWebTrack(byId.get(), 1)->id, 9u);
  EXPECT_EQ(ZarnWebTrack(byId.get(), 2), nullptr);
  EXPECT_EQ(allSound(byId), other);

  // A switch plays the other track from the frame the page seeks to.
  ASSERT_TRUE(ZarnWebSetTrack(byId.get(), 0));
  // The info follows the switch at once, before any seek or step.
  EXPECT_EQ(byId.info().sampleRate, 22050u);
  // The movie was just played to its end, so it must go back to frame 1 before the new track can
  // be heard in full.
  ZarnWebSeek(byId.get(), 1);
  EXPECT_EQ(allSound(byId), first);
  // Index -1 turns the sound off and is accepted, while 2 is past the last track and refused.
  ASSERT_TRUE(ZarnWebSetTrack(byId.get(), -1));
  EXPECT_EQ(byId.info().track, -1);
  ZarnWebSeek(byId.get(), 1);
  EXPECT_TRUE(allSound(byId).empty());
  EXPECT_FALSE(ZarnWebSetTrack(byId.get(), 2));

  // An id that no track has doesn't stop the movie from opening; it plays without sound and
  // reports track -1.
  WebMovie unknownId(bytes, 0, 5);
  EXPECT_EQ(unknownId.info().track, -1);
  EXPECT_TRUE(allSound(unknownId).empty());
}

TEST(WebMovie, PixelsAreOpaqueOrCarryTheMoviesAlpha) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "alpha" : "opaque");
    test::CoreMovie movie = test::PictureMovie(32, 16, 3);
    if (alpha) movie.params.flags |= ZARN_HAS_ALPHA;
    WebMovie m(test::BuildCoreMovie(movie));
    ASSERT_TRUE(m.opened());
    EXPECT_EQ(ZarnWebConvert(m.get(), 0), nullptr);  // nothing decoded yet
    for (std::uint32_t k = 0; k < 3; ++k) {
      ASSERT_EQ(m.NextPicture(), ZARN_WEB_PICTURE);
      const ZarnWebPixels* p = ZarnWebConvert(m.get(), 0);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->pitch, 32u * 4);
      ASSERT_GE(p->rectCount, 1u);
      // The pitch checked above is exactly 32 * 4 bytes, so rows follow each other without a gap
      // and one index can run over the whole picture.
      for (std::uint32_t i = 0; i < 32 * 16; ++i) {
        // Each frame of the alpha movie has its own alpha value: 200 for the first, 201 and 202
        // for the next two. A stale alpha plane would therefore be noticed.
        ASSERT_EQ(p->rgba[4 * i + 3], alpha ? 200 + k : 255) << "pixel " << i << " of frame " << k + 1;
      }
    }
  }
  // Without ZARN_WEB_RGBA there are no pixels.
  WebMovie planesOnly(test::BuildCoreMovie(test::PictureMovie(32, 16, 1)), 0);
  ASSERT_EQ(planesOnly.NextPicture(), ZARN_WEB_PICTURE);
  EXPECT_EQ(ZarnWebConvert(planesOnly.get(), 1), nullptr);
}

TEST(WebMovie, ASkippingScalingModeLeavesEveryOtherRowBlack) {
  WebMovie m(test::BuildCoreMovie(test::PictureMovie(16, 8, 2)), ZARN_WEB_RGBA, ZARN_WEB_FIRST_TRACK,
             ZARN_SCALE_DOUBLE_HEIGHT_SKIP);
  ASSERT_TRUE(m.opened());
  // The info gives the scaled height: 8 stored rows are shown as 16.
  EXPECT_EQ(m.info().height, 16u);
  EXPECT_EQ(m.info().scalingMode, ZARN_SCALE_DOUBLE_HEIGHT_SKIP);
  ASSERT_EQ(m.NextPicture(), ZARN_WEB_PICTURE);
  const ZarnWebPixels* p = ZarnWebConvert(m.get(), 1);
  ASSERT_NE(p, nullptr);
  int blackRows = 0;
  for (std::uint32_t y = 0; y < 16; ++y) {
    const std::uint8_t* row = p->rgba + y * p->pitch;
    // Judged by the first pixel of a row alone, so the test relies on the drawn rows not starting
    // with black.
    const bool black = row[0] == 0 && row[1] == 0 && row[2] == 0;
    blackRows += black ? 1 : 0;
    // Alpha is opaque on the skipped rows too, not just on the drawn ones.
    EXPECT_EQ(row[3], 255);
  }
  EXPECT_EQ(blackRows, 8);
}

}  // namespace
}  // namespace zarn
