/* sdl_embed MOVIE: plays a ZRN movie in an SDL2 window with SDL audio, through
   <zarn/zarn.h> alone, the way a game shows a cut scene.

   - The movie's sound goes through the program's own SDL audio callback, which takes
     it with ZarnReadSound (ZARN_PULL_SOUND); the pictures follow the sound taken, so
     they stay with it whatever the device does. Without an audio device the movie
     plays silently on the library's clock.
   - Each picture is converted into a buffer of the program's (ZarnCopyToSurface
     converts only what changed) and only the changed rectangles are sent to the
     texture (ZarnGetChangedRects).
   - Keys: Space pauses, Left and Right seek five seconds, Esc quits.

   It prints "played N frames with sound" (or "silently") at the end.
   SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy run it without a screen or a
   sound card. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>
#include <zarn/zarn.h>

/* The SDL audio callback, on SDL's audio thread: the movie's sound, silence where it
   has none yet. */
static void FeedAudio(void* userdata, Uint8* stream, int len) {
  ZarnReadSound((ZarnMovie*)userdata, stream, (uint32_t)len);
}

static int Fail(const char* what, const char* why) {
  fprintf(stderr, "sdl_embed: %s: %s\n", what, why);
  return 1;
}

/* Opens the movie, with its sound for our mixer when sound is wanted. */
static ZarnResult OpenMovie(const char* name, int pullSound, ZarnMovie** movie) {
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  settings.flags = pullSound ? ZARN_PULL_SOUND : 0;
  return ZarnOpenMovie(name, &settings, movie);
}

/* An audio device for the movie's sound, or 0 when there is none. */
static SDL_AudioDeviceID OpenAudio(ZarnMovie* movie, const ZarnMovieInfo* info) {
  SDL_AudioSpec want, have;
  if (info->soundRate == 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_zero(want);
  want.freq = (int)info->soundRate;
  want.format = AUDIO_S16SYS;
  want.channels = (Uint8)info->soundChannels;
  want.samples = 1024;
  want.callback = FeedAudio;
  want.userdata = movie;
  /* SDL converts to whatever the device plays. */
  return SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: sdl_embed MOVIE\n");
    return 1;
  }
  if (ZarnVersionNumber() < ZARN_MAKE_VERSION(1, 0, 0)) return Fail("Zarn", "version 1.0 or later is needed");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL", SDL_GetError());

  ZarnMovie* movie = NULL;
  if (OpenMovie(argv[1], 1, &movie) < 0) return Fail(argv[1], ZarnGetLastErrorText());
  ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
  ZarnGetMovieInfo(movie, &info);
  SDL_AudioDeviceID audio = OpenAudio(movie, &info);
  if (!audio && info.soundRate != 0) {
    /* No device to take the sound: play by the library's clock instead. */
    fprintf(stderr, "sdl_embed: no sound (%s)\n", SDL_GetError());
    ZarnCloseMovie(movie);
    movie = NULL;
    if (OpenMovie(argv[1], 0, &movie) < 0) return Fail(argv[1], ZarnGetLastErrorText());
  }

  SDL_Window* window = SDL_CreateWindow("sdl_embed", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        (int)info.width, (int)info.height, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : NULL;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                      (int)info.width, (int)info.height)
                                  : NULL;
  /* XRGB8888 is B, G, R, X in memory on a little-endian machine: ZARN_BGRX32. */
  const int pitch = (int)info.width * 4;
  Uint8* pixels = calloc((size_t)pitch * info.height, 1);
  if (!texture || !pixels) return Fail("SDL", texture ? "out of memory" : SDL_GetError());
  if (audio) SDL_PauseAudioDevice(audio, 0);

  unsigned frames = 0;
  int running = 1, paused = 0;
  while (running) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) running = 0;
      if (event.type != SDL_KEYDOWN) continue;
      ZarnGetMovieInfo(movie, &info);
      const uint64_t now = (uint64_t)(info.currentFrame - 1) * 1000 * info.movieRateDenominator /
                           info.movieRateNumerator;
      switch (event.key.keysym.sym) {
        case SDLK_ESCAPE: running = 0; break;
        case SDLK_SPACE: paused = !paused; ZarnSetPaused(movie, paused); break;
        case SDLK_LEFT: ZarnSeekToTime(movie, now > 5000 ? now - 5000 : 0); break;
        case SDLK_RIGHT: ZarnSeekToTime(movie, now + 5000); break;
        default: break;
      }
    }
    if (!running) break;
    if (ZarnShouldWait(movie)) {
      SDL_Delay(1);
      continue;
    }
    if (ZarnDecodeFrame(movie) < 0) break; /* the file ends early */
    if (ZarnCopyToSurface(movie, pixels, pitch, info.height, 0, 0, ZARN_BGRX32) != ZARN_SKIPPED) {
      ZarnRect rects[ZARN_MAX_CHANGED_RECTS];
      const uint32_t count = ZarnGetChangedRects(movie, 0, rects);
      for (uint32_t i = 0; i < count; ++i) {
        const SDL_Rect r = {(int)rects[i].x, (int)rects[i].y, (int)rects[i].width, (int)rects[i].height};
        SDL_UpdateTexture(texture, &r, pixels + (size_t)r.y * (size_t)pitch + (size_t)r.x * 4, pitch);
      }
      SDL_RenderCopy(renderer, texture, NULL, NULL);
      SDL_RenderPresent(renderer);
    }
    ++frames;
    if (ZarnNextFrame(movie) == ZARN_END_OF_MOVIE) running = 0;
  }

  /* The audio thread stops taking the sound before the movie goes. */
  const int withSound = audio != 0;
  if (audio) SDL_CloseAudioDevice(audio);
  ZarnCloseMovie(movie);
  free(pixels);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  printf("played %u frames %s\n", frames, withSound ? "with sound" : "silently");
  return 0;
}
