// The benchmark page: the worker's work for every frame (the entry layer's step, and
// the conversion of the whole picture into RGBA for a 2D canvas) timed pass after pass on
// this page's own thread. Writes into <pre id="zarn-bench"> one line a measure,
//   NAME MS ms/frame X x real time
// and "done" at the end (bench/web/page_bench.py reads them).
'use strict';

(async () => {
  const out = document.getElementById('zarn-bench');
  const line = (text) => out.append(`${text}\n`);
  const params = new URLSearchParams(location.search);
  const movieName = params.get('movie') || 'demo.zrn';
  const passes = Math.max(1, Number(params.get('passes')) || 3);
  try {
    const response = await fetch(movieName);
    if (!response.ok) throw new Error(`${movieName}: HTTP ${response.status}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    const zarn = await ZarnModule();
    const R = ZarnRecords;
    const movie = zarn._ZarnWebCreate(bytes.length);
    zarn.HEAPU8.set(bytes, zarn._ZarnWebImage(movie));
    if (!zarn._ZarnWebOpen(movie, R.WANT_RGBA, R.FIRST_TRACK, 0)) {
      throw new Error(zarn.UTF8ToString(zarn._ZarnWebErrorText(movie)));
    }
    const info = R.read(zarn, zarn._ZarnWebGetInfo(movie), R.INFO);
    const fps = info.rateNumerator / info.rateDenominator;
    line(`movie ${movieName} ${info.width}x${info.height} ${info.frameCount} frames at ${fps.toFixed(3)} fps`);
    const measure = (name, convert, vector) => {
      zarn._ZarnWebSetVectorCode(vector ? 1 : 0);
      let best = Infinity;
      for (let pass = 0; pass <= passes; ++pass) {  // pass 0 warms up
        zarn._ZarnWebSeek(movie, 1);
        let frames = 0;
        const start = performance.now();
        for (let r; (r = zarn._ZarnWebStep(movie)) !== R.STEP.END;) {
          if (r !== R.STEP.PICTURE) continue;
          ++frames;
          if (convert) zarn._ZarnWebConvert(movie, 1);
        }
        const perFrame = (performance.now() - start) / frames;
        if (pass > 0) best = Math.min(best, perFrame);
      }
      line(`${name} ${best.toFixed(3)} ms/frame ${(1000 / best / fps).toFixed(1)} x real time`);
    };
    measure('decode+rgba', true, true);
    measure('decode+rgba-portable', true, false);
    measure('decode', false, true);
    zarn._ZarnWebSetVectorCode(1);
    zarn._ZarnWebClose(movie);
    line('done');
  } catch (error) {
    line(`failed ${error.message || error}`);
  }
})();
