#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (preset fuzz: clang, ASan + UBSan) and runs
# them on copies of the committed seed corpora in tests/fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh                short run (CI runs this): every committed input once,
#                                  then each target in turn on one core for a fixed number
#                                  of inputs (about 15 s each), then the whole programs for
#                                  a fixed number of runs (about 30 s). Its mutations come
#                                  from FUZZ_SEED (default 1) and its address space is not
#                                  randomised, so the same binaries and corpora give the
#                                  same run on a machine; FUZZ_SECONDS (default 60) bounds
#                                  each target on a slow machine (a run it ends says so)
#   scripts/fuzz.sh --long         long run: all targets at once for FUZZ_SECONDS each
#                                  (default 1800), in fork mode with FUZZ_WORKERS
#                                  processes in all (default 6), going on after a finding,
#                                  and the whole programs beside them (2 more processes);
#                                  a new random seed each run
#   scripts/fuzz.sh --programs     only the whole programs, for FUZZ_SECONDS (default 60):
#                                  zrn and ZarnPlay of the asan build on mutated movies,
#                                  pictures, sounds, WebM files (from zrn export) and
#                                  packed players, each run within
#                                  30 s, 1 GB and 256 MB of output (scripts/fuzz_programs.py)
#   scripts/fuzz.sh --seeds        only rewrites tests/fuzz/corpus from the test writers
#   scripts/fuzz.sh --replay       only runs every committed input once (no fuzzing)
#
# Findings land in build/fuzz/findings/<target>/ (crash-*, timeout-*, oom-*; for the
# programs one folder a finding, with its input, command line and output). The long
# run keeps its grown corpora in build/fuzz/corpus-long/<target>/; they are not
# committed. To keep a finding: fix it, add a regression test in the area's tests,
# and copy the input into tests/fuzz/corpus/<target>/, where every short run replays it.
# The log of each run is in build/fuzz/logs/; the last status line of each target gives
# its executions.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=short
case "${1:-}" in
  --long) mode=long ;;
  --seeds) mode=seeds ;;
  --replay) mode=replay ;;
  --programs) mode=programs ;;
  "") ;;
  *) echo "usage: $0 [--long|--programs|--seeds|--replay]" >&2; exit 2 ;;
esac

targets=(fuzz_movie fuzz_video_plane fuzz_audio fuzz_options fuzz_webm fuzz_encode_input fuzz_player_file)
build=build/fuzz
bin=$build/tests/fuzz
jobs=${ZARN_JOBS:-$(nproc)}

# The whole programs on mutated inputs for $1 seconds with $2 runs at once (the rest of
# the arguments go to fuzz_programs.py); their findings in $build/findings/programs/.
programs() {
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs" --target zrn ZarnPlay zarn_write_sample >/dev/null
  rm -rf "$build/findings/programs"
  mkdir -p "$build/findings/programs" "$build/logs"
  python3 scripts/fuzz_programs.py --build build/asan --seconds "$1" --jobs "$2" "${@:3}" \
    --findings "$build/findings/programs" | tee "$build/logs/programs.log"
}

if [ "$mode" = programs ]; then
  programs "${FUZZ_SECONDS:-60}" "${FUZZ_PROGRAM_JOBS:-2}"
  exit $?
fi

cmake --preset fuzz >/dev/null
# The seed writer is built only when the seeds are written.
extra=()
[ "$mode" = seeds ] && extra=(zarn_fuzz_corpus)
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}" "${extra[@]}"

