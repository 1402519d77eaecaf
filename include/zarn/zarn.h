/*
 * Zarn: open, play and convert ZRN movies from a program or a game.
 *
 * A ZRN movie is a container of frames; each frame holds the compressed sound of
 * every audio track and then a compressed picture. This header is the whole public
 * face of the library; it is plain C and works from C++ as well. docs/embedding.md
 * walks through it; examples/sdl_embed.c is a whole program built on it.
 *
 * A program plays a movie like this:
 *
 *     ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
 *     ZarnMovie* movie = NULL;
 *     ZarnResult r = ZarnOpenMovie("intro.zrn", &settings, &movie);
 *     if (r < 0) { report(ZarnGetLastErrorText()); return; }
 *     ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
 *     ZarnGetMovieInfo(movie, &info);
 *     do {
 *       while (ZarnShouldWait(movie)) sleep_a_little();
 *       if (ZarnDecodeFrame(movie) < 0) break;          // the data ended early
 *       ZarnCopyToSurface(movie, pixels, pitch, info.height, 0, 0, ZARN_BGRX32);
 *       show(pixels, ZarnGetChangedRects(movie, 0, rects), rects);
 *     } while (ZarnNextFrame(movie) == ZARN_OK);        // ZARN_END_OF_MOVIE after the last
 *     ZarnCloseMovie(movie);
 *
 * Results. Every call that can fail answers a ZarnResult: ZARN_OK or another value of
 * 0 or more that the call describes when it did its work, a negative ZARN_ERROR_* when
 * it did not; the calling thread's last error text (ZarnGetLastErrorText) then tells
 * why in words. Calls that open something hand it out through their last argument,
 * null on failure. Calls that answer a question (ZarnShouldWait,
 * ZarnFramePacketIsWhole) answer 1 or 0; calls that cannot fail answer nothing. Every
 * call that takes a movie accepts null: it answers ZARN_ERROR_INVALID_ARGUMENT (0 for
 * the questions and counts) and does nothing.
 *
 * Records. Every record handed across (settings, descriptions, statistics, the
 * allocator, the reader, the sound output) starts with `size`, the bytes of the record
 * as the program knows it: set it with ZARN_INIT(Type) or a ZarnDefault... call, which
 * also sets every other field to 0, and 0 is always the default. New fields are only
 * ever added at the end, so a program built with an older header keeps working with a
 * newer library: the library reads and fills no more than `size` bytes, and takes the
 * fields the program does not know as 0. A record smaller than the first version of
 * its type is refused with ZARN_ERROR_INVALID_ARGUMENT. ZarnRect alone has no size: its
 * four fields are fixed for good.
 *
 * Threads. The library's state is per movie; nothing a movie holds is shared with
 * another movie except the installed sound driver and the library's two background
 * threads (which read ahead and feed the sound of every movie). So:
 * - Different movies are independent: each may be opened, played, sought, converted and
 *   closed on its own thread, at the same time as the others.
 * - One movie is used by one thread at a time. The calls on a movie (and on its track
 *   decoders) may move from thread to thread when the program orders them itself (a
 *   loader thread opens, the game's thread plays), never two at once. The one
 *   exception: ZarnReadSound may run on the mixer's thread while another thread plays
 *   the same movie. The queries (ZarnGetMovieInfo, ZarnGetSummary, ...) are calls on
 *   the movie like any other.
 * - Opening, ZarnInstallSoundDriver, ZarnResultText, ZarnVersion and
 *   ZarnVersionNumber may be called on any thread at any time.
 * - The last error text is the calling thread's own.
 * - Without ZARN_NO_THREADS the library's reading thread calls a movie's ZarnReader
 *   functions and its sound thread a sound output's Ready, GetWriteRegion and Commit;
 *   each always with the movie's lock held, never at the same time as the thread that
 *   plays the movie calls them.
 *
 * Memory. A movie takes all of its memory when it opens, through the allocator of its
 * settings when there is one; nothing is allocated per frame (the conversion's two
 * scratch lines grow once, for the widest picture doubled in height).
 *
 * Binary compatibility. The library is libzarn.so.1 (zarn.dll on Windows). Within
 * major version 1 every function stays and every record keeps its fields; a new minor
 * version may add functions, flags, result codes and fields at the end of records.
 * Programs that need a newer library than the one they find compare
 * ZarnVersionNumber() with ZARN_VERSION_NUMBER.
 */
