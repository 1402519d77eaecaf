// The records of the module's entry layer (web/module/zarn_web.h), read from the
// module's memory: every field is a 32-bit word, in the header's order. Loaded by the
// decoding worker (importScripts) and by node.
'use strict';

const ZarnRecords = (() => {
  const fields = (names) => Object.freeze(names);
  const INFO = fields(['width', 'height', 'codedWidth', 'codedHeight', 'scalingMode', 'frameCount',
    'rateNumerator', 'rateDenominator', 'hasAlpha', 'grayscale', 'keyFrames', 'trackCount', 'track',
    'sampleRate', 'channels', 'lumaPitch', 'chromaPitch', 'chromaWidth', 'chromaHeight']);
  const TRACK = fields(['id', 'sampleRate', 'channels', 'bits', 'playable']);
  const FRAME = fields(['frame', 'lumaCrc', 'damaged', 'pcmBytes', 'pcm', 'luma', 'cb', 'cr', 'alpha',
    'pcmCrc', 'pcmTotal']);
  const PIXELS = fields(['rgba', 'pitch', 'rectCount']);  // then the rectangles, four words each
  const SIGNED = new Set(['track']);

  // The record of `names` at byte address `at` as a plain object.
  function read(module, at, names) {
    const words = module.HEAPU32;
    const base = at >>> 2;
    const out = {};
    for (let i = 0; i < names.length; ++i) {
      const v = words[base + i];
      out[names[i]] = SIGNED.has(names[i]) ? v | 0 : v;
    }
    return out;
  }

  // One field, without making an object (for what a step reads every frame).
  function field(module, at, names, name) {
    return module.HEAPU32[(at >>> 2) + names.indexOf(name)];
  }

  function pixels(module, at) {
    const p = read(module, at, PIXELS);
    const base = (at >>> 2) + PIXELS.length;
    p.rects = [];
    for (let i = 0; i < p.rectCount && i < 8; ++i) {
      const r = module.HEAPU32.subarray(base + 4 * i, base + 4 * i + 4);
      p.rects.push({ x: r[0], y: r[1], width: r[2], height: r[3] });
    }
    return p;
  }

  // The steps' results (ZARN_WEB_*).
  const STEP = Object.freeze({ END: 0, PICTURE: 1, SOUND: 2, CUT: -1 });
  const FIRST_TRACK = 0xFFFFFFFF;
  const WANT_RGBA = 1;
  const WANT_CHECKSUMS = 2;

  return Object.freeze({ INFO, TRACK, FRAME, PIXELS, STEP, FIRST_TRACK, WANT_RGBA, WANT_CHECKSUMS, read, field, pixels });
})();

if (typeof module !== 'undefined') module.exports = ZarnRecords;
