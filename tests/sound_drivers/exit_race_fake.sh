# Stands in for the emulator running a GoogleTest program, for capture_test_cases.cmake:
#   sh exit_race_fake.sh KIND COUNTER [program arguments...]
# COUNTER counts the runs; KIND says how each run ends.
kind=$1
counter=$2
runs=$(( $(cat "$counter" 2>/dev/null || echo 0) + 1 ))
echo "$runs" > "$counter"
summary() {
  echo "[==========] 2 tests from 1 test suite ran. (25 ms total)"
  echo "[  PASSED  ] $1 tests."
}
case "$kind" in
  crash-at-exit-once) summary 2; [ "$runs" = 1 ] && kill -SEGV $$; exit 0 ;;
  crash-at-exit-always) summary 2; kill -SEGV $$ ;;
  crash-in-a-test) echo "[ RUN      ] SoundDevice.One"; kill -SEGV $$ ;;
  failed-then-crash) summary 1; echo "[  FAILED  ] 1 test, listed below:"; kill -SEGV $$ ;;
  windows-exception) summary 2; exit 5 ;;
  passes) summary 2; exit 0 ;;
esac
