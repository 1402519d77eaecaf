// The decoding worker of <zarn-player>: holds the movie in the module (zarn.js), steps
// through its frames ahead of the page and sends each picture (its planes, or RGBA for
// a 2D canvas) to the page and the sound straight to the sound worklet, so that
// decoding never runs on the page's own thread.
//
// From the page:  open {bytes, rgba, checksums, trackId}, sound {port} (the worklet's end of a
//                 channel, or null), start, seek {frame, generation}, release {buffer},
//                 track {index}, close.
// To the page:    opened {info, tracks, keyFrames, bytes}, failed {text}, track {info},
//                 picture {generation, frame, crc, damaged, buffer, rects, pcmCrc, pcmTotal},
//                 end {generation, pcmCrc, pcmTotal}, cut {generation, frame}.
// To the worklet: pcm {generation, buffer, bytes}, end {generation}; it sends back
//                 free {buffer}.
'use strict';

importScripts('zarn.js', 'zarn-records.js');

const R = ZarnRecords;
// Pictures in flight between this worker and the page: the page holds at most this many
// decoded ahead of the one it shows.
const kPictureBuffers = 6;

let zarn = null;          // the module
const loading = ZarnModule().then((module) => { zarn = module; });
let movie = 0;            // ZarnWebMovie*
let info = null;
let frameRecord = 0;      // ZarnWebFrame*
let wantRgba = false;
let pictureBytes = 0;
let freePictures = [];    // ArrayBuffers of pictureBytes
let picturesOut = 0;
let freeSound = [];       // ArrayBuffers for the worklet
let soundPort = null;
let generation = 0;
let started = false;
let finished = false;     // every frame of this generation was handed out
let pumping = false;

function post(message, transfer) { self.postMessage(message, transfer || []); }

function closeMovie() {
  if (movie) zarn._ZarnWebClose(movie);
  movie = 0;
  info = null;
  freePictures = [];
  picturesOut = 0;
  started = false;
  finished = false;
}

function describe() {
  info = R.read(zarn, zarn._ZarnWebGetInfo(movie), R.INFO);
  const tracks = [];
  for (let i = 0; i < info.trackCount; ++i) tracks.push(R.read(zarn, zarn._ZarnWebTrack(movie, i), R.TRACK));
  const keyFrames = [];
  for (let n = 1; n <= info.frameCount; ++n) if (zarn._ZarnWebIsKeyFrame(movie, n)) keyFrames.push(n);
  return { tracks, keyFrames };
}

async function open(message) {
  await loading;
  closeMovie();
  const bytes = new Uint8Array(message.bytes);
  movie = zarn._ZarnWebCreate(bytes.length);
  if (!movie) {
    post({ type: 'failed', text: 'Out of memory.' });
    return;
  }
  zarn.HEAPU8.set(bytes, zarn._ZarnWebImage(movie));
  wantRgba = !!message.rgba;
  const trackId = message.trackId == null ? R.FIRST_TRACK : message.trackId >>> 0;
  const flags = (wantRgba ? R.WANT_RGBA : 0) | (message.checksums ? R.WANT_CHECKSUMS : 0);
  if (!zarn._ZarnWebOpen(movie, flags, trackId, 0)) {
    const text = zarn.UTF8ToString(zarn._ZarnWebErrorText(movie));
    zarn._ZarnWebClose(movie);
    movie = 0;
    post({ type: 'failed', text });
    return;
  }
  frameRecord = zarn._ZarnWebGetFrame(movie);
  const { tracks, keyFrames } = describe();
  pictureBytes = wantRgba ? info.width * info.height * 4
    : info.lumaPitch * info.codedHeight * (info.hasAlpha ? 2 : 1) +
      (info.grayscale ? 0 : 2 * info.chromaPitch * info.chromaHeight);
  for (let i = 0; i < kPictureBuffers; ++i) freePictures.push(new ArrayBuffer(pictureBytes));
  generation = 0;
  post({ type: 'opened', info, tracks, keyFrames, bytes: bytes.length });
}

