/*
 * Zarn: open, play and convert ZRN movies from a program or a game.
 *
 * A ZRN movie is a container of frames; each frame holds the compressed sound of
 * every audio track and then a compressed picture. This header is the whole public
 * face of the library; it is plain C and works from C++ as well.
 *
 * A program plays a movie like this:
 *
 *     ZarnOpenSettings settings;
 *     ZarnDefaultOpenSettings(&settings);
 *     ZarnMovie* movie = ZarnOpenMovie("intro.zrn", &settings);
 *     if (!movie) { report(ZarnGetLastErrorText()); return; }
 *     for (;;) {
 *       if (ZarnShouldWait(movie)) { sleep_a_little(); continue; }
 *       if (ZarnDecodeFrame(movie)) break;                 // the stream has ended
 *       ZarnCopyToSurface(movie, pixels, pitch, rows, 0, 0, ZARN_BGRX32);
 *       show(pixels, ZarnGetChangedRects(movie, 0, rects), rects);
 *       if (ZarnGetMovieInfo(movie, &info) && info.currentFrame == info.frameCount) break;
 *       ZarnNextFrame(movie);
 *     }
 *     ZarnCloseMovie(movie);
 *
 * Rules that hold for every call:
 * - Every call that takes a movie accepts null and then does nothing (answering 0).
 * - Failure is a null or 0 result; ZarnGetLastErrorText tells why.
 * - A movie takes all of its memory when it opens; nothing is allocated per frame.
 * - One thread plays a movie (opens, decodes, converts, closes it). The library's own
 *   background threads read ahead and feed the sound; ZARN_NO_THREADS does without.
 * - Conversions into pixels must not run on two threads at once.
 */
#ifndef ZARN_ZARN_H
#define ZARN_ZARN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZARN_VERSION_MAJOR 0
#define ZARN_VERSION_MINOR 1
#define ZARN_VERSION_PATCH 0

/* What a call that can fail answers: ZARN_OK, another value of 0 or more that the call
   describes, or one of the errors below (negative). */
typedef int32_t ZarnResult;
#define ZARN_OK 0
#define ZARN_ERROR_INVALID_ARGUMENT (-1)  /* a null movie or record, a value out of range */
#define ZARN_ERROR_OPEN_FILE (-2)         /* the file cannot be opened */
#define ZARN_ERROR_NOT_A_MOVIE (-3)       /* no movie starts there */
#define ZARN_ERROR_NO_FRAMES (-4)         /* the movie has no frames yet */
#define ZARN_ERROR_DAMAGED (-5)           /* the movie's tables are damaged or cut short */
#define ZARN_ERROR_OUT_OF_MEMORY (-6)
#define ZARN_ERROR_READ (-7)              /* the movie's data could not be read */

/* The library's version as "major.minor.patch". */
const char* ZarnVersion(void);

/* An open movie. Opaque: use the calls below. */
typedef struct ZarnMovie ZarnMovie;

/* ---- Opening -------------------------------------------------------------------- */

/* Open flags: the bits of ZarnOpenSettings.flags. */
#define ZARN_PRELOAD 0x2000u        /* read the whole movie into memory at open */
#define ZARN_GRAYSCALE 0x20000u     /* decode and convert luma only, as gray */
#define ZARN_NEVER_SKIP 0x80000u    /* convert late pictures too (lateness still reported) */
#define ZARN_HAS_ALPHA 0x100000u    /* decode the alpha planes of movies that have them */
#define ZARN_NO_PREFILL 0x200000u   /* do not fill the read-ahead ring before the first frame */
#define ZARN_NO_THREADS 0x8000000u  /* no background reading or sound threads */

/* The scaling modes of ZarnOpenSettings.scalingMode (and of a movie's header). */
#define ZARN_SCALE_MOVIE 0u                /* the movie's own mode */
#define ZARN_SCALE_DOUBLE_HEIGHT 1u
#define ZARN_SCALE_DOUBLE_HEIGHT_SKIP 2u   /* doubled height, every other row left untouched */
#define ZARN_SCALE_DOUBLE_WIDTH 3u
#define ZARN_SCALE_DOUBLE 4u
#define ZARN_SCALE_DOUBLE_SKIP 5u          /* doubled in both, every other row left untouched */
#define ZARN_SCALE_ALTERNATE_LINES 6u      /* normal size, every other row left untouched */
#define ZARN_SCALE_NONE 7u