#ifndef ZARN_ZARN_H
#define ZARN_ZARN_H

#include <stddef.h>
#include <stdint.h>

/* ZARN_API marks the library's functions. A program that links the static library on
   Windows defines ZARN_STATIC (the CMake target Zarn::zarn_static and zarn-static.pc do). */
#if defined(_WIN32) && !defined(ZARN_STATIC)
#if defined(ZARN_BUILDING_LIBRARY)
#define ZARN_API __declspec(dllexport)
#else
#define ZARN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define ZARN_API __attribute__((visibility("default")))
#else
#define ZARN_API
#endif

/* A record with its size set and every other field 0 (the defaults), for C and C++:
       ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);                              */
#ifdef __cplusplus
template <typename Record>
inline Record ZarnInitRecord() {
  Record record = Record();
  record.size = static_cast<uint32_t>(sizeof(Record));
  return record;
}
#define ZARN_INIT(type) ZarnInitRecord<type>()
#else
#define ZARN_INIT(type) {.size = (uint32_t)sizeof(type)}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version and results -------------------------------------------------------- */

#define ZARN_VERSION_MAJOR 1
#define ZARN_VERSION_MINOR 0
#define ZARN_VERSION_PATCH 0
/* A version as one number that compares as versions do. */
#define ZARN_MAKE_VERSION(major, minor, patch) (((uint32_t)(major) << 16) | ((uint32_t)(minor) << 8) | (uint32_t)(patch))
#define ZARN_VERSION_NUMBER ZARN_MAKE_VERSION(ZARN_VERSION_MAJOR, ZARN_VERSION_MINOR, ZARN_VERSION_PATCH)

/* The library's version as "major.minor.patch", and as ZARN_MAKE_VERSION makes it. */
ZARN_API const char* ZarnVersion(void);
ZARN_API uint32_t ZarnVersionNumber(void);

typedef int32_t ZarnResult;
#define ZARN_OK 0
#define ZARN_END_OF_MOVIE 1              /* ZarnNextFrame at the last frame */
#define ZARN_LATE 2                      /* ZarnCopyToSurface: converted, but late */
#define ZARN_SKIPPED 3                   /* ZarnCopyToSurface: late, and not converted */
#define ZARN_STOPPED 4                   /* ZarnDecodeTrackPart: the sink asked to stop */
#define ZARN_ERROR_INVALID_ARGUMENT (-1) /* a null movie or record, a value out of range */
#define ZARN_ERROR_OPEN_FILE (-2)        /* the file cannot be opened */
#define ZARN_ERROR_NOT_A_MOVIE (-3)      /* no movie starts there */
#define ZARN_ERROR_NO_FRAMES (-4)        /* the movie has no frames yet */
#define ZARN_ERROR_DAMAGED (-5)          /* the movie's tables or a frame are damaged */
#define ZARN_ERROR_OUT_OF_MEMORY (-6)
#define ZARN_ERROR_READ (-7)             /* the movie's data could not be read (to its end) */
#define ZARN_ERROR_NO_SUCH_TRACK (-8)
#define ZARN_ERROR_UNSUPPORTED (-9)      /* a track the decoder cannot play */
#define ZARN_ERROR_REFUSED (-10)         /* not possible now (see the call) */
#define ZARN_ERROR_NO_SOUND (-11)        /* the movie plays no sound (or not this way) */
#define ZARN_ERROR_TOO_LARGE (-12)       /* the picture is larger than the open's maxPicturePixels */

