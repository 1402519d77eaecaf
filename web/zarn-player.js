// <zarn-player src="movie.zrn">: a ZRN movie in a web page, with its sound.
//
// The movie is decoded and played in a worker (zarn-decoder.js, over the library built
// for WebAssembly); its sound plays through an AudioWorklet (zarn-sound.js), whose
// position is the clock the pictures follow; the pictures are drawn with WebGL or on a
// 2D canvas (zarn-picture.js), by the worker on the canvas the element hands it where
// the browser allows that, else by the element as the worker sends them. Keys, once
// the player has the focus: Space pauses and plays on, Enter shows the next frame while
// paused, Left and Right go to the key frame before the one shown and to the next one,
// f is full screen, m mutes.
//
// Attributes: src, autoplay, loop, muted, track (the id of the sound track to play),
// renderer ("webgl" or "2d"; by default WebGL where a graphics processor draws it, the
// 2D canvas where WebGL would be drawn in software), fast (as fast as it decodes,
// without sound), checksums (the frame events' CRC-32 of each picture's luma, and the
// sound's in the ended event; they cost a little time, so only on request).
// Events: loadedmetadata, play, pause, seeked {frame}, frame {frame, crc, dropped}
// for every frame played (drawn, or passed over when late; they come a few at a time,
// a few times a second), ended {soundCrc, soundBytes}, error {text}, notice {text}.
import { createPicture, offscreenDraws, pictureKind } from './zarn-picture.js';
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
    this.picture = null;      // the drawing, when the page draws the pictures
    this.rendererKind = '';
    this.nextCanvas = null;   // the canvas of the movie being opened
    this.workerDraws = false; // handed over to the worker, which draws on it
    this.shown = 0;           // the frame on the canvas, and its checksum
    this.shownCrc = 0;
    this.clockState = 'time';
    this.seekingTo = 0;       // the frame a seek waits for (0: none)
    this.playing = false;
    this.audio = null;        // {context, node, gain, rate, channels}
    this.volumeLevel = 1;
    this.isMuted = false;
    this.loadCount = 0;
    this.sourceName = '';
    this.stats = { presented: 0, dropped: 0 };
    this.reads = [];          // readPicture() promises waiting for the worker
    this.leaving = () => this.leavePage();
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
    window.addEventListener('pagehide', this.leaving);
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
    window.removeEventListener('pagehide', this.leaving);
  }

  // The page is left (perhaps kept for going back to it): playing stops and the sound
  // goes, else its thread would go on running for a page unseen (a suspended context
  // keeps it); playing again, back on the page, starts a sound of its own.
  leavePage() {
    this.pause();
    if (this.audio) this.audio.context.close().catch(() => {});
    this.audio = null;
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
  // The frame on the canvas (as the worker last told: while playing, a quarter of a
  // second behind at most).
  get frame() { return this.shown; }
  // The CRC-32 of the luma of the frame on the canvas, as the trace writes it (with the
  // checksums attribute; else 0).
  get frameCrc() { return this.shown ? this.shownCrc : 0; }
  get frameCount() { return this.info ? this.info.frameCount : 0; }
  get paused() { return !this.playing; }
  get renderer() { return this.info ? this.rendererKind : ''; }
  // Who draws the pictures: "worker" (on the canvas handed over to it) or "page".
  get drawnBy() { return this.info ? (this.workerDraws ? 'worker' : 'page') : ''; }
  // What the pictures follow: "sound", "time" (no sound), "fast" (none: as they come).
  get clockKind() { return this.fast ? 'fast' : this.clockState; }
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
    // A fresh canvas for each movie (a canvas keeps the kind of drawing it had first),
    // handed over to the worker where it can draw on it; it goes on the stage once the
    // movie opens.
    this.nextCanvas = document.createElement('canvas');
    this.nextCanvas.setAttribute('part', 'picture');
    const canvas = offscreenDraws(this.rendererKind) ? this.nextCanvas.transferControlToOffscreen() : null;
    this.workerDraws = !!canvas;
    this.worker.postMessage({ type: 'open', load, bytes, rgba: this.rendererKind === '2d', trackId, fast: this.fast,
                              checksums: this.hasAttribute('checksums'), canvas, kind: this.rendererKind },
                            canvas ? [bytes, canvas] : [bytes]);
  }

  async play() {
    if (!this.info || this.playing) return;
    this.playing = true;
    this.updatePlayButton();
    this.dispatchEvent(new Event('play'));
    const load = this.loadCount;
    let sound = false;
    if (!this.fast && this.info.track >= 0) {
      // Nothing plays until the sound is there or known not to come: the sound joins at
      // the frame that would have been shown first.
      sound = await this.startSound();
      if (load !== this.loadCount || !this.playing) return;
    }
    const context = sound ? this.audio.context : null;
    this.worker.postMessage({ type: 'play', sound,
                              latency: context ? context.outputLatency || context.baseLatency || 0 : 0 });
  }

  pause() {
    if (!this.playing) return;
    this.playing = false;
    if (this.worker) this.worker.postMessage({ type: 'pause' });
    this.updatePlayButton();
    this.dispatchEvent(new Event('pause'));
  }

  // Shows frame n exactly (1-based): the worker decodes from the key frame before it.
  seekToFrame(n) {
    if (!this.info) return;
    const frame = Math.min(Math.max(1, Math.floor(Number(n) || 1)), this.info.frameCount);
    this.seekingTo = frame;
    this.worker.postMessage({ type: 'seek', frame });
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
    if (this.resumeAfterTrack) this.play();
  }

  toggleFullscreen() {
    if (document.fullscreenElement === this) document.exitFullscreen();
    else if (this.requestFullscreen) this.requestFullscreen().catch(() => {});
  }

  // The picture as drawn, for checks: a promise of RGBA rows from the top (premultiplied
  // with WebGL), or of null without a picture.
  readPicture() {
    if (this.picture) return Promise.resolve(this.picture.read());
    if (!this.info) return Promise.resolve(null);
    return new Promise((resolve) => {
      this.reads.push(resolve);
      this.worker.postMessage({ type: 'read' });
    });
  }

  get fast() { return this.hasAttribute('fast'); }

  // ---- The worker ------------------------------------------------------------------

  ensureWorker() {
    if (this.worker) return;
    this.worker = new Worker(new URL('zarn-decoder.js', here));
    this.worker.onmessage = (event) => this.fromWorker(event.data);
    this.worker.onerror = (event) => this.fail(`The player could not start (${event.message || 'worker'}).`);
  }

  fromWorker(m) {
    // What a movie closed since sent is of no concern.
    if (m.type === 'opened' || m.type === 'failed' ? m.load !== this.loadCount : !this.info) return;
    switch (m.type) {
      case 'opened': this.opened(m); break;
      case 'failed':
        this.fail(m.drawing ? m.text : `${this.sourceName} cannot be played: ${m.text}`);
        break;
      case 'frames': this.played(m); break;
      case 'seeked':
        if (m.frame === this.seekingTo) this.seekingTo = 0;
        this.follow(m);
        this.dispatchEvent(new CustomEvent('seeked', { detail: { frame: m.frame } }));
        break;
      case 'draw':
        this.picture.draw(m);
        this.worker.postMessage({ type: 'release', buffer: m.buffer }, [m.buffer]);
        break;
      case 'ended':
        this.playing = false;
        this.updatePlayButton();
        this.dispatchEvent(new CustomEvent('ended', { detail: { soundCrc: m.soundCrc, soundBytes: m.soundBytes } }));
        if (this.hasAttribute('loop')) this.play();
        break;
      case 'notice': this.notice(m.text); break;
      case 'track': this.trackChanged(m.info); break;
      case 'read': {
        const resolve = this.reads.shift();
        if (resolve) resolve(m.rgba);
        break;
      }
      default: break;
    }
  }

  opened(m) {
    this.info = m.info;
    this.tracks = m.tracks;
    this.keyFrames = m.keyFrames;
    const canvas = this.nextCanvas;
    this.nextCanvas = null;
    this.ui.canvas.replaceWith(canvas);
    this.ui.canvas = canvas;
    if (!this.workerDraws) {
      this.picture = createPicture(canvas, this.info, this.rendererKind);
      if (!this.picture) {
        this.fail('This browser cannot draw the pictures.');
        return;
      }
    }
    this.hideMessage();
    const ui = this.ui;
    ui.seek.max = String(this.info.frameCount);
    ui.seek.disabled = false;
    ui.play.disabled = false;
    ui.duration.textContent = formatTime(this.duration);
    this.fillTrackChoice();
    this.dispatchEvent(new Event('loadedmetadata'));
    // The worker shows frame 1 at once, before playing.
    if (this.hasAttribute('autoplay') || this.fast) this.play();
  }

  // ---- What the worker played ------------------------------------------------------

  // A batch of frames played: list holds frame, crc and dropped (1 or 0) for each.
  played(m) {
    const list = m.list;
    for (let i = 0; i < list.length; i += 3) {
      this.dispatchEvent(new CustomEvent('frame', { detail: { frame: list[i], crc: list[i + 1], dropped: !!list[i + 2] } }));
    }
    this.stats = { presented: m.presented, dropped: m.dropped };
    this.follow(m);
  }

  // Where playing stands, as the worker tells it.
  follow(m) {
    this.shown = m.shown;
    this.shownCrc = m.crc;
    this.clockState = m.clock;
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
        // The worker feeds the worklet and hears its position: the page is not between.
        const channel = new MessageChannel();
        node.port.postMessage({ type: 'feed', port: channel.port1 }, [channel.port1]);
        this.worker.postMessage({ type: 'sound', port: channel.port2 }, [channel.port2]);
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
        if ((this.seekingTo || this.shown) < this.info.frameCount) this.seekToFrame((this.seekingTo || this.shown) + 1);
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
    if (this.picture) this.picture.destroy();
    this.picture = null;
    this.info = null;
    this.shown = this.shownCrc = 0;
    this.seekingTo = 0;
    this.clockState = 'time';
    this.stats = { presented: 0, dropped: 0 };
    for (const resolve of this.reads) resolve(null);
    this.reads = [];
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
