/*
 * The page's entry layer: the calls the decoding worker of web/ makes into the
 * WebAssembly module, over the public header. One ZarnWebMovie is one movie held in
 * the module's memory with a cursor over its frames: each step loads one frame's
 * packet and hands out what the page needs of it (the picture to show, the chosen
 * track's sound, the trace's checksum), and a seek sets the cursor so that the next
 * picture is exactly the frame asked for, with the sound from that frame's time.
 *
 * The records are plain 32-bit words (pointers are 32-bit in the module) so that the
 * page reads them straight from the module's memory, field by field in this order.
 */
#ifndef ZARN_WEB_H
#define ZARN_WEB_H

#include <stdint.h>

#include "zarn/zarn.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZarnWebMovie ZarnWebMovie;

/* What a movie is, once open. */
typedef struct ZarnWebInfo {
  uint32_t width, height;             /* the picture as shown, after the scaling mode */
  uint32_t codedWidth, codedHeight;   /* as stored: the planes' size */
  uint32_t scalingMode;               /* ZARN_SCALE_* in use (never ZARN_SCALE_MOVIE) */
  uint32_t frameCount;
  uint32_t rateNumerator, rateDenominator;
  uint32_t hasAlpha;                  /* 1 when the pictures have an alpha plane */
  uint32_t grayscale;                 /* 1 when they have luma only */
  uint32_t keyFrames;                 /* frames that decode on their own */
  uint32_t trackCount;
  int32_t track;                      /* index of the track whose sound is handed out, -1 none */
  uint32_t sampleRate;                /* of that track (0 without one) */
  uint32_t channels;
  uint32_t lumaPitch;                 /* bytes from a row to the next: luma and alpha */
  uint32_t chromaPitch;
  uint32_t chromaWidth, chromaHeight;
} ZarnWebInfo;

/* One track, as ZarnWebTrack describes it. */
typedef struct ZarnWebTrackInfo {
  uint32_t id;
  uint32_t sampleRate;
  uint32_t channels;
  uint32_t bits;       /* 8 or 16: what the track asks for (it is handed out as 16-bit) */
  uint32_t playable;
} ZarnWebTrackInfo;

/* What the last step handed out. */
typedef struct ZarnWebFrame {
  uint32_t frame;       /* 1-based number of the picture to show; 0 when the step has none */
  uint32_t lumaCrc;     /* CRC-32 of its luma plane cropped to the coded size, row by row
                           (with ZARN_WEB_CHECKSUMS, else 0) */
  uint32_t damaged;     /* 1 when the step's packet was damaged: the previous picture, no sound */
  uint32_t pcmBytes;    /* sound handed out by the step, at pcm */
  const int16_t* pcm;   /* 16-bit samples, interleaved when stereo; valid until the next step */
  const uint8_t* luma;  /* the picture's planes (valid until the next step) */
  const uint8_t* cb;    /* null for gray-scale movies */
  const uint8_t* cr;
  const uint8_t* alpha; /* null without alpha */
  uint32_t pcmCrc;      /* CRC-32 of every sound byte handed out since the open or last seek
                           (with ZARN_WEB_CHECKSUMS, else 0) */
  uint32_t pcmTotal;    /* and their number */
} ZarnWebFrame;

/* The pixels of the picture after ZarnWebConvert: RGBA, width x height of ZarnWebInfo,
   and the rectangles of it that changed. */
typedef struct ZarnWebPixels {
  uint8_t* rgba;
  uint32_t pitch;
  uint32_t rectCount;
  ZarnRect rects[ZARN_MAX_CHANGED_RECTS];
} ZarnWebPixels;

/* ---- A movie ---------------------------------------------------------------------- */

/* A movie record with room for a file of `bytes` bytes, which the page copies to
   ZarnWebImage before ZarnWebOpen; null when the memory cannot be had. */
ZarnWebMovie* ZarnWebCreate(uint32_t bytes);
uint8_t* ZarnWebImage(ZarnWebMovie* movie);

/* Open flags of ZarnWebOpen. */
#define ZARN_WEB_RGBA 1u       /* keep the RGBA pixels for ZarnWebConvert (the 2D canvas) */
#define ZARN_WEB_CHECKSUMS 2u  /* work out the frame record's checksums (for a trace) */
/* The trackId of ZarnWebOpen that takes the first track. */
#define ZARN_WEB_FIRST_TRACK 0xFFFFFFFFu

/* Opens the file the image holds. trackId: the track to hand out the sound of
   (ZARN_WEB_FIRST_TRACK: the first, when it is playable). scalingMode: ZARN_SCALE_*. 1 when the
   movie opened; 0 otherwise, with the reason in ZarnWebErrorText. */
int ZarnWebOpen(ZarnWebMovie* movie, uint32_t flags, uint32_t trackId, uint32_t scalingMode);
/* The reason the open failed, as the library words it. */
const char* ZarnWebErrorText(const ZarnWebMovie* movie);
/* Gives back everything (null does nothing). */
void ZarnWebClose(ZarnWebMovie* movie);

const ZarnWebInfo* ZarnWebGetInfo(const ZarnWebMovie* movie);
/* Track `index` (0 .. trackCount - 1), null when there is none. */
const ZarnWebTrackInfo* ZarnWebTrack(ZarnWebMovie* movie, uint32_t index);
/* 1 when frame `frame` (1-based) decodes on its own. */
int ZarnWebIsKeyFrame(const ZarnWebMovie* movie, uint32_t frame);
/* The record the steps fill. */
const ZarnWebFrame* ZarnWebGetFrame(const ZarnWebMovie* movie);

/* ---- Playing ---------------------------------------------------------------------- */

/* The results of ZarnWebStep. */
#define ZARN_WEB_END 0       /* every frame has been handed out */
#define ZARN_WEB_PICTURE 1   /* a picture to show (and perhaps sound) */
#define ZARN_WEB_SOUND 2     /* on the way to a seek's frame: only sound, or nothing */
#define ZARN_WEB_CUT (-1)    /* the file ends inside the frame after the last one handed out */

/* Loads the next frame and decodes what the page needs of it. */
int ZarnWebStep(ZarnWebMovie* movie);
/* Sets the cursor so that the next picture handed out is frame `frame` (1-based, held to
   1 .. frameCount), the sound from that frame's time; answers that frame. */
uint32_t ZarnWebSeek(ZarnWebMovie* movie, uint32_t frame);
/* The frame shown at `milliseconds` into the movie (1 .. frameCount). */
uint32_t ZarnWebFrameAtTime(const ZarnWebMovie* movie, uint32_t milliseconds);
/* Hands out the sound of track `index` from now on (-1: none); 0 when the track
   cannot be decoded. The page seeks afterwards to start it at the frame it shows. */
int ZarnWebSetTrack(ZarnWebMovie* movie, int32_t index);

/* Converts the newest picture into RGBA (alpha from the movie, or opaque) and works out
   what changed; whole: every pixel, not only the changed cells. Null without
   ZARN_WEB_RGBA or before the first picture. */
const ZarnWebPixels* ZarnWebConvert(ZarnWebMovie* movie, int whole);

/* ---- Measuring ----------------------------------------------------------------------- */

/* 0 keeps the conversion to its portable routines, 1 lets it use the vector forms
   again (for the benchmark page's comparison). */
void ZarnWebSetVectorCode(int on);

#ifdef __cplusplus
}
#endif

#endif
