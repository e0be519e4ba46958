#!/usr/bin/env bash
# A 20-page PDF through the printer application and through the CUPS wrapper
# against Ghostscript alone rendering the same pages to PPM at the same size
# (A4 page image, 300 dpi).  Prints medians of RUNS: total time and the time
# from the start to the first byte at the device (for Ghostscript: its first
# page), and both ratios the application is held to: total <= 1.10 x
# Ghostscript, first byte <= Ghostscript's first page + 0.5 s.  A second
# Ghostscript row gives it the output buffer the wrapper and the
# application give it, to show how much of their time that buffer saves.
#
# The wrapper and the application then print the same PDF with image
# settings on (brightness, contrast, saturation, toner save: the colour
# tables and the pixel step in front of pwgfilter); those rows give their
# time against the same program without settings, held to <= 1.15.
#
#   scripts/benchmark-app.sh [RUNS]     (default 3; run by scripts/benchmark.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-3}
build=$root/build-bench
stage=$build/app-stage
work=${WORK:-$build/work}
mkdir -p "$work"

# A Release install of everything in a stage folder: the application and
# the wrapper find the model and the programs there.
cmake -S . -B "$build/app-build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF \
  -DQV_ROOT_DIR="$stage/root" -DCMAKE_INSTALL_PREFIX="$stage/usr" \
  -DQV_CUPS_FILTER_DIR="$stage/filter" -DQV_CUPS_PPD_DIR="$stage/ppd" >/dev/null
cmake --build "$build/app-build" -j"$(nproc)" >/dev/null
rm -f "$stage/root/sample/bin/inf/qvsamplerc"
cmake --install "$build/app-build" >/dev/null

pdf=$work/app-20-pages.pdf
if [ ! -s "$pdf" ]; then
  { echo "%!PS"; echo "<< /PageSize [595 842] >> setpagedevice"
    for ((n = 1; n <= 20; n++)); do
      echo "0.$((n * 37 % 10)) 0.4 0.$((n * 61 % 10)) setrgbcolor 60 $((100 + 10 * n)) 400 300 rectfill"
      echo "0 setgray /Helvetica findfont 48 scalefont setfont 80 650 moveto (Page $n of the benchmark) show"
      echo "0 0 0.8 setrgbcolor 50 50 moveto 545 792 lineto 3 setlinewidth stroke showpage"
    done; } | gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$pdf" -
fi

now() { date +%s%N; }
# Sleeps without starting a process (a read that times out on a pipe that
# never gets data), so that watching the device folder takes next to no
# CPU from the job being measured.
exec {nap_fd}<> <(:)
nap() { read -r -t "$1" -u "$nap_fd" _ || true; }
# Reads a stream, notes the time of its first byte in $1, drains the rest.
first_byte() { head -c1 >/dev/null; now > "$1"; cat >/dev/null; }

# The application: a server of its own on a free loopback port.
port=$(( 20000 + RANDOM % 20000 ))
app=$work/app
rm -rf "$app"; mkdir -p "$app/dev" "$app/tmp"
TMPDIR=$app/tmp "$stage/usr/bin/qv-printer-app" server -o listen-hostname=localhost -o server-port=$port \
  -o spool-directory="$app/spool" -o state-file="$app/state" -o log-file="$app/log" -o log-level=info \
  -o file-device-directory="$app" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
sleep 2
cat > "$app/add.test" <<TEST
{ OPERATION Create-Printer
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR language attributes-natural-language en
  ATTR uri system-uri \$uri
  ATTR keyword printer-service-type print
  ATTR keyword smi55357-driver sample
  ATTR uri smi55357-device-uri file://$app/dev
  GROUP printer-attributes-tag
  ATTR name printer-name bench
  STATUS successful-ok }
TEST
ipptool -t "ipp://localhost:$port/ipp/system" "$app/add.test" >/dev/null
uri=ipp://localhost:$port/ipp/print/bench
cat > "$app/print-settings.test" <<'TEST'
{ OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR language attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name bench
  ATTR mimeMediaType document-format application/pdf
  GROUP job-attributes-tag
  ATTR integer brightness 20
  ATTR integer contrast 10
  ATTR integer saturation 30
  ATTR boolean toner-save true
  FILE $filename
  STATUS successful-ok }
TEST
settings_options="PageSize=A4 Brightness=20 Contrast=10 Saturation=30 TonerSaveMode=ON"

