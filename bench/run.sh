#!/usr/bin/env bash
# The benchmarks of ./run bench, once built: every one prints tab-separated rows (what, ours,
# reference, reference name, ratio, goal), each measured against its reference in the same run;
# here they become one table. The machine may be busy with other work, so the load is shown and
# the ratios are the figures to compare. The rows as printed are also kept, with the run's
# circumstances, in build/bench/last-run.tsv: docs/performance.md shows the runs kept in
# docs/bench/ (bench/performance_page.py).
#
#   bench/run.sh ROUNDS LAUNCHER WINDOWS_LAUNCHER WINDOWS_LOADER
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=$1 launcher=$2 windows_launcher=$3 windows_loader=$4
saved=build/bench/last-run.tsv
mkdir -p build/bench
load_before=$(cut -d' ' -f1 /proc/loadavg)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, $rounds rounds"
{
    printf 'benchmark\tours\treference\tagainst\tratio\tgoal\n'
    build/ci/bench/deploy_bench "$rounds"
    build/ci/bench/update_bench "$rounds"
    bash bench/startup/run.sh "$launcher" "$rounds"
    bash bench/size.sh "$launcher"
    bash bench/windows_size.sh "$windows_launcher" "$windows_loader" "$launcher"
} >"$saved.rows"
column -t -s $'\t' "$saved.rows"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
{
    echo "# date: $(date -u +%Y-%m-%d)"
    echo "# load before: $load_before"
    echo "# load after: $(cut -d' ' -f1 /proc/loadavg)"
    echo "# cores: $(nproc)"
    echo "# rounds: $rounds"
    echo "# WebKitGTK: $(pkg-config --modversion webkit2gtk-4.1)"
    cat "$saved.rows"
} >"$saved"
rm "$saved.rows"
echo "Saved as $PWD/$saved; to show it on docs/performance.md, copy it into docs/bench/ and run"
echo "python3 bench/performance_page.py --write docs/performance.md docs/bench/*.tsv"
