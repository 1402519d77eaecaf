// The decoding worker of <zarn-player>: holds the movie in the module (zarn.js), steps
// through its frames ahead of the clock, sends the sound straight to the sound worklet
// and plays the pictures (zarn-playback.js). Where the browser lets a page hand its
// canvas over (OffscreenCanvas), the worker draws on it itself, so that the page's
// thread has nothing to do for a picture; elsewhere each picture goes to the page when
// it is due, and the page draws it.
//
// From the page:  open {load, bytes, rgba, checksums, trackId, fast, canvas, kind} (canvas: the
//                 page's canvas handed over, or null), sound {port} (the worklet's end of
//                 a channel, or null), play {sound, latency}, pause, seek {frame},
//                 track {index}, read, release {buffer}, close.
// To the page:    opened {load, info, tracks, keyFrames, bytes}, failed {load, text, drawing}, track
//                 {info}, read {rgba}, notice {text}, draw {frame, buffer, rects} (when
//                 the page draws), and what zarn-playback.js sends.
// To the worklet: pcm {generation, buffer, bytes}, end {generation}, flush, play, pause;
//                 it sends back position reports, with the buffers it is done with.
'use strict';

importScripts('zarn.js', 'zarn-records.js', 'zarn-playback.js');

const R = ZarnRecords;
// Pictures decoded ahead of the one shown.
const kPictureBuffers = 6;

let zarn = null;          // the module
const loading = ZarnModule().then((module) => { zarn = module; });
let movie = 0;            // ZarnWebMovie*
let info = null;
let frameRecord = 0;      // ZarnWebFrame*
let wantRgba = false;
let pictureBytes = 0;
let freePictures = [];    // ArrayBuffers of pictureBytes
let freeSound = [];       // ArrayBuffers for the worklet
let soundPort = null;
let finished = false;     // every frame of this start was handed out
let pumping = false;
let fast = false;
let drawing = null;       // the canvas's drawing (zarn-picture.js) when the worker draws
let passedSinceDrawn = false;  // pictures passed over since the page last drew one
let load = 0;             // the page's number of the movie opened last

function post(message, transfer) { self.postMessage(message, transfer || []); }

// Each wake of the playback is followed by decoding ahead again, in the same task.
const timers = {
  now: () => performance.now(),
  setTimeout: (f, ms) => self.setTimeout(() => {
    f();
    pump();
  }, ms),
  clearTimeout: (id) => self.clearTimeout(id),
};

// What a picture's buffer holds: the planes, or RGBA with the rectangles that changed.
function freePicture(p) {
  if (p.buffer && p.buffer.byteLength === pictureBytes) freePictures.push(p.buffer);
  p.buffer = null;
}

const playback = new ZarnPlayback.Playback({
  decodeFrom(frame) {
    if (!movie) return;
    zarn._ZarnWebSeek(movie, frame >>> 0);
    finished = false;
    pump();
  },
  draw(p) {
    if (drawing) {
      drawing.draw(p);
      freePicture(p);
    } else {
      // Drawn by the page, whole when it missed pictures; it sends the buffer back.
      post({ type: 'draw', frame: p.frame, buffer: p.buffer, rects: passedSinceDrawn ? null : p.rects }, [p.buffer]);
      p.buffer = null;
      passedSinceDrawn = false;
    }
  },
  passedOver(p) {
    if (drawing) drawing.passedOver();
    else passedSinceDrawn = true;
    freePicture(p);
  },
  discard: freePicture,
  sound(command) {
    if (soundPort) soundPort.postMessage(command);
  },
  hasSound: () => !!soundPort,
  post: (message) => post(message),
}, timers);

// As fast as it decodes, one picture a task, so that each is committed and the
// messages are seen between.
const pumpChannel = new MessageChannel();
let pumpPosted = false;
pumpChannel.port1.onmessage = () => {
  pumpPosted = false;
  pump();
};
function pumpSoon() {
  if (pumping || pumpPosted || !movie || finished) return;
  pumpPosted = true;
  pumpChannel.port2.postMessage(0);
}

