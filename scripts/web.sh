#!/usr/bin/env bash
# Builds the web player into build/web/: the demo page (index.html), the <zarn-player>
# element with its worker and sound worklet, the library as WebAssembly (zarn.js,
# zarn.wasm, from the wasm preset) and the demo movie (made by scripts/make_demo.sh from
# a release build when it is missing). build/web/ is a static site: copy it to any web
# server.
#   bash scripts/web.sh                 # build
#   bash scripts/web.sh --serve [PORT]  # build, then serve it on http://127.0.0.1:PORT/ (8000)
#   bash scripts/web.sh --test          # build, then the browser tests (headless chromium)
#   bash scripts/web.sh --bench         # build, then the benchmark page's figures
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
jobs=${ZARN_JOBS:-$(nproc)}
bash scripts/setup.sh
export NODE_PATH=/usr/share/nodejs
# The system's python, which has selenium (python3-selenium).
python=/usr/bin/python3
[ -x "$python" ] || python=python3

cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs" --target zarn_web_module

# The tests make movies of their own; the site itself needs the demo movie.
if [ "$mode" != --test ] && [ ! -f build/release/demo.zrn ]; then
  echo "web: making the demo movie (release build, scripts/make_demo.sh)"
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs" --target zrn zarn_make_demo
  bash scripts/make_demo.sh >/dev/null
fi

site=build/web
mkdir -p "$site"
cp web/index.html web/bench.html web/*.js "$site/"
cp build/wasm/web/zarn.js build/wasm/web/zarn.wasm "$site/"
if [ -f build/release/demo.zrn ]; then cp build/release/demo.zrn "$site/demo.zrn"; fi
echo "web: the site is in $site/ ($(du -sh "$site" | cut -f1))"

case "$mode" in
  --serve)
    port=${2:-8000}
    echo "web: serving $site on http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec "$python" -m http.server "$port" --bind 127.0.0.1 --directory "$site"
    ;;
  --test)
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs" --target zrn ZarnPlay zarn_write_sample
    exec "$python" tests/web/browser_test.py --site "$site" --native build/release
    ;;
  --bench)
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs" --target bench_web
    exec "$python" bench/web/page_bench.py --site "$site" --native build/release
    ;;
  "") ;;
  *) echo "usage: bash scripts/web.sh [--serve [PORT] | --test | --bench]" >&2; exit 1 ;;
esac
