#!/bin/sh
# Runs one fuzzer for the given number of seconds (default 600):
#   tests/fuzz/run.sh [off-reader|stl|obj|ply|off|vtk] [seconds] [build directory]
# New inputs go to <build directory>/corpus-NAME; the seeds (seeds/FORMAT,
# and corpus/ for OFF) are only read. Crashes, leaks and timeouts are written
# to <build directory>/findings-NAME/; copy each one to regressions/ once
# fixed, where test_off_files and test_mesh_files replay it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
name=${1:-off-reader}
seconds=${2:-600}
out=${3:-$repo/build-fuzz}
mkdir -p "$out/corpus-$name" "$out/findings-$name"
case $name in
  off-reader) program=off_reader_fuzzer; seeds="$here/corpus"; dictionary="-dict=$here/off.dict" ;;
  off) program=mesh_reader_fuzzer_off; seeds="$here/seeds/off $here/corpus"; dictionary="-dict=$here/off.dict" ;;
  *) program=mesh_reader_fuzzer_$name; seeds="$here/seeds/$name"; dictionary= ;;
esac
# Standard output and error are closed (-close_fd_mask=3): OpenMesh and the
# toolkit print a line for every broken input. Sanitizer reports still reach
# the log.
# shellcheck disable=SC2086
exec "$out/$program" "$out/corpus-$name" $seeds "$here/regressions" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 $dictionary \
  -close_fd_mask=3 -artifact_prefix="$out/findings-$name/" -print_final_stats=1