// The step's planes (pitch-wide rows, as the page's textures take them) or pixels.
function fillPicture(buffer, f) {
  const out = new Uint8Array(buffer);
  const heap = zarn.HEAPU8;
  if (wantRgba) {
    const p = R.pixels(zarn, zarn._ZarnWebConvert(movie, 0));
    out.set(heap.subarray(p.rgba, p.rgba + pictureBytes));
    return p.rects;
  }
  let at = 0;
  const copy = (address, bytes) => {
    out.set(heap.subarray(address, address + bytes), at);
    at += bytes;
  };
  copy(f.luma, info.lumaPitch * info.codedHeight);
  if (!info.grayscale) {
    copy(f.cb, info.chromaPitch * info.chromaHeight);
    copy(f.cr, info.chromaPitch * info.chromaHeight);
  }
  if (info.hasAlpha) copy(f.alpha, info.lumaPitch * info.codedHeight);
  return null;
}

function sendSound(f) {
  if (!soundPort || f.pcmBytes === 0) return;
  let buffer = freeSound.pop();
  if (!buffer || buffer.byteLength < f.pcmBytes) buffer = new ArrayBuffer(Math.max(f.pcmBytes, 16384));
  new Uint8Array(buffer).set(zarn.HEAPU8.subarray(f.pcm, f.pcm + f.pcmBytes));
  soundPort.postMessage({ type: 'pcm', generation, buffer, bytes: f.pcmBytes }, [buffer]);
}

// Decodes ahead while there is room: each step's sound goes to the worklet, each
// picture to the page. Runs a few frames at a time, so that messages are seen between.
function pump() {
  if (pumping || !movie || !started || finished) return;
  pumping = true;
  try {
    while (freePictures.length > 0 && !finished) {
      const result = zarn._ZarnWebStep(movie);
      const f = R.read(zarn, frameRecord, R.FRAME);
      sendSound(f);
      if (result === R.STEP.PICTURE) {
        const buffer = freePictures.pop();
        const rects = fillPicture(buffer, f);
        ++picturesOut;
        post({ type: 'picture', generation, frame: f.frame, crc: f.lumaCrc, damaged: f.damaged, buffer, rects,
               pcmCrc: f.pcmCrc, pcmTotal: f.pcmTotal }, [buffer]);
      } else if (result === R.STEP.END || result === R.STEP.CUT) {
        finished = true;
        if (soundPort) soundPort.postMessage({ type: 'end', generation });
        if (result === R.STEP.CUT) post({ type: 'cut', generation, frame: f.frame });
        post({ type: 'end', generation, pcmCrc: f.pcmCrc, pcmTotal: f.pcmTotal });
      }
    }
  } finally {
    pumping = false;
  }
}

function seek(frame, newGeneration) {
  if (!movie) return;
  generation = newGeneration;
  zarn._ZarnWebSeek(movie, frame >>> 0);
  finished = false;
  pump();
}

async function handle(m) {
  switch (m.type) {
    case 'open':
      await open(m);
      break;
    case 'sound':
      soundPort = m.port;
      freeSound = [];
      if (soundPort) {
        soundPort.onmessage = (e) => {
          if (e.data.type === 'free') freeSound.push(e.data.buffer);
        };
      }
      break;
    case 'start':
      started = true;
      pump();
      break;
    case 'seek':
      seek(m.frame, m.generation);
      break;
    case 'track':
      if (movie) {
        zarn._ZarnWebSetTrack(movie, m.index);
        info = R.read(zarn, zarn._ZarnWebGetInfo(movie), R.INFO);
        post({ type: 'track', info });
      }
      break;
    case 'release':
      if (m.buffer && m.buffer.byteLength === pictureBytes) {
        freePictures.push(m.buffer);
        --picturesOut;
      }
      pump();
      break;
    case 'close':
      closeMovie();
      break;
    default:
      break;
  }
}

// One message after the other: an open that waits for the module holds back the
// messages after it.
let queue = Promise.resolve();
self.onmessage = (event) => {
  queue = queue.then(() => handle(event.data)).catch((error) => post({ type: 'failed', text: String(error) }));
};
