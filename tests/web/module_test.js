// The page's module as its decoding worker sees it: the exported calls, and the records
// read through web/zarn-records.js, on the sample movie.
//   node module_test.js MODULE_DIR SAMPLE.zrn
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');

const [moduleDir, samplePath] = process.argv.slice(2).map((p) => path.resolve(p));
const ZarnModule = require(path.join(moduleDir, 'zarn.js'));
const R = require(path.join(__dirname, '..', '..', 'web', 'zarn-records.js'));

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes, crc = 0) {
  let c = ~crc >>> 0;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return ~c >>> 0;
}

function openMovie(zarn, bytes, flags) {
  const movie = zarn._ZarnWebCreate(bytes.length);
  zarn.HEAPU8.set(bytes, zarn._ZarnWebImage(movie));
  return { movie, opened: zarn._ZarnWebOpen(movie, flags, R.FIRST_TRACK, 0) === 1 };
}

const tests = {
  async 'the sample: records, planes and sound as the worker reads them'(zarn) {
    const { movie, opened } = openMovie(zarn, fs.readFileSync(samplePath), R.WANT_RGBA | R.WANT_CHECKSUMS);
    assert.ok(opened);
    const info = R.read(zarn, zarn._ZarnWebGetInfo(movie), R.INFO);
    assert.deepStrictEqual([info.width, info.height, info.frameCount, info.rateNumerator, info.rateDenominator],
                           [160, 120, 45, 15, 1]);
    assert.deepStrictEqual([info.track, info.sampleRate, info.channels, info.trackCount, info.keyFrames],
                           [0, 22050, 1, 1, 3]);
    assert.deepStrictEqual(R.read(zarn, zarn._ZarnWebTrack(movie, 0), R.TRACK),
                           { id: 0, sampleRate: 22050, channels: 1, bits: 16, playable: 1 });
    assert.strictEqual(zarn._ZarnWebTrack(movie, 1), 0);
    const record = zarn._ZarnWebGetFrame(movie);
    let pictures = 0, soundCrc = 0, soundBytes = 0;
    for (;;) {
      const result = zarn._ZarnWebStep(movie);
      const f = R.read(zarn, record, R.FRAME);
      soundCrc = crc32(zarn.HEAPU8.subarray(f.pcm, f.pcm + f.pcmBytes), soundCrc);
      soundBytes += f.pcmBytes;
      if (result === R.STEP.END) break;
      assert.strictEqual(result, R.STEP.PICTURE);
      assert.strictEqual(f.frame, ++pictures);
      let luma = 0;
      for (let y = 0; y < info.codedHeight; ++y) {
        const row = f.luma + y * info.lumaPitch;
        luma = crc32(zarn.HEAPU8.subarray(row, row + info.codedWidth), luma);
      }
      assert.strictEqual(f.lumaCrc, luma, `frame ${f.frame}`);
      const pixels = R.pixels(zarn, zarn._ZarnWebConvert(movie, 0));
      assert.strictEqual(pixels.pitch, 160 * 4);
      assert.ok(pixels.rects.length >= 1 && pixels.rects.length <= 8);
      if (f.frame === 1) assert.deepStrictEqual(pixels.rects, [{ x: 0, y: 0, width: 160, height: 120 }]);
    }
    assert.strictEqual(pictures, 45);
    const last = R.read(zarn, record, R.FRAME);
    assert.strictEqual(soundBytes, 132300);
    assert.strictEqual(last.pcmTotal, soundBytes);
    assert.strictEqual(last.pcmCrc, soundCrc);
    assert.strictEqual(zarn._ZarnWebSeek(movie, 16), 16);
    assert.strictEqual(zarn._ZarnWebFrameAtTime(movie, 1000), 16);
    const keys = [];
    for (let n = 1; n <= 45; ++n) if (zarn._ZarnWebIsKeyFrame(movie, n)) keys.push(n);
    assert.deepStrictEqual(keys, [1, 16, 31]);
    zarn._ZarnWebClose(movie);
  },

  async 'a file that is not a movie is refused with its reason'(zarn) {
    const { movie, opened } = openMovie(zarn, new TextEncoder().encode('<html>a page</html>'), 0);
    assert.ok(!opened);
    assert.strictEqual(zarn.UTF8ToString(zarn._ZarnWebErrorText(movie)), 'Not a Zarn file.');
    assert.strictEqual(zarn._ZarnWebGetInfo(movie), 0);
    zarn._ZarnWebClose(movie);
  },

  async 'the version is the library header\'s'(zarn) {
    assert.match(zarn.UTF8ToString(zarn._ZarnVersion()), /^\d+\.\d+\.\d+$/);
  },
};

(async () => {
  const zarn = await ZarnModule({ wasmBinary: fs.readFileSync(path.join(moduleDir, 'zarn.wasm')) });
  let failed = 0;
  for (const [name, test] of Object.entries(tests)) {
    try {
      await test(zarn);
      console.log(`ok   ${name}`);
    } catch (error) {
      ++failed;
      console.log(`FAIL ${name}\n${error.stack}`);
    }
  }
  process.exit(failed ? 1 : 0);
})();
