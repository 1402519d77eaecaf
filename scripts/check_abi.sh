#!/usr/bin/env bash
# Compares the shared library of a build with the record of its binary interface in
# abi/ (abidiff, from Debian's abigail-tools): any change that would break a program
# built before fails, for the functions of <zarn/zarn.h> and the records they take.
# Functions added, and fields added at the end of a record (abi/suppressions.abignore),
# pass. A library whose major version moved (another SONAME) has no record yet: the
# check says so and passes; write the record with --update.
#   scripts/check_abi.sh BUILD_DIR [--update]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
library=$(readlink -f "$build/libzarn.so")
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
record=abi/$soname.abi
write() {
  abidw --headers-dir include/zarn --no-corpus-path --no-comp-dir-path --short-locs --no-elf-needed \
    --out-file "$1" "$library"
}
if [ "${2:-}" = --update ]; then
  write "$record"
  echo "abi check: $record written"
  exit 0
fi
if [ ! -f "$record" ]; then
  echo "abi check: no record of $soname's interface yet (a new major version): write it with --update"
  exit 0
fi
set +e
abidiff --no-added-syms --suppressions abi/suppressions.abignore --headers-dir2 include/zarn "$record" "$library" \
  > "$build/abi-changes.txt"
status=$?
set -e
if [ $status -ne 0 ]; then
  cat "$build/abi-changes.txt"
  echo "abi check: $soname no longer keeps the interface of $record (abidiff answered $status)" >&2
  exit 1
fi
echo "abi check: $soname keeps the interface of $record"