/* What a result means, in a few words ("Unknown result." for a value the library does
   not know). */
ZARN_API const char* ZarnResultText(ZarnResult result);
/* Why the calling thread's last failing call failed ("" when none failed yet). Valid
   until the thread's next call into the library. */
ZARN_API const char* ZarnGetLastErrorText(void);


/* ---- Memory --------------------------------------------------------------------- */

/* An allocator for everything the library takes for a movie (the movie, its pictures,
   rings, decoders and conversion state, its track decoders). allocate answers `bytes`
   bytes at any alignment, or null; release gives back a block allocate answered. Both
   may be called on any thread that uses the movie, and on the library's background
   threads never. The record is copied at the open: it need not outlive the call. */
typedef struct ZarnAllocator {
  uint32_t size;
  void* (*allocate)(void* context, size_t bytes);
  void (*release)(void* context, void* block);
  void* context;
} ZarnAllocator;

/* ---- Opening -------------------------------------------------------------------- */

/* An open movie. Opaque: use the calls below. */
typedef struct ZarnMovie ZarnMovie;

/* Open flags: the bits of ZarnOpenSettings.flags. Other bits are refused. */
#define ZARN_AS_FAST_AS_POSSIBLE 0x1u /* play every frame as soon as it is asked for */
#define ZARN_CHOOSE_TRACK 0x2u        /* play the track with the id ZarnOpenSettings.trackId */
#define ZARN_NO_SOUND 0x4u            /* play no track at all */
#define ZARN_PULL_SOUND 0x8u          /* the program takes the sound with ZarnReadSound */
#define ZARN_PRELOAD 0x2000u          /* read the whole movie into memory at open */
#define ZARN_GRAYSCALE 0x20000u       /* decode and convert luma only, as gray */
#define ZARN_NEVER_SKIP 0x80000u      /* convert late pictures too (lateness still reported) */
#define ZARN_HAS_ALPHA 0x100000u      /* decode the alpha planes of movies that have them */
#define ZARN_NO_PREFILL 0x200000u     /* do not fill the read-ahead ring before the first frame */
#define ZARN_NO_THREADS 0x8000000u    /* no background reading or sound threads for this movie */
#define ZARN_SALVAGE 0x10u            /* a file cut short plays up to its last whole frame */

/* The scaling modes of ZarnOpenSettings.scalingMode (and of a movie's header). */
#define ZARN_SCALE_MOVIE 0u                /* the movie's own mode */
#define ZARN_SCALE_DOUBLE_HEIGHT 1u
#define ZARN_SCALE_DOUBLE_HEIGHT_SKIP 2u   /* doubled height, every other row left untouched */
#define ZARN_SCALE_DOUBLE_WIDTH 3u
#define ZARN_SCALE_DOUBLE 4u
#define ZARN_SCALE_DOUBLE_SKIP 5u          /* doubled in both, every other row left untouched */
#define ZARN_SCALE_ALTERNATE_LINES 6u      /* normal size, every other row left untouched */
#define ZARN_SCALE_NONE 7u

/* The movie's clock for ZarnOpenSettings.clock: milliseconds that never go backwards,
   from any starting point. Called on the thread that plays the movie. */
typedef uint32_t (*ZarnClock)(void* context);

