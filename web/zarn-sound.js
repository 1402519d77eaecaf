// The sound of <zarn-player>: an AudioWorklet that plays the 16-bit PCM the decoding
// worker sends it, and tells the worker how much of the track it has played, which is
// the clock the pictures follow. Everything goes through the port of the channel the
// page hands it in a "feed" message (the worker holds the other end), so that the
// page's own thread takes no part in playing.
//
// From the page:   feed {port}.
// From the worker: pcm {generation, buffer, bytes}, end {generation}, flush {generation},
//                  pause, play.
// To the worker:   position {generation, played, starved, drained, paused, freed} now and
//                  then: `played` track frames handed to the output so far, and the
//                  buffers of pcm messages taken since the last report.
'use strict';

// Sound held ahead, in seconds of the track: what the packets carry ahead of the
// pictures plus the pictures decoded ahead, with room to spare.
const kSecondsHeld = 8;
// Quanta between two reports (128 frames each; the device takes several at a time): some
// 20 to 90 ms. The worker goes on from the last report by its own clock.
const kReportEvery = 8;

class ZarnSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.channels = o.channels;
    this.step = o.trackRate / sampleRate;  // track frames per output frame
    this.capacity = Math.ceil(o.trackRate * kSecondsHeld);
    // One ring a channel, so that a quantum at the track's own rate is a copy or two.
    this.rings = [];
    for (let k = 0; k < this.channels; ++k) this.rings.push(new Float32Array(this.capacity));
    this.readAt = 0;      // track frame counters; ring index = counter % capacity
    this.writeAt = 0;
    this.phase = 0;       // the fraction of a track frame between readAt and the next
    this.generation = 0;
    this.paused = true;
    this.ended = false;   // the worker has sent the last sound of this generation
    this.quanta = 0;
    this.wasStarved = false;
    this.feed = null;
    this.freed = [];      // buffers to give back with the next report
    this.port.onmessage = (e) => {
      if (e.data.type !== 'feed') return;
      this.feed = e.data.port;
      this.feed.onmessage = (m) => this.command(m.data);
    };
  }

  command(m) {
    switch (m.type) {
      case 'pcm':
        this.take(m);
        break;
      case 'end':
        if (m.generation === this.generation) this.ended = true;
        break;
      case 'flush':
        this.generation = m.generation;
        this.readAt = this.writeAt = 0;
        this.phase = 0;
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
    if (m.generation === this.generation) {
      const samples = new Int16Array(m.buffer, 0, m.bytes >> 1);
      const c = this.channels;
      // What does not fit is dropped, as the library's own sound ring drops it.
      const frames = Math.min(Math.floor(samples.length / c), this.capacity - (this.writeAt - this.readAt));
      for (let k = 0; k < c; ++k) {
        const ring = this.rings[k];
        let at = this.writeAt % this.capacity;
        for (let i = 0; i < frames; ++i) {
          ring[at] = samples[i * c + k] / 32768;
          if (++at === this.capacity) at = 0;
        }
      }
      this.writeAt += frames;
    }
    this.freed.push(m.buffer);
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const length = out[0].length;
    const available = this.writeAt - this.readAt;
    let written = 0;
    if (!this.paused && available > 0) {
      written = this.step === 1 ? this.copy(out, Math.min(length, available)) : this.resample(out, length);
    }
    if (written < length) for (const channel of out) channel.fill(0, written);
    const starved = !this.paused && !this.ended && written < length;
    if (starved !== this.wasStarved || ++this.quanta >= kReportEvery) this.report(starved);
    return true;
  }

  // The track's frames as they are: from the rings, in at most two pieces.
  copy(out, n) {
    const start = this.readAt % this.capacity;
    const first = Math.min(n, this.capacity - start);
    for (let k = 0; k < out.length; ++k) {
      const ring = this.rings[Math.min(k, this.channels - 1)];
      out[k].set(ring.subarray(start, start + first));
      if (first < n) out[k].set(ring.subarray(0, n - first), first);
    }
    this.readAt += n;
    return n;
  }

  // Linear between the two track frames around each output frame; the frames written.
  resample(out, length) {
    const capacity = this.capacity;
    let i = 0;
    for (; i < length; ++i) {
      const available = this.writeAt - this.readAt;
      if (available === 0) break;
      const a = this.readAt % capacity;
      const b = available >= 2 ? (a + 1) % capacity : a;
      for (let k = 0; k < out.length; ++k) {
        const ring = this.rings[Math.min(k, this.channels - 1)];
        out[k][i] = ring[a] + (ring[b] - ring[a]) * this.phase;
      }
      this.phase += this.step;
      const whole = Math.floor(this.phase);
      this.phase -= whole;
      this.readAt += Math.min(whole, available);
    }
    return i;
  }

  report(starved = false) {
    this.quanta = 0;
    this.wasStarved = starved;
    if (!this.feed) return;
    const drained = this.ended && this.readAt >= this.writeAt;
    const freed = this.freed;
    this.freed = [];
    this.feed.postMessage({ type: 'position', generation: this.generation, played: this.readAt, starved, drained,
                            paused: this.paused, freed }, freed);
  }
}

registerProcessor('zarn-sound', ZarnSound);
