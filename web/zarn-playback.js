// Playing a movie in the decoding worker of <zarn-player>: the pictures decoded ahead
// wait in a queue and are shown when the clock reaches their time (the ones a later
// picture has overtaken are passed over), the clock being the sound worklet's played
// position while the sound plays, the worker's own clock otherwise. The page hears of
// it in batches (the frames played, a few times a second) and at once of what it must
// show at once (a seek's frame, the end), so that its thread does next to nothing
// while a movie plays.
//
// Loaded by the decoding worker (importScripts) and by node, for its tests.
'use strict';

const ZarnPlayback = (() => {
  // Milliseconds between two batches of played frames sent to the page while playing.
  const kBatchEvery = 250;
  // How long the clock goes on from the sound's last report without a new one.
  const kLongestExtrapolation = 0.1;
  // At the movie's rate the pictures are decoded ahead a few at a time, one after the
  // other, once this many buffers are free (or the queue is down to its last picture):
  // so the decoder finds its tables and reference pictures still in the processor's
  // caches, which a picture decoded at each wake of a thread that slept in between
  // does not (the worker's thread took some 15 % more time that way).
  const kDecodeBurst = 3;

  // The playback clock, in seconds of the movie. `now` gives milliseconds.
  class Clock {
    constructor(now) {
      this.milliseconds = now;
      this.base = 0;         // movie time at the anchor
      this.anchor = 0;       // milliseconds at the anchor (time mode)
      this.running = false;
      this.sound = null;     // {rate, latency, report, heardAt} in sound mode
    }
    get kind() { return this.sound ? 'sound' : 'time'; }
    useTime(at) {
      this.sound = null;
      this.base = at;
      this.anchor = this.milliseconds();
    }
    useSound(rate, latency, at) {
      this.sound = { rate, latency, report: null, heardAt: 0 };
      this.base = at;
    }
    // Starts over at movie time `at` (a seek); the sound's position starts from 0 again.
    restart(at) {
      this.base = at;
      this.anchor = this.milliseconds();
      if (this.sound) this.sound.report = null;
    }
    start() {
      if (!this.sound && !this.running) this.anchor = this.milliseconds();
      this.running = true;
    }
    stop() {
      if (!this.sound && this.running) this.base = this.now();
      this.running = false;
    }
    // A position report of the sound worklet.
    heard(report) {
      this.sound.report = report;
      this.sound.heardAt = this.milliseconds();
    }
    now() {
      const s = this.sound;
      if (s) {
        const r = s.report;
        if (!r) return this.base;
        let played = r.played;
        // Between reports the sound goes on at its rate, while it has data.
        if (this.running && !r.paused && !r.starved) {
          const since = (this.milliseconds() - s.heardAt) / 1000;
          played += Math.min(Math.max(since, 0), kLongestExtrapolation) * s.rate;
        }
        return this.base + Math.max(played / s.rate - s.latency, 0);
      }
      return this.running ? this.base + (this.milliseconds() - this.anchor) / 1000 : this.base;
    }
  }

  // host: decodeFrom(frame) (the decoder starts over there: the next pictures it hands
  // to arrived() are that frame and those after it), draw(picture) and passedOver(picture)
  // (each takes the picture's buffer over), discard(picture) (its buffer is free again),
  // sound(command) (to the worklet, when there is one: flush {generation}, play, pause),
  // hasSound() and post(message) (to the page).
  // timers: {now, setTimeout, clearTimeout}.
  //
  // To the page: frames {list, shown, crc, clock, presented, dropped} (list: frame, crc,
  // dropped for every frame played since the last batch), seeked {frame, shown, crc,
  // clock}, ended {soundCrc, soundBytes}, notice {text}.
  class Playback {
    constructor(host, timers) {
      this.host = host;
      this.timers = timers;
      this.clock = new Clock(timers.now);
      this.info = null;
      this.fast = false;
      this.latency = 0;
      this.queue = [];          // pictures not shown yet, in frame order
      this.generation = 0;
      this.shown = 0;           // the frame on the canvas
      this.shownCrc = 0;
      this.still = false;       // shown while paused: it plays again when playing starts
      this.seekingTo = 0;       // the frame a seek waits for (0: none)
      this.decoderEnded = false;
      this.soundSum = { crc: 0, bytes: 0 };
      this.playing = false;
      this.ended = false;
      this.presented = 0;
      this.dropped = 0;
      this.batch = [];
      this.batchAt = 0;
      this.wakeTimer = 0;
      this.wake = () => this.present();
    }

    // A movie opened: its first picture shows as a still.
    begin(info, fast) {
      this.close();
      this.info = info;
      this.fast = fast;
      this.restartAt(1);
    }

    close() {
      this.stopWaking();
      for (const p of this.queue) this.host.discard(p);
      this.queue = [];
      this.info = null;
      this.playing = false;
      this.ended = false;
      this.still = false;
      this.shown = this.shownCrc = this.seekingTo = 0;
      this.presented = this.dropped = 0;
      this.batch = [];
      this.clock = new Clock(this.timers.now);
    }

    frameTime(frame) { return (frame - 1) * this.info.rateDenominator / this.info.rateNumerator; }
    get duration() { return this.frameTime(this.info.frameCount + 1); }

    // sound: the worklet plays (its context runs), with `latency` seconds between what
    // it hands out and what is heard.
    play(sound, latency) {
      if (!this.info || this.playing) return;
      this.playing = true;
      this.latency = latency || 0;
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
      if (sound && (from || !this.clock.sound)) {
        // The sound joins at the frame to show next; the pictures follow it.
        this.restartAt(from || this.nextFrame(), true);
      } else if (!sound) {
        if (from) this.restartAt(from);
        if (this.clock.sound) this.clock.useTime(this.nextDue());
      }
      if (sound) this.host.sound({ type: 'play' });
      this.clock.start();
      this.schedule();
    }

    pause() {
      if (!this.playing) return;
      this.playing = false;
      this.stopWaking();
      this.clock.stop();
      this.host.sound({ type: 'pause' });
      this.report();
    }

    // Shows frame n exactly: the decoder starts over at the key frame before it.
    seek(frame) {
      if (this.info) this.restartAt(frame, !!this.clock.sound);
    }

    // The decoder hands out another track's sound: the frame shown plays again with it.
    trackChanged(info) {
      this.info = info;
      this.soundChanged();
    }

    // Another worklet plays the sound from now on (the page made a new one): it knows
    // nothing of the sound sent before, so the frame shown plays again with it.
    soundChanged() {
      if (this.clock.sound) this.clock.useTime(this.frameTime(this.shown || 1));
      this.still = this.shown > 0;
    }

    // A position report of the sound worklet.
    heard(m) {
      if (m.type !== 'position' || m.generation !== this.generation || !this.clock.sound) return;
      const last = this.clock.sound.report;
      this.clock.heard(m);
      // A track shorter than the pictures: the rest plays by the worker's clock.
      if (m.drained && this.playing) {
        const at = this.clock.now();
        this.clock.useTime(at);
        this.clock.running = false;
        this.clock.start();
      }
      // The clock moves again (the first report of a start, the sound back after
      // running dry): the wake set while it stood still is set anew.
      if (this.playing && (!last || last.starved || last.paused || m.drained)) {
        this.stopWaking();
        this.schedule();
      }
    }

    // A picture from the decoder: {frame, crc, damaged, ...what the drawing takes}.
    arrived(p) {
      if (this.seekingTo && p.frame === this.seekingTo) {
        // A seek's frame: played from now on, or shown at once as a still.
        this.seekingTo = 0;
        this.clock.restart(this.frameTime(p.frame));
        if (this.playing) {
          this.clock.start();
          this.queue.push(p);
        } else {
          this.host.draw(p);
          this.shown = p.frame;
          this.shownCrc = p.crc >>> 0;
          this.still = true;
        }
        this.report();
        this.host.post({ type: 'seeked', frame: p.frame, shown: this.shown, crc: this.shownCrc,
                         clock: this.clockKind });
      } else {
        this.queue.push(p);
      }
      if (this.fast && this.playing) this.drainFast();
      else this.schedule();
    }

    // Every picture of this start has been handed out; sum: the sound's {crc, bytes}.
    decoderEnd(sum) {
      this.decoderEnded = true;
      this.soundSum = sum;
      if (this.fast) this.drainFast();
      else this.schedule();
    }

    get clockKind() { return this.fast ? 'fast' : this.clock.kind; }

    // The pictures held.
    get waiting() { return this.queue.length; }

    // Whether the decoder is to decode ahead now, `free` picture buffers being free (it
    // then goes on while there are any): as fast as it decodes, when the queue is empty;
    // at the movie's rate, in bursts; else (a still, a seek) at once.
    wantsPictures(free) {
      if (free === 0) return false;
      if (this.fast) return this.queue.length === 0;
      if (!this.playing || this.seekingTo) return true;
      return free >= kDecodeBurst || this.queue.length <= 1;
    }

    // A frame played: drawn, or passed over when a later one is due already.
    show(p, dropped) {
      if (dropped) {
        this.host.passedOver(p);
      } else {
        if (p.damaged) this.host.post({ type: 'notice', text: `Frame ${p.frame} is damaged: the picture before it stays.` });
        this.host.draw(p);
      }
      this.shown = p.frame;
      this.shownCrc = p.crc >>> 0;
      this.still = false;
      ++this.presented;
      if (dropped) ++this.dropped;
      this.batch.push(p.frame, this.shownCrc, dropped ? 1 : 0);
      if (this.timers.now() - this.batchAt >= kBatchEvery) this.report();
    }

    // The frames played since the last batch, and where playing stands.
    report() {
      this.batchAt = this.timers.now();
      this.host.post({ type: 'frames', list: this.batch, shown: this.shown, crc: this.shownCrc,
                       clock: this.clockKind, presented: this.presented, dropped: this.dropped });
      this.batch = [];
    }

    // When woken: the newest picture that is due, the ones before it passed over.
    present() {
      this.wakeTimer = 0;
      if (!this.playing || this.fast) return;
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

    // Wakes when the next picture (or the end) is due; nothing runs between pictures.
    // Without a picture in hand, the next one's arrival wakes it.
    schedule() {
      if (!this.playing || this.fast || this.wakeTimer) return;
      let at;
      if (this.queue.length && !this.seekingTo) at = this.frameTime(this.queue[0].frame);
      else if (this.decoderEnded && !this.seekingTo) at = this.duration;
      else return;
      // A millisecond late rather than early: woken early, it would sleep again at once.
      const wait = Math.max((at - this.clock.now()) * 1000, 0) + 1;
      this.wakeTimer = this.timers.setTimeout(this.wake, wait);
    }

    stopWaking() {
      if (this.wakeTimer) this.timers.clearTimeout(this.wakeTimer);
      this.wakeTimer = 0;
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
      this.host.sound({ type: 'pause' });
      this.report();
      this.host.post({ type: 'ended', soundCrc: this.soundSum.crc >>> 0, soundBytes: this.soundSum.bytes });
    }

    // The next picture to show, and its time.
    nextFrame() {
      if (this.seekingTo) return this.seekingTo;
      if (this.queue.length) return this.queue[0].frame;
      return this.shown ? Math.min(this.shown + 1, this.info.frameCount) : 1;
    }
    nextDue() { return this.frameTime(this.nextFrame()); }

    // A new start at `frame`: the decoder starts over there, the pictures and the sound
    // held are thrown away.
    restartAt(frame, withSound = false) {
      ++this.generation;
      this.stopWaking();
      for (const p of this.queue) this.host.discard(p);
      this.queue = [];
      this.decoderEnded = false;
      this.ended = false;
      this.host.sound({ type: 'flush', generation: this.generation });
      if (withSound && this.host.hasSound()) {
        this.clock.useSound(this.info.sampleRate, this.latency, this.frameTime(frame));
      }
      this.seekingTo = frame;
      this.clock.restart(this.frameTime(frame));
      this.host.decodeFrom(frame);
    }
  }

  return Object.freeze({ Clock, Playback, kBatchEvery, kDecodeBurst });
})();

if (typeof module !== 'undefined') module.exports = ZarnPlayback;
