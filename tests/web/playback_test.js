// The playing of web/zarn-playback.js (what the page's decoding worker runs) on a made-up
// movie of 10 frames at 10 a second, with a clock of the test's own: when pictures show,
// which are passed over when late, what the page is told, and how the sound's reports
// drive the clock.
//   node playback_test.js
'use strict';

const assert = require('assert');
const path = require('path');

const { Playback, kDecodeBurst } = require(path.join(__dirname, '..', '..', 'web', 'zarn-playback.js'));

const INFO = { frameCount: 10, rateNumerator: 10, rateDenominator: 1, sampleRate: 1000, track: 0 };

// Time that moves only when the test says, with the timers due meanwhile run in order.
class TestTime {
  constructor() {
    this.ms = 0;
    this.timers = new Map();
    this.next = 1;
  }
  now() { return this.ms; }
  setTimeout(f, ms) {
    this.timers.set(this.next, { at: this.ms + ms, f });
    return this.next++;
  }
  clearTimeout(id) { this.timers.delete(id); }
  // Runs the timers due up to `ms` from now, each at its own time.
  advance(ms) {
    const end = this.ms + ms;
    for (;;) {
      let first = null;
      for (const [id, t] of this.timers) if (t.at <= end && (!first || t.at < first[1].at)) first = [id, t];
      if (!first) break;
      this.timers.delete(first[0]);
      this.ms = Math.max(this.ms, first[1].at);
      first[1].f();
    }
    this.ms = end;
  }
  // The thread was busy for `ms`: time goes on, and only then the timers due run.
  stall(ms) {
    this.ms += ms;
    this.advance(0);
  }
}

// A playback with a host that records what it is asked to do.
function setUp({ fast = false, sound = false } = {}) {
  const time = new TestTime();
  const log = { decodes: [], drawn: [], passed: [], discarded: [], sound: [], posts: [] };
  const host = {
    decodeFrom: (frame) => log.decodes.push(frame),
    draw: (p) => log.drawn.push(p.frame),
    passedOver: (p) => log.passed.push(p.frame),
    discard: (p) => log.discarded.push(p.frame),
    sound: (command) => log.sound.push(command.type),
    hasSound: () => sound,
    post: (message) => log.posts.push(message),
  };
  const playback = new Playback(host, {
    now: () => time.now(), setTimeout: (f, ms) => time.setTimeout(f, ms), clearTimeout: (id) => time.clearTimeout(id),
  });
  // The decoder's pictures from `from` to `to`.
  const decode = (from, to) => {
    for (let n = from; n <= to; ++n) playback.arrived({ frame: n, crc: 0x1000 + n, damaged: 0 });
  };
  // Every frame the page was told of as played: [frame, dropped] pairs.
  const told = () => log.posts.filter((m) => m.type === 'frames').flatMap((m) => {
    const out = [];
    for (let i = 0; i < m.list.length; i += 3) {
      assert.strictEqual(m.list[i + 1], 0x1000 + m.list[i], 'the checksum goes with its frame');
      out.push([m.list[i], m.list[i + 2]]);
    }
    return out;
  });
  return { time, log, playback, decode, told };
}

