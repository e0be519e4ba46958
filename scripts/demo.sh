#!/usr/bin/env bash
# The main job: sets up and builds the programs, installs them with the
# bundled sample model into build/demo/stage, prints the two-page sample
# document (model/sample/testpage.ps) on the sample model, and shows what
# the printer would receive: the PJL commands, each page's PWG header and
# a PNG preview of each page.  Needs root (or sudo) only to install
# missing Debian packages.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/demo
steps=6
step() { printf '\n[%s/%s] %s\n' "$1" "$steps" "$2"; }

step 1 "Checking the Debian packages for building and rendering"
scripts/install-deps.sh && echo "  all present"

step 2 "Building pwgfilter, qvprintconf, pwginspect and the CUPS driver in build/"
cmake -S . -B build >/dev/null
# Everything the driver's install component holds, as the build lists it
# (the programs, the CUPS wrapper and the PPD), and nothing else.
cmake --build build -j"$(nproc)" --target qvdriver_files

step 3 "Installing the programs and the sample model into $out/stage"
rm -rf "$out"
mkdir -p "$out"
DESTDIR="$PWD/$out/stage" cmake --install build --prefix /usr --component qvdriver
root=$(sed -n 's/^QV_ROOT_DIR:[A-Z]*=//p' build/CMakeCache.txt)
bin=$out/stage/usr/bin
inf=$out/stage$root/sample/bin/inf

size=$(awk '$1 == "A4:" { print $2 "x" $3 }' "$inf/paperinfij2")
step 4 "Rendering the sample document with Ghostscript: 2 pages, A4 at 300 dpi ($size pixels)"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -g"$size" -dFIXEDMEDIA \
   -sOutputFile="$out/document.ppm" model/sample/testpage.ps
echo "$out/document.ppm: $(wc -c < "$out/document.ppm") bytes"

step 5 "Printing it with pwgfilter on the sample model (settings: $inf/qvsamplerc)"
grep -E '^(PageSize|QVMonoColor|QVDuplex|Copies)=' "$inf/qvsamplerc" | sed 's/^/  /'
status=0
TITLE="qvdriver sample document" OWNER="${USER:-demo}" \
  "$bin/pwgfilter" -pi "$inf/paperinfij2" -rc "$inf/qvsamplerc" "$out/document.ppm" \
  > "$out/sample-job.prn" 2> "$out/pwgfilter.log" || status=$?
sed 's/^/  pwgfilter: /' "$out/pwgfilter.log"
if [ "$status" -ne 0 ]; then
  echo "pwgfilter failed with exit status $status" >&2
  exit "$status"
fi
rm -f "$out/document.ppm"

step 6 "Inspecting the job with pwginspect"
"$bin/pwginspect" -o "$out/previews" "$out/sample-job.prn" | tee "$out/sample-job.txt"

echo
echo "Done. What the printer would receive, without wasting paper:"
echo "  Job file   $out/sample-job.prn ($(wc -c < "$out/sample-job.prn") bytes)"
echo "  Report     $out/sample-job.txt"
for png in "$out"/previews/*.png; do
  echo "  Preview    $png"
done
echo "Inspect any job file again with: $bin/pwginspect [-o FOLDER] JOBFILE"