if [ "$mode" = seeds ]; then
  rm -rf "$build/seeds"
  "$bin/zarn_fuzz_corpus" "$build/seeds"
  for t in "${targets[@]}"; do
    # fuzz_webm's seeds are files zrn export and the WebM tests' writer made, kept as they are.
    [ -d "$build/seeds/$t" ] || continue
    mkdir -p "tests/fuzz/corpus/$t"
    cp "$build/seeds/$t"/* "tests/fuzz/corpus/$t/"
  done
  exit 0
fi

mkdir -p "$build/logs"
# Leaks are looked for by the stress tests; a fuzz input is judged by crashes, sanitizer
# reports, hangs (10 s) and memory beyond 2 GB.
common=(-timeout=10 -rss_limit_mb=2048 -detect_leaks=0 -print_final_stats=1)
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0

# Every committed input once; false when one fails.
replay() {
  local failed=0 inputs=0
  for t in "${targets[@]}"; do
    inputs=$((inputs + $(find "tests/fuzz/corpus/$t" -type f | wc -l)))
    "$bin/$t" "${common[@]}" -runs=0 "tests/fuzz/corpus/$t" >"$build/logs/$t.replay.log" 2>&1 \
      || { echo "$t: a committed input fails (see $build/logs/$t.replay.log)"; tail -40 "$build/logs/$t.replay.log"; failed=1; }
  done
  [ "$failed" = 0 ] && echo "replay: the $inputs committed inputs of ${#targets[@]} targets pass"
  return $failed
}

status=0
if [ "$mode" = replay ]; then
  replay || status=1
  exit $status
fi

if [ "$mode" = short ]; then
  replay || status=1
  # Inputs a target gets: about 15 s each on one idle core.
  declare -A runs=([fuzz_movie]=40000 [fuzz_video_plane]=200000 [fuzz_audio]=35000 [fuzz_options]=100000
                   [fuzz_webm]=30000 [fuzz_encode_input]=6000 [fuzz_player_file]=50000)
  seed=${FUZZ_SEED:-1}
  seconds=${FUZZ_SECONDS:-60}
  # The same start every time: an environment of its own (its size moves the stack) and,
  # where the system allows it, no address randomisation. The fuzzer takes the operands of
  # compared words for its mutations, pointers among them, and would steer every run
  # another way.
  fixed=(env -i PATH=/usr/bin:/bin "ASAN_OPTIONS=$ASAN_OPTIONS" "UBSAN_OPTIONS=$UBSAN_OPTIONS")
  if setarch -R true 2>/dev/null; then
    fixed+=(setarch -R)
    echo "fuzz: seed $seed"
  else
    echo "fuzz: seed $seed, address space randomised (setarch -R is refused here): runs may differ"
  fi
  passed=0 failed=0
  for t in "${targets[@]}"; do
    work="$build/corpus-short/$t"
    rm -rf "$work"
    mkdir -p "$work" "$build/findings/$t"
    # The copies in name order, so the folder lists them alike on every run.
    find "tests/fuzz/corpus/$t" -type f -print0 | sort -z | xargs -0 cp -t "$work/"
    log="$build/logs/$t.short.log"
    began=$SECONDS
    if "${fixed[@]}" "$bin/$t" "${common[@]}" -seed="$seed" -runs="${runs[$t]}" -reload=0 \
         -max_total_time="$seconds" -artifact_prefix="$build/findings/$t/" "$work" >"$log" 2>&1; then
      executed=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}')
      note=""
      [ "${executed:-0}" -lt "${runs[$t]}" ] && note=" (stopped after $seconds s, of ${runs[$t]})"
      echo "$t: $executed executions$note in $((SECONDS - began)) s, no finding"
      passed=$((passed + 1))
    else
      echo "$t: FINDING (see $log and $build/findings/$t/)"
      tail -40 "$log"
      failed=$((failed + 1))
      status=1
    fi
  done
  if programs "${FUZZ_PROGRAM_SECONDS:-90}" 2 --seed "$seed" --runs "${FUZZ_PROGRAM_RUNS:-400}"; then
    passed=$((passed + 1))
  else
    echo "programs: FINDING (see $build/findings/programs/)"
    failed=$((failed + 1))
    status=1
  fi
  echo "fuzz: $passed passed, $failed failed"
  exit $status
fi

# Long run: the targets side by side; the movie and plane targets get the most workers.
seconds=${FUZZ_SECONDS:-1800}
workers=${FUZZ_WORKERS:-6}
big=$(( workers > 4 ? (workers - 2) / 2 : 1 ))
declare -A forks=([fuzz_movie]=$big [fuzz_video_plane]=$big [fuzz_audio]=1 [fuzz_options]=1 [fuzz_webm]=1
                  [fuzz_encode_input]=1 [fuzz_player_file]=1)
pids=()
for t in "${targets[@]}"; do
  work="$build/corpus-long/$t"
  mkdir -p "$work" "$build/findings/$t"
  cp -n "tests/fuzz/corpus/$t"/* "$work/" 2>/dev/null || true
  "$bin/$t" "${common[@]}" -fork="${forks[$t]}" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -artifact_prefix="$build/findings/$t/" "$work" \
    >"$build/logs/$t.long.log" 2>&1 &
  pids+=($!)
done
programs "$seconds" 2 >/dev/null &
pids+=($!)
for p in "${pids[@]}"; do wait "$p" || true; done
for t in "${targets[@]}"; do
  last=$(grep -E '^#[0-9]+: cov' "$build/logs/$t.long.log" | tail -1 || true)
  found=$(find "$build/findings/$t" -type f | wc -l)
  echo "$t: ${last:-no status line}; findings: $found"
  [ "$found" -eq 0 ] || status=1
done
grep "^programs:" "$build/logs/programs.log" 2>/dev/null || echo "programs: no status line"
[ -z "$(ls -A "$build/findings/programs" 2>/dev/null)" ] || status=1
exit $status