# Prints the PDF through the application with the ipptool test $1; sets
# app_total and app_first (ns from the start).
app_job() {
  rm -f "$app/dev"/*
  local t0 job end state f i
  t0=$(now)
  job=$(ipptool -tv -f "$pdf" "$uri" "$1" | sed -n 's/.*job-id (integer) = \([0-9]*\).*/\1/p' | head -1)
  # The first byte at the device (the device file has a size), watched with
  # shell built-ins only; then the end of the job, which the server's log
  # dates to the millisecond (asking the server in a loop would cost more
  # than the job's last steps).
  shopt -s nullglob
  app_first=""
  for ((i = 0; i < 6000 && ${#app_first} == 0; i++)); do
    for f in "$app/dev"/*; do [ -s "$f" ] && app_first=$(( ${EPOCHREALTIME/./}000 - t0 )); done
    [ -n "$app_first" ] || nap 0.002
  done
  until end=$(grep -m1 -o "^I \[[^]]*\] \[Job $job\] \(Completed\|Aborted\|Canceled\)" "$app/log"); do nap 0.05; done
  end=${end#I [}; end=${end%%]*}
  app_total=$(( $(date -d "$end" +%s%N) - t0 ))
  app_first=${app_first:-$app_total}
  state=$(ipptool -tv "$uri/$job" get-job-attributes.test 2>/dev/null | sed -n 's/.*job-state (enum) = \([a-z-]*\).*/\1/p' | head -1)
  [ "$state" = completed ] || { echo "the application's job ended $state" >&2; exit 1; }
}

# Ghostscript alone: the pages as the wrapper and the application have them
# rendered (A4 page image at 300 dpi), into a pipe.
render=(-q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -g2480x3508 -dFIXEDMEDIA -dFitPage
        -sOutputFile=- -f "$pdf")
results=$work/app-results.txt
: > "$results"
for ((r = 1; r <= runs; r++)); do
  echo "Run $r of $runs" >&2
  t0=$(now)
  gs "${render[@]}" | first_byte "$work/first"
  gs_total=$(( $(now) - t0 )); gs_first=$(( $(cat "$work/first") - t0 ))

  # The same with the output buffer the wrapper and the application give
  # Ghostscript (256 KiB writes in place of stdio's 4 KiB for a pipe).
  t0=$(now)
  stdbuf -o256K gs "${render[@]}" | first_byte "$work/first"
  gsbuf_total=$(( $(now) - t0 ))

  t0=$(now)
  TMPDIR=$work "$stage/filter/qvcupsfilter_sample" 1 bench bench 1 "PageSize=A4" "$pdf" 2>/dev/null \
    | first_byte "$work/first"
  cups_total=$(( $(now) - t0 )); cups_first=$(( $(cat "$work/first") - t0 ))

  app_job print-job.test
  app_plain_total=$app_total app_plain_first=$app_first

  t0=$(now)
  TMPDIR=$work "$stage/filter/qvcupsfilter_sample" 1 bench bench 1 "$settings_options" "$pdf" 2>/dev/null >/dev/null
  cups_settings_total=$(( $(now) - t0 ))
  app_job "$app/print-settings.test"
  app_settings_total=$app_total
  echo "$gs_total $gs_first $cups_total $cups_first $app_plain_total $app_plain_first $gsbuf_total" \
       "$cups_settings_total $app_settings_total" >> "$results"
done

awk '
function median(list,   n, a, i, j, t) {
  n = split(list, a, " ")
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{ for (k = 1; k <= 9; k++) col[k] = col[k] " " $k / 1e6 }
END {
  g = median(col[1]); gf = median(col[2])
  printf "%-22s %10s %12s %10s %14s\n", "20-page A4 PDF", "total ms", "first ms", "÷gs", "first-gs ms"
  printf "%-22s %10.0f %12.0f %10s %14s\n", "Ghostscript alone", g, gf, "1.00", "0"
  printf "%-22s %10.0f %12s %10.2f %14s\n", "  with 256 KiB writes", median(col[7]), "", median(col[7]) / g, ""
  printf "%-22s %10.0f %12.0f %10.2f %14.0f\n", "CUPS wrapper", median(col[3]), median(col[4]), median(col[3]) / g, median(col[4]) - gf
  printf "%-22s %10.0f %12.0f %10.2f %14.0f\n", "qv-printer-app", median(col[5]), median(col[6]), median(col[5]) / g, median(col[6]) - gf
  printf "\n%-30s %10s %16s\n", "with image settings", "total ms", "÷ without (1.15)"
  printf "%-30s %10.0f %16.2f\n", "CUPS wrapper", median(col[8]), median(col[8]) / median(col[3])
  printf "%-30s %10.0f %16.2f\n", "qv-printer-app", median(col[9]), median(col[9]) / median(col[5])
}' "$results"