/* How to open a movie; all 0 plays it as it is, with the library's defaults. */
typedef struct ZarnOpenSettings {
  uint32_t size;
  uint32_t flags;        /* ZARN_PRELOAD, ZARN_GRAYSCALE, ... */
  uint32_t scalingMode;  /* ZARN_SCALE_* */
  /* Play at this rate instead of the movie's own, as frames per second
     numerator / denominator; 0 / 0 plays at the movie's rate. Sound follows in pitch. */
  uint32_t frameRateNumerator;
  uint32_t frameRateDenominator;
  uint32_t trackId;            /* with ZARN_CHOOSE_TRACK; otherwise the first track plays */
  uint32_t readBufferSize;     /* bytes of the read-ahead ring; 0: the library's choice */
  uint32_t simulatedReadSpeed; /* imitate a device of so many bytes per second; 0: off */
  const ZarnAllocator* allocator;  /* null: the library's own */
  /* The clock that times the frames; null: the library's. With ZARN_PULL_SOUND and no
     clock of the program's, the movie's clock follows the sound the program took. */
  ZarnClock clock;
  void* clockContext;
  /* The largest picture, width x height in pixels, that the open takes memory for; a
     movie whose header declares more is refused with ZARN_ERROR_TOO_LARGE. 0: the
     library's limit, 16777216 (4096 x 4096). Sides are at most 16384 in any case. */
  uint32_t maxPicturePixels;
} ZarnOpenSettings;

/* Sets settings to the defaults (size and all 0), as ZARN_INIT does. */
static inline void ZarnDefaultOpenSettings(ZarnOpenSettings* settings) {
  const ZarnOpenSettings defaults = ZARN_INIT(ZarnOpenSettings);
  *settings = defaults;
}

/* The movie's bytes through the program's own functions (an archive, a pack, a
   stream). read answers the bytes it put into buffer (fewer only at the movie's end)
   or -1 on failure; seek moves to `offset` bytes from the movie's first byte and
   answers 0, or nonzero on failure; getSize answers the movie's size in bytes, or -1
   when unknown; close (may be null) is called once, when the movie closes or its open
   fails. The library's read-ahead ring works over them: without ZARN_NO_THREADS the
   library's reading thread calls read and seek too, never at the same time as the
   playing thread. The record is copied at the open. */
typedef struct ZarnReader {
  uint32_t size;
  int64_t (*read)(void* context, void* buffer, uint32_t bytes);
  int (*seek)(void* context, uint64_t offset);
  int64_t (*getSize)(void* context);
  void (*close)(void* context);
  void* context;
} ZarnReader;

/* Opens the movie file `name` (UTF-8). settings may be null (the defaults). */
ZARN_API ZarnResult ZarnOpenMovie(const char* name, const ZarnOpenSettings* settings, ZarnMovie** movie);
/* Opens the movie stored `offset` bytes into the file `name` (attached to another file). */
ZARN_API ZarnResult ZarnOpenMovieAt(const char* name, uint64_t offset, const ZarnOpenSettings* settings,
                                    ZarnMovie** movie);
/* Opens a whole movie file held in memory: `size` bytes at `image`, read in place; the
   image must stay valid and unchanged until the movie is closed. */
ZARN_API ZarnResult ZarnOpenMovieFromMemory(const void* image, size_t size, const ZarnOpenSettings* settings,
                                            ZarnMovie** movie);
/* Opens a movie read through the program's reader. Its close is called once the
   library needs the reader no more: when the movie closes, at the open when the whole
   movie is read into memory then (ZARN_PRELOAD, or a movie that fits its read-ahead
   ring), or before this call answers when the open fails; not when the reader itself
   is refused (ZARN_ERROR_INVALID_ARGUMENT for a record without size, read or seek). */
ZARN_API ZarnResult ZarnOpenMovieWithReader(const ZarnReader* reader, const ZarnOpenSettings* settings,
                                            ZarnMovie** movie);
/* Closes a movie and gives back everything it took. */
ZARN_API void ZarnCloseMovie(ZarnMovie* movie);

/* ---- What a movie is ------------------------------------------------------------ */

