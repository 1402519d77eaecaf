// <zarn-player src="movie.zrn">: a ZRN movie in a web page, with its sound.
//
// The movie is decoded in a worker (zarn-decoder.js, over the library built for
// WebAssembly); its sound plays through an AudioWorklet (zarn-sound.js), whose position
// is the clock the pictures follow; the pictures are drawn with WebGL or on a 2D canvas
// (zarn-picture.js). Keys, once the player has the focus: Space pauses and plays on,
// Enter shows the next frame while paused, Left and Right go to the key frame before
// the one shown and to the next one, f is full screen, m mutes.
//
// Attributes: src, autoplay, loop, muted, track (the id of the sound track to play),
// renderer ("webgl" or "2d"; by default WebGL where a graphics processor draws it, the
// 2D canvas where WebGL would be drawn in software), fast (as fast as it decodes,
// without sound), checksums (the frame events' CRC-32 of each picture's luma, and the
// sound's in the ended event; they cost a little time, so only on request).
// Events: loadedmetadata, play, pause, seeked {frame}, frame {frame, crc, dropped}
// for every frame played (drawn, or passed over when late), ended {soundCrc,
// soundBytes}, error {text}, notice {text}.
import { createPicture, pictureKind } from './zarn-picture.js';

const here = new URL('.', import.meta.url);
// Larger files than this are not taken into the module's memory.
const kLargestMovie = 1536 * 1024 * 1024;

const STYLE = `
:host { display: inline-block; position: relative; background: transparent; color: #eee;
        font: 13px system-ui, sans-serif; outline: none; width: 640px; max-width: 100%; }
:host(:focus-visible) { box-shadow: 0 0 0 2px #6af; }
:host(:fullscreen) { background: #000; width: 100%; height: 100%; display: flex; flex-direction: column; }
.stage { position: relative; display: flex; align-items: center; justify-content: center; min-height: 120px; }
:host(:fullscreen) .stage { flex: 1; min-height: 0; }
canvas { display: block; width: 100%; height: auto; max-height: 75vh; object-fit: contain; }
:host(:fullscreen) canvas { width: 100%; height: 100%; }
.message { position: absolute; inset: 0; display: flex; align-items: center; justify-content: center;
           padding: 1em; text-align: center; background: rgba(0, 0, 0, 0.75); white-space: pre-line; }
.message.error { color: #fbb; }
.notice { position: absolute; left: 0; right: 0; top: 0; padding: 0.3em 0.6em; background: rgba(120, 60, 0, 0.85); }
.controls { display: flex; align-items: center; gap: 0.5em; padding: 0.3em 0.5em; background: #222; }
.controls button { background: none; border: 0; color: inherit; cursor: pointer; padding: 2px 4px; display: flex; }
.controls button:disabled { opacity: 0.4; cursor: default; }
.seek { flex: 1; min-width: 4em; }
.volume { width: 5em; }
.time, .duration { font-variant-numeric: tabular-nums; }
select { background: #333; color: inherit; border: 1px solid #555; }
[hidden] { display: none !important; }
`;

const TEMPLATE = `
<div class="stage" part="stage">
  <canvas part="picture" width="640" height="360"></canvas>
  <div class="notice" part="notice" hidden></div>
  <div class="message" part="message" hidden></div>
</div>
<div class="controls" part="controls">
  <button class="play" type="button" aria-label="Play" title="Play (Space)" disabled></button>
  <span class="time">0:00</span>
  <input class="seek" type="range" min="1" max="1" step="1" value="1" aria-label="Position" disabled>
  <span class="duration">0:00</span>
  <select class="track" aria-label="Sound track" hidden></select>
  <button class="mute" type="button" aria-label="Mute" title="Mute (m)"></button>
  <input class="volume" type="range" min="0" max="1" step="0.05" value="1" aria-label="Volume">
  <button class="full" type="button" aria-label="Full screen" title="Full screen (f)"></button>
</div>`;

