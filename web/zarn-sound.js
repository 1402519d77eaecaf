// The sound of <zarn-player>: an AudioWorklet that plays the 16-bit PCM the decoding
// worker sends it (through the port it is given in a "feed" message), and tells the
// page how much of the track it has played, which is the clock the pictures follow.
//
// From the page: feed {port}, flush {generation}, pause, play.
// To the page:   position {generation, played, at, starved, drained} now and then:
//                `played` track frames handed to the output by context time `at`.
'use strict';

// Sound held ahead, in seconds of the track: what the packets carry ahead of the
// pictures plus the pictures decoded ahead, with room to spare.
const kSecondsHeld = 8;
// Quanta between two reports to the page (128 frames each): some 20 to 90 ms; the page
// goes on from the last report by the context's clock.
const kReportEvery = 8;

class ZarnSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.channels = o.channels;
    this.step = o.trackRate / sampleRate;  // track frames per output frame
    this.capacity = Math.ceil(o.trackRate * kSecondsHeld);
    this.ring = new Float32Array(this.capacity * this.channels);
    this.readAt = 0;      // track frame counters; ring index = counter % capacity
    this.writeAt = 0;
    this.phase = 0;       // the fraction of a track frame between readAt and the next
    this.generation = 0;
    this.paused = true;
    this.ended = false;   // the worker has sent the last sound of this generation
    this.played = 0;
    this.quanta = 0;
    this.wasStarved = false;
    this.feed = null;
    this.frameEnd = 0;
    this.port.onmessage = (e) => this.command(e.data);
  }

  command(m) {
    switch (m.type) {
      case 'feed':
        this.feed = m.port;
        if (this.feed) this.feed.onmessage = (e) => this.take(e.data);
        break;
      case 'flush':
        this.generation = m.generation;
        this.readAt = this.writeAt = 0;
        this.phase = 0;
        this.played = 0;
        this.ended = false;
        this.report();
        break;
      case 'pause':
        this.paused = true;
        this.report();
        break;
      case 'play':
        this.paused = false;
        this.report();
        break;
      default:
        break;
    }
  }

  take(m) {
    if (m.type === 'end') {
      if (m.generation === this.generation) this.ended = true;
      return;
    }
    if (m.type !== 'pcm') return;
    if (m.generation === this.generation) {
      const samples = new Int16Array(m.buffer, 0, m.bytes >> 1);
      const frames = Math.floor(samples.length / this.channels);
      // What does not fit is dropped, as the library's own sound ring drops it.
      const room = this.capacity - (this.writeAt - this.readAt);
      const n = Math.min(frames, room);
      const c = this.channels;
      for (let i = 0; i < n; ++i) {
        const at = ((this.writeAt + i) % this.capacity) * c;
        for (let k = 0; k < c; ++k) this.ring[at + k] = samples[i * c + k] / 32768;
      }
      this.writeAt += n;
    }
    this.feed.postMessage({ type: 'free', buffer: m.buffer }, [m.buffer]);
  }

  sample(frame, channel) {
    return this.ring[(frame % this.capacity) * this.channels + channel];
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const length = out[0].length;
    const c = this.channels;
    let starved = false;
    for (let i = 0; i < length; ++i) {
      const available = this.writeAt - this.readAt;
      if (this.paused || available === 0) {
        if (!this.paused && !this.ended) starved = true;
        for (let k = 0; k < out.length; ++k) out[k][i] = 0;
        continue;
      }
      // Linear between the two track frames around the output frame (one frame when
      // the rates are the same).
      const next = available >= 2 ? this.readAt + 1 : this.readAt;
      for (let k = 0; k < out.length; ++k) {
        const channel = k < c ? k : c - 1;
        const a = this.sample(this.readAt, channel);
        out[k][i] = a + (this.sample(next, channel) - a) * this.phase;
      }
      this.phase += this.step;
      const whole = Math.floor(this.phase);
      this.phase -= whole;
      this.readAt += Math.min(whole, available);
    }
    this.played = this.readAt;
    this.frameEnd = currentTime + length / sampleRate;
    if (starved !== this.wasStarved || ++this.quanta >= kReportEvery) this.report(starved);
    return true;
  }

  report(starved = false) {
    this.quanta = 0;
    this.wasStarved = starved;
    const drained = this.ended && this.readAt >= this.writeAt;
    this.port.postMessage({ type: 'position', generation: this.generation, played: this.played,
                            at: this.frameEnd || currentTime, starved, drained, paused: this.paused });
  }
}

registerProcessor('zarn-sound', ZarnSound);