typedef struct ZarnMovieInfo {
  uint32_t size;
  uint32_t width, height;              /* picture size after the scaling mode */
  uint32_t codedWidth, codedHeight;    /* picture size as stored */
  uint32_t scalingMode;                /* the mode in use, ZARN_SCALE_* (never MOVIE) */
  uint32_t frameCount;
  uint32_t currentFrame;               /* 1-based number of the frame loaded now */
  uint32_t rateNumerator;              /* the playback rate (0/0 = as fast as possible) */
  uint32_t rateDenominator;
  uint32_t movieRateNumerator;         /* the movie's own rate */
  uint32_t movieRateDenominator;
  uint32_t flags;                      /* the ZARN_* open flags in force (with the movie's) */
  uint32_t hasAlpha;                   /* 1 when alpha planes are decoded */
  uint32_t grayscale;                  /* 1 when only luma is decoded */
  uint32_t trackCount;
  int32_t soundTrack;                  /* index of the track that plays, -1 = none */
  uint32_t soundOn;                    /* 1 while its sound output runs */
  uint32_t paused;
  uint32_t memoryUsed;                 /* bytes the movie took */
  uint32_t duration;                   /* milliseconds of the movie at its own rate */
  uint32_t soundRate;                  /* the sound that plays: Hz (after the playback rate), */
  uint32_t soundChannels;              /* 1 or 2, */
  uint32_t soundBits;                  /* 8 or 16; all three 0 without sound */
  /* The frames the movie's header declares: more than frameCount for a file cut short
     that was opened with ZARN_SALVAGE (frameCount is then its whole frames). */
  uint32_t declaredFrames;
} ZarnMovieInfo;

ZARN_API ZarnResult ZarnGetMovieInfo(const ZarnMovie* movie, ZarnMovieInfo* info);

typedef struct ZarnTrackInfo {
  uint32_t size;
  uint32_t id;
  uint32_t sampleRate;    /* Hz, as stored */
  uint32_t channels;      /* 1 or 2 */
  uint32_t bits;          /* the output the track asks for: 8 or 16 */
  uint32_t playable;      /* 1 when the track is marked playable */
  uint32_t bufferSize;    /* the most PCM bytes one frame of the track holds */
} ZarnTrackInfo;

/* Describes track `index` (0 .. trackCount - 1); ZARN_ERROR_NO_SUCH_TRACK past them. */
ZARN_API ZarnResult ZarnGetTrackInfo(const ZarnMovie* movie, uint32_t index, ZarnTrackInfo* info);

/* ---- The frame loop ------------------------------------------------------------- */

/* 1 while the next frame is not due yet, 0 when it is to be decoded now. */
ZARN_API int ZarnShouldWait(ZarnMovie* movie);
/* Decodes the loaded frame (its sound, then its picture); nothing when it was decoded
   already. ZARN_ERROR_READ once the movie's data ended early: nothing more decodes. */
ZARN_API ZarnResult ZarnDecodeFrame(ZarnMovie* movie);
/* Steps to the next frame. At the last frame it stays and answers ZARN_END_OF_MOVIE;
   ZarnSeekToFrame(movie, 1) plays the movie again. */
ZARN_API ZarnResult ZarnNextFrame(ZarnMovie* movie);
/* Loads frame n (1-based; past the last = the last) without decoding the frames before
   it: only a key frame, or the frame after the one decoded, then shows its own picture.
   Frame 1 restarts the sound and the clock. ZarnSeekToFrame goes to any frame exactly. */
ZARN_API ZarnResult ZarnGoToFrame(ZarnMovie* movie, uint32_t n);
/* Puts the movie exactly on frame n (1-based; 0 is taken as 1, past the last = the
   last): the pictures from the key frame at or before n are decoded on to n, which is
   loaded and decoded (ZarnDecodeFrame then has nothing to do) and counts as wholly
   changed for the next ZarnCopyToSurface and ZarnGetChangedRects. The sound starts
   afresh with frame n's and the clock restarts: frame n + 1 is due one frame period
   after the seek. The picture is the one playing shows whenever each picture rests on
   the one before it, as in every movie our encoder writes. ZARN_ERROR_READ when the
   movie's data could not be read. */