/* "Not set" for the settings that have a default. */
#define ZARN_NOT_SET 0xFFFFFFFFu

typedef struct ZarnOpenSettings {
  uint32_t flags;        /* ZARN_PRELOAD, ZARN_GRAYSCALE, ... */
  uint32_t scalingMode;  /* ZARN_SCALE_*; default ZARN_SCALE_MOVIE */
  /* Play at this rate instead of the movie's (frames per second as a ratio); 0/0 plays
     as fast as possible. Default: numerator ZARN_NOT_SET, the movie's own rate. */
  uint32_t frameRateNumerator;
  uint32_t frameRateDenominator;
  /* The sound track to play, by its id. Default ZARN_NOT_SET: the first track. */
  uint32_t trackId;
  /* Bytes of the read-ahead ring. Default ZARN_NOT_SET: chosen by the library. */
  uint32_t readBufferSize;
  /* Imitate a device that reads this many bytes per second. Default 0: off. */
  uint32_t simulatedReadSpeed;
} ZarnOpenSettings;

/* Fills settings with the defaults. */
void ZarnDefaultOpenSettings(ZarnOpenSettings* settings);

/* Opens the movie file `name`. settings may be null (the defaults). */
ZarnMovie* ZarnOpenMovie(const char* name, const ZarnOpenSettings* settings);
/* Opens the movie stored `offset` bytes into the file `name` (a movie attached to
   another file). */
ZarnMovie* ZarnOpenMovieAt(const char* name, uint64_t offset, const ZarnOpenSettings* settings);
/* Opens a whole movie file held in memory: `size` bytes at `image`. The image is read
   in place and must stay valid and unchanged until the movie is closed. */
ZarnMovie* ZarnOpenMovieFromMemory(const void* image, size_t size, const ZarnOpenSettings* settings);
/* Closes a movie and gives back everything it took. */
void ZarnCloseMovie(ZarnMovie* movie);

/* The reason for the last failure ("" when there is none). */
const char* ZarnGetLastErrorText(void);

/* ---- What a movie is ------------------------------------------------------------ */

typedef struct ZarnMovieInfo {
  uint32_t width, height;              /* picture size after the scaling mode */
  uint32_t codedWidth, codedHeight;    /* picture size as stored */
  uint32_t scalingMode;                /* the mode in use, ZARN_SCALE_* (never MOVIE) */
  uint32_t frameCount;
  uint32_t currentFrame;               /* 1-based number of the frame loaded now */
  uint32_t rateNumerator;              /* the playback rate (0/0 = as fast as possible) */
  uint32_t rateDenominator;
  uint32_t movieRateNumerator;         /* the movie's own rate */
  uint32_t movieRateDenominator;
  uint32_t flags;                      /* the open flags in use, with the movie's own */
  uint32_t hasAlpha;                   /* 1 when alpha planes are decoded */
  uint32_t grayscale;                  /* 1 when only luma is decoded */
  uint32_t trackCount;
  int32_t soundTrack;                  /* index of the track that plays, -1 = none */
  uint32_t soundOn;                    /* 1 while its sound output runs */
  uint32_t paused;
  uint32_t memoryUsed;                 /* bytes the movie took */
} ZarnMovieInfo;

/* Fills info; 0 for a null movie or info. */
int ZarnGetMovieInfo(const ZarnMovie* movie, ZarnMovieInfo* info);

typedef struct ZarnTrackInfo {
  uint32_t id;
  uint32_t sampleRate;    /* Hz, as stored */
  uint32_t channels;      /* 1 or 2 */
  uint32_t bits;          /* the output the track asks for: 8 or 16 */
  uint32_t playable;      /* 1 when the track is marked playable */
  uint32_t bufferSize;    /* the most PCM bytes one frame of the track holds */
} ZarnTrackInfo;

/* Fills info for track `index` (0 .. trackCount - 1); 0 when there is no such track. */
int ZarnGetTrackInfo(const ZarnMovie* movie, uint32_t index, ZarnTrackInfo* info);

/* ---- The frame loop ------------------------------------------------------------- */

