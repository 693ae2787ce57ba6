#!/bin/sh
# Runs the OFF reader fuzzer for the given number of seconds (default 600).
# New inputs go to <build directory>/corpus; the seeds in corpus/ are only
# read. Crashes, leaks and timeouts are written to <build directory>/findings/;
# copy each one to regressions/ once fixed, where test_off_files replays it.
#   tests/fuzz/run.sh [seconds] [build directory]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
seconds=${1:-600}
out=${2:-$repo/build-fuzz}
mkdir -p "$out/corpus" "$out/findings"
# Standard error is closed (-close_fd_mask=2): every broken input prints one
# reader message there. Sanitizer reports still reach the log.
exec "$out/off_reader_fuzzer" "$out/corpus" "$here/corpus" "$here/regressions" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -dict="$here/off.dict" -close_fd_mask=2 -artifact_prefix="$out/findings/" \
  -print_final_stats=1