ZARN_API ZarnResult ZarnSeekToFrame(ZarnMovie* movie, uint32_t n);
/* The same for the frame shown at `milliseconds` of the movie's own time (at its own
   rate, whatever the playback rate; frame 1 starts at 0). */
ZARN_API ZarnResult ZarnSeekToTime(ZarnMovie* movie, uint64_t milliseconds);
/* 1 pauses, 0 resumes (the clock starts afresh, with no catching up). */
ZARN_API ZarnResult ZarnSetPaused(ZarnMovie* movie, int pause);
/* 1 switches the sound on, 0 off. ZARN_ERROR_NO_SOUND for a movie that plays no track;
   ZARN_ERROR_REFUSED when the output would not come on (the movie then plays on by the
   clock). */
ZARN_API ZarnResult ZarnSetSoundOn(ZarnMovie* movie, int on);
/* Feeds the sound output from the movie's sound ring. The library's sound thread does
   this on its own; a ZARN_NO_THREADS program calls it from its loop. */
ZARN_API void ZarnPumpSound(ZarnMovie* movie);

/* 1 when the loaded frame's packet is whole: every track's part and the picture data
   lie inside it. A damaged packet decodes as the previous picture, with no sound. */
ZARN_API int ZarnFramePacketIsWhole(const ZarnMovie* movie);
/* 1 when the last decode drew the whole picture from well-formed picture data; 0 when
   the data was damaged (its streams ran out before the picture was drawn, or did not
   fit it): the picture then shows what could be drawn, as a player shows it. A movie
   opened without ZARN_NO_THREADS may decode large pictures on threads of its own,
   which see only a damaged packet. */
ZARN_API int ZarnFramePictureIsWhole(const ZarnMovie* movie);

/* ---- Sound for the program's own mixer ------------------------------------------ */

/* With ZARN_PULL_SOUND the movie plays its track into a queue of its own, with no sound
   driver involved, and the program's mixer takes it from there: ZarnReadSound fills
   `bytes` bytes at buffer with the movie's sound, 16-bit samples in the host's byte
   order (interleaved when stereo) at ZarnMovieInfo.soundRate and soundChannels, and
   silence where the movie has none ready (before it starts, while paused, after an
   underrun: the movie then re-primes as with a device). It answers the bytes of movie
   sound it gave (the rest of the buffer is silence; at most 2^31 - 1 bytes a call).
   Unless the settings name a clock,
   the movie's frames are timed by the sound taken: frame f is due when the sound of
   its time has been read. ZarnReadSound may run on the
   mixer's own thread while another thread plays the movie; it waits at most for that
   thread's copy into the queue, never for a decode. Two threads must not read the same
   movie's sound at once, and the movie must not be closed while it is read.
   soundOn and ZarnSetSoundOn work as with a device. ZARN_ERROR_NO_SOUND without
   ZARN_PULL_SOUND or when the movie plays no track (ZARN_NO_SOUND, no track, a track
   not marked playable). */
ZARN_API ZarnResult ZarnReadSound(ZarnMovie* movie, void* buffer, uint32_t bytes);

/* ---- A track's sound, decoded by the program ------------------------------------ */

/* For a program that takes a track's sound itself rather than as it plays (a file, a
   second language): a decoder for one track, fed the loaded frame's part of that track
   after each ZarnNextFrame, ZarnGoToFrame or ZarnSeekToFrame. It belongs to its movie's
   thread rules and is closed before the movie. */
typedef struct ZarnTrackDecoder ZarnTrackDecoder;

/* A decoder for track `index` of the movie. ZARN_ERROR_NO_SUCH_TRACK,
   ZARN_ERROR_UNSUPPORTED (a rate or channel count the decoder cannot play). */