/* 1 while the next frame is not due yet, 0 when it is to be decoded now. */
uint32_t ZarnShouldWait(ZarnMovie* movie);
/* Decodes the loaded frame (its sound, then its picture). 0 when done (or already
   decoded), 1 once the stream has ended. */
uint32_t ZarnDecodeFrame(ZarnMovie* movie);
/* Steps to the next frame; after the last, back to frame 1. */
void ZarnNextFrame(ZarnMovie* movie);
/* Loads frame n (1-based; past the last = the last). Frame 1 restarts sound and clock. */
void ZarnGoToFrame(ZarnMovie* movie, uint32_t n);
/* 1 pauses, 0 resumes; answers the new pause state. */
uint32_t ZarnSetPaused(ZarnMovie* movie, uint32_t pause);
/* 1 switches the sound on, 0 off; answers the new state (0 = off). */
uint32_t ZarnSetSoundOn(ZarnMovie* movie, uint32_t on);
/* Feeds the sound output from the movie's sound ring. The library's sound thread does
   this on its own; a ZARN_NO_THREADS program calls it from its loop. */
void ZarnPumpSound(ZarnMovie* movie);

/* Puts the movie exactly on frame n (1-based; 0 is taken as 1, past the last = the
   last): the pictures from the key frame at or before n are decoded on to n, which is
   loaded and decoded (ZarnDecodeFrame then has nothing to do) and counts as wholly
   changed for the next ZarnCopyToSurface and ZarnGetChangedRects. The sound starts
   afresh with frame n's and the clock restarts: frame n + 1 is due one frame period
   after the seek. ZARN_OK, ZARN_ERROR_INVALID_ARGUMENT for a null movie, or
   ZARN_ERROR_READ when the movie's data could not be read (the reader has ended). */
ZarnResult ZarnSeekToFrame(ZarnMovie* movie, uint32_t n);
/* The same for the frame shown at `milliseconds` of the movie's own time (at its own
   rate, whatever the playback rate; frame 1 starts at 0). */
ZarnResult ZarnSeekToTime(ZarnMovie* movie, uint64_t milliseconds);

/* 1 when the loaded frame's packet is whole: every track's part and the picture data
   lie inside it. A damaged packet decodes as the previous picture, with no sound. */
int ZarnFramePacketIsWhole(const ZarnMovie* movie);

/* ---- A track's sound, decoded by the program ------------------------------------ */

/* For a program that takes a track's sound itself rather than through a sound driver
   (a mixer of its own, a file): a decoder for one track, fed the loaded frame's part of
   that track after each ZarnGoToFrame or ZarnNextFrame. */
typedef struct ZarnTrackDecoder ZarnTrackDecoder;

/* A decoder for track `index` of the movie; null when the track does not exist or its
   format cannot be decoded (ZarnGetLastErrorText tells why). */
ZarnTrackDecoder* ZarnOpenTrackDecoder(const ZarnMovie* movie, uint32_t index);
/* Takes 16-bit PCM (interleaved when stereo, the host's byte order); answers 0 to stop. */
typedef int (*ZarnPcmSink)(void* context, const int16_t* samples, uint32_t bytes);
/* Decodes the loaded frame's part of the track, in order, into sink: exactly the PCM
   bytes the part declares. Answers 1 when the part decoded whole; 0 when it is damaged:
   its blocks ran out first (what they held is handed over, then silence up to the
   declared count) or the part cannot be read at all (nothing is handed over); -1 when
   the sink stopped. */
int ZarnDecodeTrackPart(ZarnTrackDecoder* decoder, const ZarnMovie* movie, ZarnPcmSink sink, void* context);
void ZarnCloseTrackDecoder(ZarnTrackDecoder* decoder);

/* ---- The decoded picture -------------------------------------------------------- */

/* The newest decoded picture, planes as 8-bit samples: luma at the coded size, the two
   chroma planes at half the size rounded up, alpha at the coded size. Valid until the
   next decode. */