function closeMovie() {
  playback.close();
  if (drawing) drawing.destroy();
  drawing = null;
  if (movie) zarn._ZarnWebClose(movie);
  movie = 0;
  info = null;
  freePictures = [];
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
  load = message.load;
  const bytes = new Uint8Array(message.bytes);
  movie = zarn._ZarnWebCreate(bytes.length);
  if (!movie) {
    post({ type: 'failed', load, text: 'Out of memory.' });
    return;
  }
  zarn.HEAPU8.set(bytes, zarn._ZarnWebImage(movie));
  wantRgba = !!message.rgba;
  fast = !!message.fast;
  const trackId = message.trackId == null ? R.FIRST_TRACK : message.trackId >>> 0;
  const flags = (wantRgba ? R.WANT_RGBA : 0) | (message.checksums ? R.WANT_CHECKSUMS : 0);
  if (!zarn._ZarnWebOpen(movie, flags, trackId, 0)) {
    const text = zarn.UTF8ToString(zarn._ZarnWebErrorText(movie));
    zarn._ZarnWebClose(movie);
    movie = 0;
    post({ type: 'failed', load, text });
    return;
  }
  frameRecord = zarn._ZarnWebGetFrame(movie);
  const { tracks, keyFrames } = describe();
  if (message.canvas) {
    const { createPicture } = await import('./zarn-picture.js');
    try {
      drawing = createPicture(message.canvas, info, message.kind);
    } catch (error) {
      drawing = null;
    }
    if (!drawing) {
      closeMovie();
      post({ type: 'failed', load, text: 'This browser cannot draw the pictures.', drawing: true });
      return;
    }
  }
  pictureBytes = wantRgba ? info.width * info.height * 4
    : info.lumaPitch * info.codedHeight * (info.hasAlpha ? 2 : 1) +
      (info.grayscale ? 0 : 2 * info.chromaPitch * info.chromaHeight);
  for (let i = 0; i < kPictureBuffers; ++i) freePictures.push(new ArrayBuffer(pictureBytes));
  post({ type: 'opened', load, info, tracks, keyFrames, bytes: bytes.length });
  playback.begin(info, fast);
}

// The step's planes (pitch-wide rows, as the textures take them) or pixels.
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
  soundPort.postMessage({ type: 'pcm', generation: playback.generation, buffer, bytes: f.pcmBytes }, [buffer]);
}

// Decodes ahead, when the playback wants pictures, while there is room: each step's
// sound goes to the worklet, each picture to the playback. As fast as it decodes, one
// picture at a time.
function pump() {
  if (pumping || !movie || finished || !playback.wantsPictures(freePictures.length)) return;
  pumping = true;
  try {
    while (freePictures.length > 0 && !finished && !(fast && playback.waiting > 0)) {
      const result = zarn._ZarnWebStep(movie);
      const f = R.read(zarn, frameRecord, R.FRAME);
      sendSound(f);
      if (result === R.STEP.PICTURE) {
        const buffer = freePictures.pop();
        const rects = fillPicture(buffer, f);
        playback.arrived({ frame: f.frame, crc: f.lumaCrc, damaged: f.damaged, buffer, rects });
        if (fast) break;
      } else if (result === R.STEP.END || result === R.STEP.CUT) {
        finished = true;
        if (soundPort) soundPort.postMessage({ type: 'end', generation: playback.generation });
        if (result === R.STEP.CUT) {
          post({ type: 'notice', text: `The file ends inside frame ${f.frame + 1}: the movie stops there.` });
        }
        playback.decoderEnd({ crc: f.pcmCrc, bytes: f.pcmTotal });
      }
    }
  } finally {
    pumping = false;
  }
  if (fast) pumpSoon();
}

async function handle(m) {
  switch (m.type) {
    case 'open':
      await open(m);
      break;
    case 'sound':
      soundPort = m.port;
      freeSound = [];
      playback.soundChanged();
      if (soundPort) {
        soundPort.onmessage = (e) => {
          for (const buffer of e.data.freed) freeSound.push(buffer);
          playback.heard(e.data);
        };
      }
      break;
    case 'play':
      playback.play(m.sound, m.latency);
      break;
    case 'pause':
      playback.pause();
      break;
    case 'seek':
      playback.seek(m.frame);
      break;
    case 'track':
      if (movie) {
        zarn._ZarnWebSetTrack(movie, m.index);
        info = R.read(zarn, zarn._ZarnWebGetInfo(movie), R.INFO);
        playback.trackChanged(info);
        post({ type: 'track', info });
      }
      break;
    case 'read': {
      const rgba = drawing ? drawing.read() : null;
      post({ type: 'read', rgba }, rgba ? [rgba.buffer] : []);
      break;
    }
    case 'release':
      if (m.buffer && m.buffer.byteLength === pictureBytes) freePictures.push(m.buffer);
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
// Each is followed by decoding ahead, as far as there is room.
let queue = Promise.resolve();
self.onmessage = (event) => {
  queue = queue.then(() => handle(event.data)).then(pump)
    .catch((error) => post({ type: 'failed', load, text: String(error) }));
};