ZARN_API ZarnResult ZarnOpenTrackDecoder(const ZarnMovie* movie, uint32_t index, ZarnTrackDecoder** decoder);
/* Takes 16-bit PCM (interleaved when stereo, the host's byte order); answers 0 to stop. */
typedef int (*ZarnPcmSink)(void* context, const int16_t* samples, uint32_t bytes);
/* Decodes the loaded frame's part of the track, in order, into sink: the PCM bytes the
   part declares. ZARN_OK when the part decoded whole; ZARN_ERROR_DAMAGED when it
   declares more than its track's buffer size holds (what fits that size is handed
   over), when its blocks ran out first (what they held is handed over, then silence,
   up to the declared count but never past the buffer size nor the frame's own
   time), or when it cannot be read at all (nothing is handed over); ZARN_STOPPED when
   the sink stopped. */
ZARN_API ZarnResult ZarnDecodeTrackPart(ZarnTrackDecoder* decoder, const ZarnMovie* movie, ZarnPcmSink sink,
                                        void* context);
ZARN_API void ZarnCloseTrackDecoder(ZarnTrackDecoder* decoder);

/* ---- The decoded picture -------------------------------------------------------- */

/* The newest decoded picture, planes as 8-bit samples: luma at the coded size, the two
   chroma planes at half the size rounded up, alpha at the coded size. Valid until the
   next decode or seek. */
typedef struct ZarnPicture {
  uint32_t size;
  const uint8_t* luma;
  const uint8_t* cb;      /* null for gray-scale movies */
  const uint8_t* cr;      /* null for gray-scale movies */
  const uint8_t* alpha;   /* null without alpha */
  uint32_t lumaPitch;     /* bytes from a row to the next, luma and alpha */
  uint32_t chromaPitch;
  uint32_t width, height; /* the coded size */
  uint32_t chromaWidth, chromaHeight;
  uint32_t frame;         /* 1-based number of the frame it shows (0 before the first) */
  /* One byte per 16 x 16 cell of luma, nonzero where the last decode changed it. */
  const uint8_t* changedCells;
  uint32_t changedStride;  /* cells per row */
  uint32_t changedRows;
} ZarnPicture;

ZARN_API ZarnResult ZarnGetPicture(const ZarnMovie* movie, ZarnPicture* picture);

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

/* Further conversion flags (ZARN_GRAYSCALE and ZARN_NEVER_SKIP apply here too). */
#define ZARN_COPY_WHOLE_FRAME 0x80000000u  /* convert every cell, not only the changed ones */

/* Converts the movie's newest picture into `destination` (the pixel format in the low
   bits of flags), its top-left corner at column x, row y. pitch is the signed distance
   in bytes from one row to the next one down; for a negative pitch (a bottom-up image)
   destination is the buffer's lowest address. destinationRows is the buffer's height
   in rows; the picture (ZarnMovieInfo.width x height from x, y) must lie inside the
   rows and inside |pitch| bytes of each, else ZARN_ERROR_INVALID_ARGUMENT and nothing
   is written. Only the changed cells are converted unless ZARN_COPY_WHOLE_FRAME is set;
   a late picture (sound playing, beyond the movie's skip tolerance) is not converted,
   at most three times in a row, unless ZARN_NEVER_SKIP. ZARN_OK, ZARN_LATE (converted
   late) or ZARN_SKIPPED (late, not converted). Each movie converts on its own context:
   conversions of different movies may run at the same time. */
ZARN_API ZarnResult ZarnCopyToSurface(ZarnMovie* movie, void* destination, ptrdiff_t pitch, uint32_t destinationRows,
                                      uint32_t x, uint32_t y, uint32_t flags);

/* One rectangle of a picture, in pixels of ZarnMovieInfo.width x height. */
typedef struct ZarnRect {
  uint32_t x, y, width, height;
} ZarnRect;

#define ZARN_MAX_CHANGED_RECTS 8