typedef struct ZarnPicture {
  const uint8_t* luma;
  const uint8_t* cb;      /* null for gray-scale movies */
  const uint8_t* cr;      /* null for gray-scale movies */
  const uint8_t* alpha;   /* null without alpha */
  uint32_t lumaPitch;     /* bytes from a row to the next, luma and alpha */
  uint32_t chromaPitch;
  uint32_t width, height;             /* the coded size */
  uint32_t chromaWidth, chromaHeight;
  uint32_t frame;         /* 1-based number of the frame it shows (0 before the first) */
  /* One byte per 16 x 16 cell of luma, nonzero where the last decode changed it. */
  const uint8_t* changedCells;
  uint32_t changedStride;  /* cells per row */
  uint32_t changedRows;
} ZarnPicture;

/* Fills picture; 0 for a null movie or picture. */
int ZarnGetPicture(const ZarnMovie* movie, ZarnPicture* picture);

/* ---- Conversion into pixels ----------------------------------------------------- */

/* Pixel formats: the low four bits of the conversion flags. Byte order in memory. */
#define ZARN_BGR24 1u
#define ZARN_RGB24 2u
#define ZARN_BGRX32 3u
#define ZARN_RGBX32 4u
#define ZARN_BGRA32 5u      /* alpha from the movie's alpha planes */
#define ZARN_RGBA32 6u
#define ZARN_ARGB4444 7u    /* 16-bit little-endian words */
#define ZARN_ARGB1555 8u
#define ZARN_RGB555 9u
#define ZARN_RGB565 10u
#define ZARN_RGB556 11u
#define ZARN_RGB466 12u
#define ZARN_YUY2 13u
#define ZARN_UYVY 14u
#define ZARN_YV12 15u       /* Y plane, then V, then U, each at the destination pitch */

/* Further conversion flags. */
#define ZARN_COPY_WHOLE_FRAME 0x80000000u  /* convert every cell, not only the changed ones */

/* Converts the movie's newest picture into `destination` (the pixel format in the low
   bits of flags), its top-left corner at column x, row y. pitch is the signed distance
   from one row to the next one down; for a negative pitch (a bottom-up image)
   destination is the buffer's lowest address and destinationRows its height. The
   movie's scaling mode applies: the destination must hold ZarnMovieInfo.width x height
   pixels from (x, y). Only the changed cells are converted unless
   ZARN_COPY_WHOLE_FRAME is set; a late picture (sound playing, beyond the movie's skip
   tolerance) is not converted, at most three times in a row, unless ZARN_NEVER_SKIP.
   Answers 1 when the picture was late, else 0. */
int ZarnCopyToSurface(ZarnMovie* movie, void* destination, ptrdiff_t pitch, uint32_t destinationRows,
                      uint32_t x, uint32_t y, uint32_t flags);

/* One rectangle of a picture, in pixels of ZarnMovieInfo.width x height. */
typedef struct ZarnRect {
  uint32_t x, y, width, height;
} ZarnRect;

#define ZARN_MAX_CHANGED_RECTS 8

/* The rectangles of the newest picture that changed (at most ZARN_MAX_CHANGED_RECTS,
   into rects), and their number: what a program needs to present. displayFlags: 0, or
   ZARN_PRESENT_STRETCHES when the picture is shown stretched (one bounding rectangle
   then). 0 rectangles after a skipped conversion. */
#define ZARN_PRESENT_STRETCHES 0x8000000u
uint32_t ZarnGetChangedRects(ZarnMovie* movie, uint32_t displayFlags, ZarnRect* rects);

/* ---- Statistics ----------------------------------------------------------------- */

/* The whole run so far. Times in milliseconds. */
typedef struct ZarnPlaybackSummary {
  uint32_t width, height;
  uint32_t totalTime;            /* since the first decode */
  uint32_t movieRateNumerator, movieRateDenominator;
  uint32_t playRateNumerator, playRateDenominator;  /* 0/0 = as fast as possible */
  uint32_t openTime;
  uint32_t frameCount;
  uint32_t framesPlayed;
  uint32_t skippedFrames;        /* always 0: only conversions are skipped */
  uint32_t skippedCopies;
  uint32_t soundSkips;           /* sound underruns recovered */
  uint32_t blitTime;             /* from the end of a decode to the next frame: presenting */
  uint32_t readTime;
  uint32_t videoTime;
  uint32_t audioTime;
  uint32_t idleReadTime;         /* background reading while the player was idle */
  uint32_t backgroundReadTime;   /* background reading while it was busy */
  uint32_t deviceSpeed;          /* bytes per second */
  uint32_t slowestTime, secondSlowestTime;
  uint32_t slowestFrame, secondSlowestFrame;
  uint32_t averageDataRate;      /* bytes per second */
  uint32_t averageFrameSize;
  uint32_t memoryUsed;
  uint32_t inputMemory;          /* the read-ahead ring's size */
  uint32_t highestInputMemory;
  uint32_t peakRate;             /* bytes in the busiest second */
  uint32_t peakFrame;            /* 1-based frame where that second starts */
} ZarnPlaybackSummary;

