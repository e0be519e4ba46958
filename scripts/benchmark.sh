#!/usr/bin/env bash
# Measures pwgfilter against two yardsticks on the same pages, in paired
# runs: the libcups PWG raster writer doing the same work (turn, gray), and
# a reader that only drains the pipe.  Prints medians per workload.
#
#   scripts/benchmark.sh [RUNS]        (default 5 runs, 10 pages a workload)
#
# Environment: PAGES (pages per workload, default 10), WORK (scratch
# directory, default build-bench/work), ONLY (space-separated workload names).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-5}
pages=${PAGES:-10}
build=$root/build-bench
work=${WORK:-$build/work}

scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pwgfilter bench_runner bench_discard bench_pages bench_cups_writer >/dev/null
bin=$build/bench
filter=$build/filter/pwgfilter
mkdir -p "$work"

# ---- workloads: name, page file, paper, rc settings, yardstick flags ----
a4="2480 3508"; a3="3508 4961"
make_pages() {  # file kind w h
  [ -s "$1" ] && return 0
  echo "  making $1" >&2
  case $2 in
    photo|white) "$bin/bench_pages" "$2" "$3" "$4" "$pages" > "$1" ;;
    office)
      gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r300 -g"$3"x"$4" -dFIXEDMEDIA \
         -sOutputFile="$work/office-%d.ppm" bench/data/office.ps
      : > "$1"
      for ((i = 0; i < pages; i++)); do cat "$work/office-$((i % 3 + 1)).ppm" >> "$1"; done
      rm -f "$work"/office-?.ppm ;;
  esac
}
make_rc() {  # file page-size extra-lines...
  local f=$1 size=$2; shift 2
  { echo "[bench]"; echo "PageSize=$size"; for l in "$@"; do echo "$l"; done; } > "$f"
}

echo "Preparing workloads in $work" >&2
# Page files carry their page count: a change of PAGES makes new ones.
make_pages "$work/a3-photo-$pages.ppm" photo $a3
make_pages "$work/a4-photo-$pages.ppm" photo $a4
make_pages "$work/a4-office-$pages.ppm" office $a4
make_pages "$work/a4-white-$pages.ppm" white $a4
make_rc "$work/a3.rc" A3
make_rc "$work/a4.rc" A4
make_rc "$work/a4-mono.rc" A4 QVMonoColor=Mono
make_rc "$work/a4-duplex.rc" A4 QVDuplex=DuplexNoTumble
make_rc "$work/a4-copies.rc" A4 Copies=2 Collate=OFF

# name | pages file | rc | cups flags | page points | sheets per page
workloads=(
  "a3-photo|a3-photo-$pages.ppm|a3.rc||842 1191|1"
  "a4-photo|a4-photo-$pages.ppm|a4.rc|--turn|595 842|1"
  "a4-office|a4-office-$pages.ppm|a4.rc|--turn|595 842|1"
  "a4-mono-office|a4-office-$pages.ppm|a4-mono.rc|--turn --gray|595 842|1"
  "a4-mono-photo|a4-photo-$pages.ppm|a4-mono.rc|--turn --gray|595 842|1"
  "a4-white|a4-white-$pages.ppm|a4.rc|--turn|595 842|1"
  "a4-photo-duplex|a4-photo-$pages.ppm|a4-duplex.rc|--turn|595 842|1"
  "a4-photo-copies|a4-photo-$pages.ppm|a4-copies.rc|--turn --copies 2|595 842|2"
)

results=$work/results.txt
: > "$results"
for ((r = 1; r <= runs; r++)); do
  echo "Run $r of $runs" >&2
  for w in "${workloads[@]}"; do
    IFS='|' read -r name file rc flags pts sheets <<< "$w"
    [ -n "${ONLY:-}" ] && [[ " $ONLY " != *" $name "* ]] && continue
    in=$work/$file
    f=$(TMPDIR=$work "$bin/bench_runner" "$in" -- "$filter" -pi bench/data/paperinfij2 -rc "$work/$rc")
    # shellcheck disable=SC2086
    c=$("$bin/bench_runner" "$in" -- "$bin/bench_cups_writer" $flags $pts)
    p=$("$bin/bench_runner" "$in" -- "$bin/bench_discard")
    echo "$name $(stat -c %s "$in") $sheets $f $c $p" >> "$results"
  done
done

# ---- report: medians per workload ----
awk -v pages="$pages" '
function median(list,   n, a, i, j, t) {
  n = split(list, a, " ")
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
  name = $1; if (!(name in size)) order[++count] = name
  size[name] = $2; sheets[name] = $3
  fms[name] = fms[name] " " $4; frss[name] = frss[name] " " $5
  cms[name] = cms[name] " " $7; pms[name] = pms[name] " " $10
}
END {
  printf "%-16s %9s %9s %9s %8s %8s %9s %9s %9s\n", "workload", "ms/page", "MB/s", "cups ms", "÷cups", "÷pipe", "pipe ms", "peak MiB", "limit MiB"
  for (i = 1; i <= count; i++) {
    n = order[i]; f = median(fms[n]); c = median(cms[n]); p = median(pms[n])
    page = size[n] / pages
    limit = 1.1 * page / 1048576 + 8
    printf "%-16s %9.1f %9.0f %9.1f %8.2f %8.2f %9.1f %9.1f %9.1f\n", n, f / pages, size[n] / 1e6 / (f / 1000), c / pages, f / c, f / p, p / pages, median(frss[n]) / 1024, limit
  }
}' "$results"

# ---- a 20-page PDF through the printer application and the CUPS wrapper ----
if [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" app-pdf "* ]]; then
  echo
  WORK=$work scripts/benchmark-app.sh "$runs"
fi