/* The rectangles of the newest picture that changed (at most ZARN_MAX_CHANGED_RECTS,
   into rects, which may be null), and their number: what a program needs to present.
   displayFlags: 0, or ZARN_PRESENT_STRETCHES when the picture is shown stretched (one
   bounding rectangle then). 0 rectangles after a skipped conversion. */
#define ZARN_PRESENT_STRETCHES 0x8000000u
ZARN_API uint32_t ZarnGetChangedRects(ZarnMovie* movie, uint32_t displayFlags, ZarnRect* rects);

/* ---- Statistics ----------------------------------------------------------------- */

/* The whole run so far. Times in milliseconds. */
typedef struct ZarnPlaybackSummary {
  uint32_t size;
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
  uint32_t size;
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

ZARN_API ZarnResult ZarnGetSummary(ZarnMovie* movie, ZarnPlaybackSummary* summary);
/* Figures over the last `window` frames (0 = one second of frames). */
ZARN_API ZarnResult ZarnGetRealtimeStats(ZarnMovie* movie, ZarnRealtimeStats* stats, uint32_t window);

/* ---- A sound driver of the program's own ---------------------------------------- */

/* A sound output: the table a sound driver fills in for each movie that plays a track
   (the library holds it; `size` is set by the library to the bytes it holds, and a
   driver touches nothing beyond it). The library offers data through Ready /
   GetWriteRegion / Commit and never starts the device itself: the driver starts
   playing once it holds enough, and reports running dry with ZarnRaiseUnderrun.
   Which thread calls what:
   - the open function, Pause, Enable, Close, SetVolume, SetPan and Refresh: the thread
     that opens, pauses, switches sound on or off and closes the movie;
   - Ready, GetWriteRegion and Commit: that thread, or the library's sound thread
     (unless ZARN_NO_THREADS), always with the movie's sound lock held, so never two at
     once for one output; Pause and Enable take the same lock;
   - the driver's own device thread (an audio callback) must not call into the table;
     ZarnRaiseUnderrun is the one call that is safe from there. */
typedef struct ZarnSoundOutput ZarnSoundOutput;
struct ZarnSoundOutput {
  uint32_t size;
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
  uint32_t underrunFlag;     /* set through ZarnRaiseUnderrun; read and cleared by the library */
  uint32_t enabled;          /* 1 while on */
  uint32_t soundLatency;     /* milliseconds the device adds */
  uint32_t speedFactor;      /* 16.16 speed of the playback clock; 0 = 1.0 */
  uint64_t driverState[32];  /* the driver's own (256 bytes) */
};

/* A driver's open: fills in the record's operations and fields (leaving `size`, which
   the library sets again) and answers nonzero. rate in Hz, bits 8 or 16, channels 1 or
   2; movieFlags are the open flags in force; totalAudioBytes is the movie's whole sound
   at that rate (0xFFFFFFFF when longer), for a driver that stops at its end. */
typedef uint32_t (*ZarnOpenSoundOutput)(ZarnSoundOutput* sound, uint32_t rate, uint32_t bits, uint32_t channels,
                                        uint32_t movieFlags, uint32_t totalAudioBytes);
/* Prepares a driver and answers its open function, or null when it cannot work. */
typedef ZarnOpenSoundOutput (*ZarnSoundDriverInstaller)(void* argument);

/* Installs the driver for the movies opened afterwards (all of them, on every thread);
   a different driver can replace the installed one only until the first sound output
   is opened (ZARN_ERROR_REFUSED afterwards); ZARN_ERROR_REFUSED also when the installer
   answers null. Without a driver movies play silently (or through ZARN_PULL_SOUND). */
ZARN_API ZarnResult ZarnInstallSoundDriver(ZarnSoundDriverInstaller installer, void* argument);

/* Tells the library that the output ran dry: safe from any thread, the device's own
   included. The movie re-primes its sound at its next ZarnNextFrame. */
ZARN_API void ZarnRaiseUnderrun(ZarnSoundOutput* sound);

#ifdef __cplusplus
}
#endif

#endif