/* Figures over the last frames. Times are milliseconds over the window. */
typedef struct ZarnRealtimeStats {
  uint32_t frame;
  uint32_t playRateNumerator, playRateDenominator;
  uint32_t window;               /* frames measured */
  uint32_t elapsed;              /* at least 1 */
  uint32_t videoTime;
  uint32_t audioTime;
  uint32_t readTime;
  uint32_t idleReadTime;
  uint32_t backgroundReadTime;
  uint32_t blitTime;
  uint32_t fillTarget;           /* the read-ahead ring now */
  uint32_t buffered;
  uint32_t dataRate;             /* bytes per second over the window */
} ZarnRealtimeStats;

/* Fills summary; 0 for a null movie or summary. */
int ZarnGetSummary(ZarnMovie* movie, ZarnPlaybackSummary* summary);
/* Fills stats over the last `window` frames (0 = one second of frames). */
int ZarnGetRealtimeStats(ZarnMovie* movie, ZarnRealtimeStats* stats, uint32_t window);

/* ---- Sound ---------------------------------------------------------------------- */

/* A sound output: the table a sound driver fills in for each movie that plays a track.
   The library offers data through Ready / GetWriteRegion / Commit and never starts the
   device itself: the driver starts playing once it holds enough, and reports running
   dry by setting underrunFlag. */
typedef struct ZarnSoundOutput ZarnSoundOutput;
struct ZarnSoundOutput {
  uint32_t (*Ready)(ZarnSoundOutput* sound);
  uint32_t (*GetWriteRegion)(ZarnSoundOutput* sound, void** region, uint32_t* bytes);
  uint32_t (*Commit)(ZarnSoundOutput* sound, uint32_t bytes);
  void (*SetVolume)(ZarnSoundOutput* sound, uint32_t volume);
  void (*SetPan)(ZarnSoundOutput* sound, uint32_t pan);   /* 0 left, 32768 centre, 65536 right */
  uint32_t (*Pause)(ZarnSoundOutput* sound, uint32_t pause);
  uint32_t (*Enable)(ZarnSoundOutput* sound, uint32_t on);
  void (*Close)(ZarnSoundOutput* sound);
  void (*Refresh)(ZarnSoundOutput* sound, uint32_t unused);  /* may be null */
  uint32_t coreChunkBytes;   /* 16-bit PCM bytes to hold before asking for a region */
  uint32_t underrunFlag;     /* set to 1 by the driver when playback ran dry */
  uint32_t enabled;          /* 1 while on */
  uint32_t soundLatency;     /* milliseconds the device adds */
  uint32_t speedFactor;      /* 16.16 speed of the playback clock; 0 = 1.0 */
  uint64_t driverState[32];  /* the driver's own (256 bytes) */
};

/* A driver's open: clears the whole record, fills it in and answers nonzero. rate in
   Hz, bits 8 or 16, channels 1 or 2. */
typedef uint32_t (*ZarnOpenSoundOutput)(ZarnSoundOutput* sound, uint32_t rate, uint32_t bits, uint32_t channels,
                                        uint32_t movieFlags, const ZarnMovie* movie);
/* Prepares a driver and answers its open function, or null when it cannot work. */
typedef ZarnOpenSoundOutput (*ZarnSoundDriverInstaller)(void* argument);

/* Installs the driver for the movies opened afterwards; nonzero when a driver is
   installed afterwards. A different driver can replace the installed one only until the
   first sound output is opened. Without a driver movies play silently. */
int ZarnInstallSoundDriver(ZarnSoundDriverInstaller installer, void* argument);

#ifdef __cplusplus
}
#endif

#endif