const tests = {
  'at its rate each picture shows at its time, a late one is passed over, the page hears of every frame once'() {
    const { time, log, playback, decode, told } = setUp();
    playback.begin(INFO, false);
    assert.deepStrictEqual(log.decodes, [1]);
    decode(1, 3);
    // The first picture shows at once, as a still.
    assert.deepStrictEqual(log.drawn, [1]);
    assert.deepStrictEqual(log.posts.filter((m) => m.type === 'seeked').map((m) => [m.frame, m.shown]), [[1, 1]]);
    // Playing from the still starts over at its frame.
    playback.play(false, 0);
    assert.deepStrictEqual(log.decodes, [1, 1]);
    assert.deepStrictEqual(log.discarded, [2, 3]);
    decode(1, 4);
    time.advance(5);
    assert.deepStrictEqual(log.drawn, [1, 1]);
    time.advance(100);
    assert.deepStrictEqual(log.drawn, [1, 1, 2]);
    // Busy past frames 3 and 4's times: 3 is passed over, 4 drawn.
    time.stall(250);
    assert.deepStrictEqual(log.drawn, [1, 1, 2, 4]);
    assert.deepStrictEqual(log.passed, [3]);
    decode(5, 10);
    playback.decoderEnd({ crc: 0xABCD, bytes: 42 });
    time.advance(590);
    assert.ok(!log.posts.some((m) => m.type === 'ended'), 'the last frame lasts its time');
    time.advance(120);
    assert.deepStrictEqual(log.drawn, [1, 1, 2, 4, 5, 6, 7, 8, 9, 10]);
    const last = log.posts[log.posts.length - 1];
    assert.deepStrictEqual(last, { type: 'ended', soundCrc: 0xABCD, soundBytes: 42 });
    assert.deepStrictEqual(told(), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map((n) => [n, n === 3 ? 1 : 0]));
    const frames = log.posts.filter((m) => m.type === 'frames');
    assert.deepStrictEqual(frames[frames.length - 1], {
      type: 'frames', list: frames[frames.length - 1].list, shown: 10, crc: 0x100A, clock: 'time', presented: 10, dropped: 1 });
    // Told in a few batches, not frame by frame.
    assert.ok(frames.length <= 6, `${frames.length} batches`);
  },

  'a seek while paused shows its frame at once; playing goes on from there'() {
    const { time, log, playback, decode, told } = setUp();
    playback.begin(INFO, false);
    decode(1, 2);
    playback.seek(7);
    assert.deepStrictEqual(log.decodes, [1, 7]);
    assert.deepStrictEqual(log.discarded, [2]);
    decode(7, 8);
    assert.deepStrictEqual(log.drawn, [1, 7]);
    const seeked = log.posts.filter((m) => m.type === 'seeked').pop();
    assert.deepStrictEqual([seeked.frame, seeked.shown, seeked.crc], [7, 7, 0x1007]);
    assert.deepStrictEqual(told(), [], 'a still is not a frame played');
    playback.play(false, 0);
    assert.deepStrictEqual(log.decodes, [1, 7, 7]);
    decode(7, 9);
    time.advance(150);
    assert.deepStrictEqual(log.drawn, [1, 7, 7, 8]);
    playback.pause();
    assert.deepStrictEqual(told(), [[7, 0], [8, 0]], 'pausing tells the page where playing stopped');
    time.advance(1000);
    assert.deepStrictEqual(log.drawn, [1, 7, 7, 8]);
  },

  'the sound\'s reports are the clock, and when the track runs out the worker\'s own clock goes on'() {
    const { time, log, playback, decode } = setUp({ sound: true });
    playback.begin(INFO, false);
    decode(1, 1);
    playback.play(true, 0.05);
    assert.deepStrictEqual(log.sound, ['flush', 'flush', 'play']);
    assert.strictEqual(playback.clockKind, 'sound');
    decode(1, 6);
    const report = (played, extra = {}) => playback.heard({
      type: 'position', generation: playback.generation, played, starved: false, drained: false, paused: false, ...extra });
    // Frame 1 shows at once; nothing more until the sound has played.
    time.advance(500);
    assert.deepStrictEqual(log.drawn, [1, 1]);
    // 0.35 s handed out, 0.05 s of it not heard yet: frame 4 is due at 0.3 s.
    report(350);
    time.advance(2);
    assert.deepStrictEqual(log.drawn, [1, 1, 4]);
    assert.deepStrictEqual(log.passed, [2, 3]);
    // A report from before the last start is not heard.
    playback.heard({ type: 'position', generation: playback.generation - 1, played: 5000, starved: false, drained: false });
    // Between reports the clock goes on by itself.
    time.advance(100);
    assert.deepStrictEqual(log.drawn, [1, 1, 4, 5]);
    // Starved, the clock waits for the sound.
    report(450, { starved: true });
    time.advance(500);
    assert.deepStrictEqual(log.drawn, [1, 1, 4, 5]);
    // The track ends at 0.5 s: the pictures after go on by the worker's clock.
    report(550, { drained: true });
    assert.strictEqual(playback.clockKind, 'time');
    time.advance(110);
    assert.deepStrictEqual(log.drawn, [1, 1, 4, 5, 6]);
  },

  'a new worklet (the page left and come back to) takes the sound from the frame shown'() {
    const { time, log, playback, decode } = setUp({ sound: true });
    playback.begin(INFO, false);
    decode(1, 1);
    playback.play(true, 0);
    decode(1, 6);
    playback.heard({ type: 'position', generation: playback.generation, played: 300, starved: false, drained: false,
                     paused: false });
    time.advance(2);
    assert.strictEqual(playback.shown, 4);
    playback.pause();
    playback.soundChanged();
    log.sound.length = log.decodes.length = 0;
    playback.play(true, 0);
    // The new worklet hears of the generation its sound belongs to, and the decoder
    // starts over at the frame shown.
    assert.deepStrictEqual(log.sound, ['flush', 'play']);
    assert.deepStrictEqual(log.decodes, [4]);
    assert.strictEqual(playback.clockKind, 'sound');
  },

  'at its rate the pictures are decoded a few at a time, each shows at its time, none is passed over'() {
    // The decoding worker's loop: six picture buffers, decoding after each wake while
    // the playback wants pictures and a buffer is free.
    const info = { ...INFO, frameCount: 40 };
    const time = new TestTime();
    let free = 6, next = 1, ended = false, pumping = false;
    const bursts = [], late = [], passed = [];
    let playback = null;
    const pump = () => {
      if (pumping || ended || !playback.wantsPictures(free)) return;
      pumping = true;
      let n = 0;
      for (; free > 0 && next <= info.frameCount; ++n) {
        --free;
        playback.arrived({ frame: next++, crc: 0, damaged: 0 });
      }
      if (n) bursts.push(n);
      if (next > info.frameCount) {
        ended = true;
        playback.decoderEnd({ crc: 0, bytes: 0 });
      }
      pumping = false;
    };
    playback = new Playback({
      decodeFrom(frame) {
        next = frame;
        ended = false;
        pump();
      },
      draw(p) {
        if (playback.playing && time.now() > playback.frameTime(p.frame) * 1000 + 1.5) late.push(p.frame);
        ++free;
      },
      passedOver(p) {
        passed.push(p.frame);
        ++free;
      },
      discard: () => ++free,
      sound() {},
      hasSound: () => false,
      post() {},
    }, {
      now: () => time.now(),
      setTimeout: (f, ms) => time.setTimeout(() => { f(); pump(); }, ms),
      clearTimeout: (id) => time.clearTimeout(id),
    });
    playback.begin(info, false);
    playback.play(false, 0);
    bursts.length = 0;
    time.advance(4100);
    assert.ok(playback.ended);
    assert.deepStrictEqual(passed, []);
    assert.deepStrictEqual(late, []);
    assert.strictEqual(free, 6, 'every buffer is back');
    // After the first fill, bursts of the same size (the last may be smaller).
    assert.ok(bursts.length > 1 && bursts.slice(1, -1).every((n) => n === kDecodeBurst), `bursts ${bursts}`);
  },

  'as fast as it decodes each picture shows as it comes, and the end follows the last'() {
    const { log, playback, decode, told } = setUp({ fast: true });
    playback.begin(INFO, true);
    decode(1, 1);
    playback.play(false, 0);
    assert.strictEqual(playback.clockKind, 'fast');
    decode(1, 10);
    playback.decoderEnd({ crc: 1, bytes: 2 });
    assert.deepStrictEqual(log.drawn, [1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    assert.deepStrictEqual(told().map(([n]) => n), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    assert.strictEqual(log.posts[log.posts.length - 1].type, 'ended');
    // Played again after the end, it starts over at frame 1.
    playback.play(false, 0);
    assert.deepStrictEqual(log.decodes, [1, 1, 1]);
  },
};

let failed = 0;
for (const [name, test] of Object.entries(tests)) {
  try {
    test();
    console.log(`ok   ${name}`);
  } catch (error) {
    ++failed;
    console.log(`FAIL ${name}\n${error.stack}`);
  }
}
process.exit(failed ? 1 : 0);