// The buttons' pictures, drawn in the text's colour.
const svg = (path) => `<svg viewBox="0 0 24 24" width="20" height="20" aria-hidden="true"><path fill="currentColor" d="${path}"/></svg>`;
const ICONS = {
  play: svg('M7 4.5v15l12-7.5z'),
  pause: svg('M6 4.5h4v15H6zm8 0h4v15h-4z'),
  sound: svg('M4 9h4l5-4.5v15L8 15H4zm12.5-2.1a7 7 0 0 1 0 10.2l-1.4-1.4a5 5 0 0 0 0-7.4zm-2.8 2.8a3 3 0 0 1 0 4.6l-1.4-1.4a1 1 0 0 0 0-1.8z'),
  muted: svg('M4 9h4l5-4.5v15L8 15H4zm11.3.3 1.4-1.4 2.3 2.3 2.3-2.3 1.4 1.4-2.3 2.3 2.3 2.3-1.4 1.4-2.3-2.3-2.3 2.3-1.4-1.4 2.3-2.3z'),
  full: svg('M4 4h6v2H6v4H4zm10 0h6v6h-2V6h-4zM4 14h2v4h4v2H4zm14 0h2v6h-6v-2h4z'),
};

function formatTime(seconds) {
  const s = Math.max(0, Math.floor(seconds + 1e-6));
  const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, r = s % 60;
  const two = (v) => String(v).padStart(2, '0');
  return h ? `${h}:${two(m)}:${two(r)}` : `${m}:${two(r)}`;
}

// The playback clock, in seconds of the movie: the sound worklet's position while the
// sound plays, the page's own clock otherwise.
class Clock {
  constructor() {
    this.base = 0;         // movie time at the anchor
    this.anchor = 0;       // performance.now() at the anchor (time mode)
    this.running = false;
    this.sound = null;     // {context, rate, report} in sound mode
  }
  useTime(at) {
    this.sound = null;
    this.base = at;
    this.anchor = performance.now();
  }
  useSound(context, rate, at) {
    this.sound = { context, rate, report: null };
    this.base = at;
  }
  // Starts over at movie time `at` (a seek); the sound's position starts from 0 again.
  restart(at) {
    this.base = at;
    this.anchor = performance.now();
    if (this.sound) this.sound.report = null;
  }
  start() {
    if (!this.sound && !this.running) this.anchor = performance.now();
    this.running = true;
  }
  stop() {
    if (!this.sound && this.running) this.base = this.now();
    this.running = false;
  }
  now() {
    if (this.sound) {
      const r = this.sound.report;
      if (!r) return this.base;
      let played = r.played;
      // Between reports the sound goes on at its rate, while it has data.
      if (this.running && !r.paused && !r.starved) {
        played += Math.min(Math.max(this.sound.context.currentTime - r.at, 0), 0.1) * this.sound.rate;
      }
      const latency = this.sound.context.outputLatency || this.sound.context.baseLatency || 0;
      return this.base + Math.max(played / this.sound.rate - latency, 0);
    }
    return this.running ? this.base + (performance.now() - this.anchor) / 1000 : this.base;
  }
}

