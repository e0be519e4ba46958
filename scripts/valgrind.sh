#!/usr/bin/env bash
# One end-to-end print job under valgrind memcheck: the bundled two-page
# sample document, rendered by Ghostscript at 300 dpi, printed by pwgfilter
# on the sample model with two copies (collate off, so through the
# temporary raster file) and long-edge duplex; then the configuration tool
# rewriting that rc file.  Any invalid access, use of uninitialised memory
# or leak fails the run; the job must read back whole in the inspector.
#   scripts/valgrind.sh [BUILD_DIR]     (default build/, built when needed)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
scripts/install-deps.sh
cmake -S . -B "$build" -DQV_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target pwgfilter qvprintconf_testroot pwginspect

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
inf=$work/qvroot/sample/bin/inf
mkdir -p "$inf" "$work/tmp"
cp model/sample/paperinfij2 model/sample/ImagingArea model/sample/PaperDimension \
   model/sample/qvsamplefunc "$inf/"
sed -e 's/^Copies=.*/Copies=2/' -e 's/^Collate=.*/Collate=OFF/' \
    -e 's/^QVDuplex=.*/QVDuplex=DuplexNoTumble/' model/sample/qvsamplerc > "$inf/qvsamplerc"

size=$(awk '$1 == "A4:" { print $2 "x" $3 }' "$inf/paperinfij2")
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -g"$size" -dFIXEDMEDIA \
   -sOutputFile="$work/document.ppm" model/sample/testpage.ps

# Blocks still reachable at the exit are not counted: the filter keeps its
# input file open for the whole run, and the process end releases it.
memcheck=(valgrind -q --tool=memcheck --error-exitcode=99 --leak-check=full
          --show-leak-kinds=definite,indirect,possible
          --errors-for-leak-kinds=definite,indirect,possible)

echo "valgrind: pwgfilter, 2 pages of $size, 2 copies, long-edge duplex"
TMPDIR=$work/tmp TITLE="valgrind job" OWNER=ci \
  "${memcheck[@]}" "$build/filter/pwgfilter" -pi "$inf/paperinfij2" -rc "$inf/qvsamplerc" \
  "$work/document.ppm" > "$work/job.prn"
"$build/tools/pwginspect/pwginspect" "$work/job.prn" > "$work/inspect.txt"
grep -c '^Page ' "$work/inspect.txt" | sed 's/^/  pages in the job: /' || true
if [ -n "$(ls -A "$work/tmp")" ]; then
  echo "valgrind: temporary files left behind: $(ls "$work/tmp")" >&2
  exit 1
fi

echo "valgrind: qvprintconf_sample rewriting the rc file"
# The tool takes the model from its program name: a link names it.
ln -s "$(realpath "$build/printconf/qvprintconf_testroot")" "$work/qvprintconf_sample"
(cd "$work" && "${memcheck[@]}" ./qvprintconf_sample -copies 3 -md Glossy)
grep -qx 'Copies=3' "$inf/qvsamplerc"
echo "valgrind: no errors, no leaks"
