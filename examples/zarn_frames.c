/* zarn_frames MOVIE [OUT.ppm]: describes a movie, decodes every frame as fast as it
   can, counts the sound of its first track, and writes the last picture as a PPM
   file. A small program that uses nothing but <zarn/zarn.h>. */
#include <stdio.h>
#include <stdlib.h>

#include <zarn/zarn.h>

/* Decodes a movie from start to end without waiting between frames, and reports its size, rate,
   frame count and bytes of sound. Each pass of the loop in main decodes a frame, passes its sound
   to CountBytes, copies the picture into one reused buffer and moves on. CountBytes ignores the
   samples and adds their size to the total that context points to. What the buffer holds at the
   end can be written to a file. */
static int CountBytes(void* context, const int16_t* samples, uint32_t bytes) {
  (void)samples;
  *(unsigned long long*)context += bytes;
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: zarn_frames MOVIE [OUT.ppm]\n");
    return 1;
  }
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  settings.flags = ZARN_NO_THREADS;
  ZarnMovie* movie = NULL;
  if (ZarnOpenMovie(argv[1], &settings, &movie) != ZARN_OK) {
    fprintf(stderr, "zarn_frames: %s: %s\n", argv[1], ZarnGetLastErrorText());
    return 1;
  }
  ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
  ZarnGetMovieInfo(movie, &info);
  printf("Zarn %s\n%s: %ux%u, %u frames at %u/%u fps, %u track(s)\n", ZarnVersion(), argv[1], info.width,
         info.height, info.frameCount, info.movieRateNumerator, info.movieRateDenominator, info.trackCount);

  ZarnTrackDecoder* sound = NULL;
  if (info.trackCount > 0) ZarnOpenTrackDecoder(movie, 0, &sound);
  unsigned long long pcmBytes = 0;
  /* Rows have no padding, so the buffer can go into the PPM file as it is. */
  const size_t pitch = (size_t)info.width * 3;
  unsigned char* pixels = malloc(pitch * info.height);
  if (!pixels) return 1;
  unsigned frames = 0;
  do {
    /* A frame that fails to decode ends the loop but not the program, and the totals so far are
       still printed. */
    if (ZarnDecodeFrame(movie) != ZARN_OK) break;
    if (sound) ZarnDecodeTrackPart(sound, movie, CountBytes, &pcmBytes);
    ZarnCopyToSurface(movie, pixels, (ptrdiff_t)pitch, info.height, 0, 0, ZARN_RGB24 | ZARN_NEVER_SKIP);
    ++frames;
  } while (ZarnNextFrame(movie) == ZARN_OK);
  printf("decoded %u frames, %llu bytes of sound\n", frames, pcmBytes);

  int status = 0;
  if (argc > 2) {
    FILE* out = fopen(argv[2], "wb");
    if (!out || fprintf(out, "P6\n%u %u\n255\n", info.width, info.height) < 0 ||
        fwrite(pixels, pitch, info.height, out) != info.height) {
      fprintf(stderr, "zarn_frames: cannot write %s\n", argv[2]);
      status = 1;
    }
    /* Closing writes out what is still buffered, so a full disk may show up only here. */
    if (out && fclose(out) != 0) status = 1;
  }
  free(pixels);
  ZarnCloseTrackDecoder(sound);
  ZarnCloseMovie(movie);
  return status;
}