export class ZarnPlayer extends HTMLElement {
  static get observedAttributes() { return ['src', 'muted']; }

  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    root.innerHTML = `<style>${STYLE}</style>${TEMPLATE}`;
    const $ = (selector) => root.querySelector(selector);
    this.ui = {
      stage: $('.stage'), canvas: $('canvas'), message: $('.message'), notice: $('.notice'),
      play: $('.play'), time: $('.time'), seek: $('.seek'), duration: $('.duration'),
      track: $('.track'), mute: $('.mute'), volume: $('.volume'), full: $('.full'),
    };
    this.worker = null;
    this.info = null;
    this.tracks = [];
    this.keyFrames = [];
    this.picture = null;
    this.queue = [];          // pictures of this generation not shown yet, in frame order
    this.generation = 0;
    this.shown = 0;           // the frame on the canvas
    this.seekingTo = 0;       // the frame a seek waits for (0: none)
    this.decoderEnded = false;
    this.playing = false;
    this.ended = false;
    this.clock = new Clock();
    this.audio = null;        // {context, node, gain, rate, channels}
    this.volumeLevel = 1;
    this.isMuted = false;
    this.loadCount = 0;
    this.sourceName = '';
    this.soundSum = { crc: 0, bytes: 0 };
    this.stats = { presented: 0, dropped: 0 };
    this.tick = () => this.present();
    this.ui.full.innerHTML = ICONS.full;
    this.muted = false;
    this.updatePlayButton();
    this.wireControls();
  }

  connectedCallback() {
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
    if (this.hasAttribute('muted')) this.muted = true;
    // Put back into a page after being taken out: the movie loads again.
    if (this.wasDisconnected && this.src) this.load(this.src);
    this.wasDisconnected = false;
  }

  // Taken out of the page: the worker and the sound go (a movie loaded otherwise than by
  // src is not kept).
  disconnectedCallback() {
    this.reset();
    if (this.worker) this.worker.terminate();
    this.worker = null;
    if (this.audio) this.audio.context.close();
    this.audio = null;
    this.wasDisconnected = true;
  }

  attributeChangedCallback(name, old, value) {
    if (name === 'src' && value && value !== old) this.load(value);
    if (name === 'muted') this.muted = value !== null;
  }

  // ---- What the page can ask ------------------------------------------------------

  get src() { return this.getAttribute('src') || ''; }
  set src(value) { this.setAttribute('src', value); }
  get duration() { return this.info ? this.info.frameCount * this.info.rateDenominator / this.info.rateNumerator : 0; }
  get currentTime() { return this.shown ? this.frameTime(this.shown) : 0; }
  set currentTime(seconds) { this.seekToFrame(this.frameAtTime(seconds)); }
  get frame() { return this.shown; }
  // The CRC-32 of the luma of the frame on the canvas, as the trace writes it (with the
  // checksums attribute; else 0).
  get frameCrc() { return this.shown ? this.shownCrc : 0; }
  get frameCount() { return this.info ? this.info.frameCount : 0; }
  get paused() { return !this.playing; }
  get renderer() { return this.picture ? this.picture.kind : ''; }
  // What the pictures follow: "sound", "time" (no sound), "fast" (none: as they come).
  get clockKind() { return this.fast ? 'fast' : (this.clock.sound ? 'sound' : 'time'); }
  get volume() { return this.volumeLevel; }
  set volume(v) {
    this.volumeLevel = Math.min(Math.max(Number(v) || 0, 0), 1);
    this.ui.volume.value = String(this.volumeLevel);
    this.applyVolume();
  }
  get muted() { return this.isMuted; }
  set muted(on) {
    this.isMuted = !!on;
    this.ui.mute.innerHTML = this.isMuted ? ICONS.muted : ICONS.sound;
    this.ui.mute.setAttribute('aria-label', this.isMuted ? 'Sound on' : 'Mute');
    this.applyVolume();
  }
  // The id of the track that plays, or null.
  get track() { return this.info && this.info.track >= 0 ? this.tracks[this.info.track].id : null; }
  set track(id) { this.selectTrack(id); }

  frameTime(frame) { return (frame - 1) * this.info.rateDenominator / this.info.rateNumerator; }
  frameAtTime(seconds) {
    if (!this.info) return 0;
    const n = Math.floor(Math.max(0, seconds) * this.info.rateNumerator / this.info.rateDenominator + 1e-9) + 1;
    return Math.min(n, this.info.frameCount);
  }

  // Plays `source`: a URL, a File or Blob, or an ArrayBuffer of the movie's bytes.
  async load(source, name) {
    const load = ++this.loadCount;
    this.reset();
    this.sourceName = name || (typeof source === 'string' ? source : (source && source.name) || 'movie');
    this.showMessage(`Loading ${this.sourceName}\u2026`);
    let bytes;
    try {
      if (source instanceof ArrayBuffer) {
        bytes = source;
      } else if (typeof Blob !== 'undefined' && source instanceof Blob) {
        if (source.size > kLargestMovie) throw new Error('too large');
        bytes = await source.arrayBuffer();
      } else {
        const response = await fetch(new URL(String(source), document.baseURI));
        if (!response.ok) {
          this.fail(`${this.sourceName} could not be loaded (HTTP ${response.status}).`);
          return;
        }
        bytes = await response.arrayBuffer();
      }
    } catch (error) {
      if (load === this.loadCount) {
        this.fail(String(error && error.message) === 'too large'
          ? `${this.sourceName} is too large to play here.` : `${this.sourceName} could not be loaded.`);
      }
      return;
    }
    if (load !== this.loadCount) return;
    if (bytes.byteLength > kLargestMovie) {
      this.fail(`${this.sourceName} is too large to play here.`);
      return;
    }
    this.rendererKind = pictureKind(this.getAttribute('renderer'));
    this.ensureWorker();
    const trackAttribute = this.getAttribute('track');
    const trackId = trackAttribute !== null && /^\d+$/.test(trackAttribute) ? Number(trackAttribute) : null;
    this.worker.postMessage({ type: 'open', bytes, rgba: this.rendererKind === '2d', trackId,
                              checksums: this.hasAttribute('checksums') }, [bytes]);
  }

  async play() {
    if (!this.info || this.playing) return;
    this.playing = true;
    this.updatePlayButton();
    this.dispatchEvent(new Event('play'));
    const load = this.loadCount;
    // From a still (the first picture, a seek while paused, the end) the frame shown
    // plays again, from its own time.
    const from = this.ended ? 1 : (this.still ? this.shown : 0);
    this.ended = false;
    if (this.fast) {
      if (from) this.restartAt(from);
      this.clock.useTime(this.nextDue());
      this.drainFast();
      return;
    }
    let sound = false;
    if (this.info.track >= 0) {
      // Nothing plays until the sound is there or known not to come: the sound joins at
      // the frame that would have been shown first.
      this.starting = true;
      try {
        sound = await this.startSound();
      } finally {
        this.starting = false;
      }
      if (load !== this.loadCount || !this.playing) return;
    }
    if (sound && (from || !this.clock.sound)) {
      // The sound joins at the frame to show next; the pictures follow it.
      this.restartAt(from || this.nextFrame(), true);
    } else if (!sound) {
      if (from) this.restartAt(from);
      if (this.clock.sound) this.clock.useTime(this.nextDue());
    }
    if (sound) this.audio.node.port.postMessage({ type: 'play' });
    this.clock.start();
    this.schedule();
  }

  pause() {
    if (!this.playing) return;
    this.playing = false;
    this.stopWaking();
    this.clock.stop();
    if (this.audio) this.audio.node.port.postMessage({ type: 'pause' });
    this.updatePlayButton();
    this.dispatchEvent(new Event('pause'));
  }

  // Shows frame n exactly (1-based): the worker decodes from the key frame before it.
  seekToFrame(n) {
    if (!this.info) return;
    const frame = Math.min(Math.max(1, Math.floor(Number(n) || 1)), this.info.frameCount);
    this.restartAt(frame, !!this.clock.sound);
  }

  selectTrack(id) {
    if (!this.info) return;
    const index = id === null || id === undefined || id === '' ? -1 : this.tracks.findIndex((t) => t.id === Number(id));
    if (index === this.info.track || (index >= 0 && !this.tracks[index].playable)) return;
    this.resumeAfterTrack = this.playing;
    this.pause();
    this.worker.postMessage({ type: 'track', index });
  }

  // The worker hands out the other track's sound: the frame shown plays again with it.
  trackChanged(info) {
    this.info = info;
    this.fillTrackChoice();
    if (this.clock.sound) this.clock.useTime(this.frameTime(this.shown || 1));
    this.still = this.shown > 0;
    if (this.resumeAfterTrack) this.play();
  }

  toggleFullscreen() {
    if (document.fullscreenElement === this) document.exitFullscreen();
    else if (this.requestFullscreen) this.requestFullscreen().catch(() => {});
  }

  // The picture as drawn: RGBA rows from the top (premultiplied with WebGL), for checks.
  readPicture() { return this.picture ? this.picture.read() : null; }

  get fast() { return this.hasAttribute('fast'); }

  // ---- The worker ------------------------------------------------------------------

  ensureWorker() {
    if (this.worker) return;
    this.worker = new Worker(new URL('zarn-decoder.js', here));
    this.worker.onmessage = (event) => this.fromWorker(event.data);
    this.worker.onerror = (event) => this.fail(`The player could not start (${event.message || 'worker'}).`);
  }

  fromWorker(m) {
    switch (m.type) {
      case 'opened': this.opened(m); break;
      case 'failed': this.fail(`${this.sourceName} cannot be played: ${m.text}`); break;
      case 'picture': this.arrived(m); break;
      case 'end':
        if (m.generation === this.generation) {
          this.decoderEnded = true;
          this.soundSum = { crc: m.pcmCrc >>> 0, bytes: m.pcmTotal };
          if (this.fast) this.drainFast();
          else this.schedule();
        }
        break;
      case 'cut':
        if (m.generation === this.generation) {
          this.notice(`The file ends inside frame ${m.frame + 1}: the movie stops there.`);
        }
        break;
      case 'track': this.trackChanged(m.info); break;
      default: break;
    }
  }

  opened(m) {
    this.info = m.info;
    this.tracks = m.tracks;
    this.keyFrames = m.keyFrames;
    const canvas = document.createElement('canvas');
    canvas.setAttribute('part', 'picture');
    this.ui.canvas.replaceWith(canvas);
    this.ui.canvas = canvas;
    this.picture = createPicture(canvas, this.info, this.rendererKind);
    if (!this.picture) {
      this.fail('This browser cannot draw the pictures.');
      return;
    }
    this.hideMessage();
    const ui = this.ui;
    ui.seek.max = String(this.info.frameCount);
    ui.seek.disabled = false;
    ui.play.disabled = false;
    ui.duration.textContent = formatTime(this.duration);
    this.fillTrackChoice();
    this.dispatchEvent(new Event('loadedmetadata'));
    // The first pictures are decoded at once, so that frame 1 shows before playing.
    this.worker.postMessage({ type: 'start' });
    this.restartAt(1);
    if (this.hasAttribute('autoplay') || this.fast) this.play();
  }

  arrived(m) {
    if (m.generation !== this.generation) {
      this.release(m);
      return;
    }
    if (this.seekingTo && m.frame === this.seekingTo) {
      // A seek's frame: played from now on, or shown at once as a still.
      this.seekingTo = 0;
      this.clock.restart(this.frameTime(m.frame));
      if (this.playing) {
        this.clock.start();
        this.queue.push(m);
      } else {
        this.showStill(m);
      }
      this.dispatchEvent(new CustomEvent('seeked', { detail: { frame: m.frame } }));
    } else {
      this.queue.push(m);
    }
    if (this.fast && this.playing) this.drainFast();
    else this.schedule();
  }

  release(m) {
    if (this.worker && m.buffer) this.worker.postMessage({ type: 'release', buffer: m.buffer }, [m.buffer]);
    m.buffer = null;
  }

  // ---- Showing pictures ------------------------------------------------------------

  // A frame played: drawn, or passed over when a later one is due already.
  show(m, dropped) {
    if (!dropped) {
      if (m.damaged) this.notice(`Frame ${m.frame} is damaged: the picture before it stays.`);
      this.picture.draw(m);
    } else if (this.picture.passedOver) {
      this.picture.passedOver();
    }
    this.shown = m.frame;
    this.shownCrc = m.crc >>> 0;
    this.still = false;
    ++this.stats.presented;
    if (dropped) ++this.stats.dropped;
    this.release(m);
    this.showPosition();
    this.dispatchEvent(new CustomEvent('frame', { detail: { frame: m.frame, crc: m.crc >>> 0, dropped } }));
  }

  // A frame shown while paused (the first one, a seek's): it plays when playing starts.
  showStill(m) {
    this.picture.draw(m);
    this.shown = m.frame;
    this.shownCrc = m.crc >>> 0;
    this.still = true;
    this.release(m);
    this.showPosition();
  }

  // The time and the seek bar, redrawn when what they show changes: the time each
  // second, the bar's thumb about four times a second while playing.
  showPosition() {
    const time = formatTime(this.currentTime);
    if (this.ui.time.textContent !== time) {
      this.ui.time.textContent = time;
      this.ui.seek.setAttribute('aria-valuetext', `${time} of ${this.ui.duration.textContent}`);
    }
    const now = performance.now();
    if (!this.draggingSeek && (!this.playing || now - (this.seekShownAt || 0) >= 250)) {
      this.ui.seek.value = String(this.shown);
      this.seekShownAt = now;
    }
  }

  // On an animation frame: the newest picture that is due, the ones before it passed over.
  present() {
    this.wakeFrame = 0;
    if (!this.playing || this.fast || this.starting) return;
    const t = this.clock.now();
    let due = null;
    while (this.queue.length && !this.seekingTo && this.frameTime(this.queue[0].frame) <= t + 1e-6) {
      if (due) this.show(due, true);
      due = this.queue.shift();
    }
    if (due) this.show(due, false);
    if (this.decoderEnded && !this.queue.length && !this.seekingTo &&
        (this.shown === this.info.frameCount ? t >= this.duration - 1e-6 : true)) {
      this.finish();
      return;
    }
    this.schedule();
  }

  // Wakes for the next picture (or the end): on the animation frame before it is due, by
  // a timer until shortly before that, so that nothing runs between pictures. Without a
  // picture in hand, the next one's arrival wakes it.
  schedule() {
    if (!this.playing || this.fast || this.starting || this.wakeFrame || this.wakeTimer) return;
    let at;
    if (this.queue.length && !this.seekingTo) at = this.frameTime(this.queue[0].frame);
    else if (this.decoderEnded && !this.seekingTo) at = this.duration;
    else return;
    const wait = at - this.clock.now();
    if (wait > 0.03) {
      this.wakeTimer = setTimeout(() => {
        this.wakeTimer = 0;
        this.schedule();
      }, (wait - 0.02) * 1000);
    } else {
      this.wakeFrame = requestAnimationFrame(this.tick);
    }
  }

  stopWaking() {
    if (this.wakeFrame) cancelAnimationFrame(this.wakeFrame);
    clearTimeout(this.wakeTimer);
    this.wakeFrame = this.wakeTimer = 0;
  }

  // As fast as the pictures come: each is shown as it arrives.
  drainFast() {
    if (!this.playing) return;
    while (this.queue.length && !this.seekingTo) this.show(this.queue.shift(), false);
    if (this.decoderEnded && !this.queue.length && !this.seekingTo) this.finish();
  }

  finish() {
    this.playing = false;
    this.stopWaking();
    this.ended = true;
    this.still = false;
    this.clock.stop();
    if (this.audio) this.audio.node.port.postMessage({ type: 'pause' });
    this.updatePlayButton();
    this.dispatchEvent(new CustomEvent('ended', {
      detail: { soundCrc: this.soundSum.crc, soundBytes: this.soundSum.bytes } }));
    if (this.hasAttribute('loop')) this.play();
  }

  // The next picture to show, and its time.
  nextFrame() {
    if (this.seekingTo) return this.seekingTo;
    if (this.queue.length) return this.queue[0].frame;
    return this.shown ? Math.min(this.shown + 1, this.info.frameCount) : 1;
  }
  nextDue() { return this.frameTime(this.nextFrame()); }

  // A new generation starting at `frame`: the worker decodes from there, pictures and
  // sound of the generation before are thrown away.
  restartAt(frame, withSound = false) {
    ++this.generation;
    this.stopWaking();
    for (const m of this.queue) this.release(m);
    this.queue = [];
    this.decoderEnded = false;
    this.ended = false;
    if (this.audio) this.audio.node.port.postMessage({ type: 'flush', generation: this.generation });
    if (withSound && this.audio) this.clock.useSound(this.audio.context, this.audio.rate, this.frameTime(frame));
    this.worker.postMessage({ type: 'seek', frame, generation: this.generation });
    this.awaitSeek(frame);
  }

  awaitSeek(frame) {
    this.seekingTo = frame;
    this.clock.restart(this.frameTime(frame));
  }

  // ---- Sound -----------------------------------------------------------------------

  // The worklet for the track that plays; false when there can be no sound (none, or
  // the browser holds it back until the page is clicked).
  async startSound() {
    const info = this.info;
    const rate = info.sampleRate, channels = info.channels;
    if (this.audio && (this.audio.rate !== rate || this.audio.channels !== channels)) {
      this.audio.context.close();
      this.audio = null;
    }
    if (!this.audio) {
      try {
        let context;
        try {
          context = new AudioContext({ sampleRate: rate, latencyHint: 'playback' });
        } catch (error) {
          context = new AudioContext({ latencyHint: 'playback' });  // resampled by the worklet
        }
        await context.audioWorklet.addModule(new URL('zarn-sound.js', here));
        const node = new AudioWorkletNode(context, 'zarn-sound', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [channels],
          processorOptions: { channels, trackRate: rate } });
        const gain = context.createGain();
        node.connect(gain).connect(context.destination);
        const channel = new MessageChannel();
        node.port.postMessage({ type: 'feed', port: channel.port1 }, [channel.port1]);
        this.worker.postMessage({ type: 'sound', port: channel.port2 }, [channel.port2]);
        node.port.onmessage = (e) => this.fromSound(e.data);
        this.audio = { context, node, gain, rate, channels };
        this.applyVolume();
      } catch (error) {
        console.warn('zarn-player: no sound:', error);
        this.audio = null;
        return false;
      }
    }
    const context = this.audio.context;
    if (context.state !== 'running') {
      await Promise.race([context.resume().catch(() => {}), new Promise((r) => setTimeout(r, 300))]);
    }
    if (context.state !== 'running') {
      this.notice('Click the player to hear the sound.');
      this.waitForGesture();
      return false;
    }
    return true;
  }

  // The browser lets sound start at the viewer's first click or key: then the sound
  // joins in at the frame shown.
  waitForGesture() {
    if (this.gestureWait) return;
    this.gestureWait = () => {
      this.removeEventListener('pointerdown', this.gestureWait, true);
      this.removeEventListener('keydown', this.gestureWait, true);
      this.gestureWait = null;
      if (!this.audio) return;
      this.audio.context.resume().then(() => {
        this.hideNotice();
        if (this.playing) {
          this.pause();
          this.play();
        }
      });
    };
    this.addEventListener('pointerdown', this.gestureWait, true);
    this.addEventListener('keydown', this.gestureWait, true);
  }

  fromSound(m) {
    if (m.type !== 'position' || m.generation !== this.generation || !this.clock.sound) return;
    this.clock.sound.report = m;
    // A track shorter than the pictures: the rest plays by the page's clock.
    if (m.drained && this.playing) {
      const at = this.clock.now();
      this.clock.useTime(at);
      this.clock.running = false;
      this.clock.start();
    }
  }

  applyVolume() {
    if (this.audio) this.audio.gain.gain.value = this.isMuted ? 0 : this.volumeLevel;
  }

  fillTrackChoice() {
    const select = this.ui.track;
    select.textContent = '';
    for (const [i, t] of this.tracks.entries()) {
      const option = document.createElement('option');
      option.value = String(t.id);
      option.textContent = `Track ${t.id} (${t.sampleRate} Hz, ${t.channels === 2 ? 'stereo' : 'mono'})`;
      option.disabled = !t.playable;
      option.selected = i === this.info.track;
      select.append(option);
    }
    const none = document.createElement('option');
    none.value = '';
    none.textContent = 'No sound';
    none.selected = this.info.track < 0;
    select.append(none);
    select.hidden = this.tracks.length < 2;
  }

  // ---- Controls ----------------------------------------------------------------------

  wireControls() {
    const ui = this.ui;
    ui.play.addEventListener('click', () => (this.playing ? this.pause() : this.play()));
    ui.seek.addEventListener('input', () => {
      this.draggingSeek = true;
      this.seekToFrame(Number(ui.seek.value));
      ui.time.textContent = formatTime(this.frameTime(Number(ui.seek.value)));
    });
    ui.seek.addEventListener('change', () => { this.draggingSeek = false; });
    ui.volume.addEventListener('input', () => { this.volume = Number(ui.volume.value); });
    ui.mute.addEventListener('click', () => { this.muted = !this.muted; });
    ui.full.addEventListener('click', () => this.toggleFullscreen());
    ui.track.addEventListener('change', () => this.selectTrack(ui.track.value === '' ? null : Number(ui.track.value)));
    this.addEventListener('keydown', (event) => this.handleKey(event));
    this.addEventListener('dragover', (event) => {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    });
    this.addEventListener('drop', (event) => {
      event.preventDefault();
      event.stopPropagation();
      const file = event.dataTransfer.files && event.dataTransfer.files[0];
      if (file) this.load(file);
    });
  }

  // The desktop player's keys. True when the key was the player's.
  handleKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    const inside = event.composedPath ? event.composedPath()[0] : event.target;
    if (inside && inside.tagName === 'SELECT') return false;
    switch (event.key) {
      case ' ':
      case 'Spacebar':
        if (this.playing) this.pause(); else this.play();
        break;
      case 'Enter':
        if (this.playing || !this.info) return false;
        if (this.shown < this.info.frameCount) this.seekToFrame(this.shown + 1);
        break;
      case 'ArrowLeft': {
        const before = this.keyFrames.filter((k) => k < (this.seekingTo || this.shown));
        this.seekToFrame(before.length ? before[before.length - 1] : 1);
        break;
      }
      case 'ArrowRight': {
        const after = this.keyFrames.find((k) => k > (this.seekingTo || this.shown));
        if (after) this.seekToFrame(after);
        break;
      }
      case 'f':
      case 'F':
        this.toggleFullscreen();
        break;
      case 'm':
      case 'M':
        this.muted = !this.muted;
        break;
      default:
        return false;
    }
    event.preventDefault();
    return true;
  }

  updatePlayButton() {
    this.ui.play.innerHTML = this.playing ? ICONS.pause : ICONS.play;
    this.ui.play.setAttribute('aria-label', this.playing ? 'Pause' : 'Play');
    this.ui.play.title = this.playing ? 'Pause (Space)' : 'Play (Space)';
  }

  // ---- Messages ------------------------------------------------------------------------

  reset() {
    this.pause();
    if (this.worker) this.worker.postMessage({ type: 'close' });
    for (const m of this.queue) this.release(m);
    this.queue = [];
    ++this.generation;
    if (this.picture) this.picture.destroy();
    this.picture = null;
    this.info = null;
    this.shown = 0;
    this.seekingTo = 0;
    this.decoderEnded = false;
    this.ended = false;
    this.stats = { presented: 0, dropped: 0 };
    this.soundSum = { crc: 0, bytes: 0 };
    this.clock = new Clock();
    this.ui.seek.disabled = true;
    this.ui.play.disabled = true;
    this.hideNotice();
  }

  fail(text) {
    this.reset();
    this.showMessage(text, true);
    this.dispatchEvent(new CustomEvent('error', { detail: { text } }));
  }

  showMessage(text, error = false) {
    this.ui.message.textContent = text;
    this.ui.message.classList.toggle('error', error);
    this.ui.message.hidden = false;
  }

  hideMessage() { this.ui.message.hidden = true; }

  notice(text) {
    this.ui.notice.textContent = text;
    this.ui.notice.hidden = false;
    clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(() => this.hideNotice(), 4000);
    this.dispatchEvent(new CustomEvent('notice', { detail: { text } }));
  }

  hideNotice() { this.ui.notice.hidden = true; }
}

if (!customElements.get('zarn-player')) customElements.define('zarn-player', ZarnPlayer);
