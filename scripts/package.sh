#!/usr/bin/env bash
# Builds the Debian packages from the sources of this checkout.
#   scripts/package.sh [OUTDIR]     packages in OUTDIR (default build-package/)
#
# The sources git knows (committed, changed and new files that are not
# ignored) are copied to OUTDIR/src and built there with dpkg-buildpackage;
# the .deb files land in OUTDIR, and lintian checks them.  Built from a git
# checkout, the version names the commit (1.0.0+git<date>.<time>.<hash>), so
# that a later commit's packages upgrade an earlier one's.  Without the
# printer application's sources only the driver package is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build-package}")

deps=()
profiles=
if [ -f "$root/printer-app/CMakeLists.txt" ]; then
  deps+=(libpappl-dev libpam0g-dev pkgconf)
else
  profiles=pkg.qvdriver.noapp
fi
"$root/scripts/install-deps.sh" "${deps[@]}"

rm -rf "$out"
mkdir -p "$out/src"
cd "$root"
if git rev-parse --git-dir >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
    done |
    tar --null -T - -cf - | tar -xf - -C "$out/src"
  version="$(dpkg-parsechangelog -l debian/changelog -S Version)"
  stamp="$(TZ=UTC git log -1 --date=format-local:%Y%m%d.%H%M%S --format=%cd)"
  snapshot="$version+git$stamp.$(git rev-parse --short=7 HEAD)"
  {
    printf 'qvdriver (%s) unstable; urgency=medium\n\n' "$snapshot"
    printf '  * Built from commit %s.\n\n' "$(git rev-parse HEAD)"
    printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l debian/changelog -S Maintainer)" \
      "$(git log -1 --format=%cD)"
    cat debian/changelog
  } > "$out/src/debian/changelog"
else
  tar --exclude='./build*' --exclude='./out' -cf - . | tar -xf - -C "$out/src"
fi

cd "$out/src"
export DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}"
dpkg-buildpackage -b -uc -us ${profiles:+--build-profiles=$profiles}

cd "$out"
echo "lintian:"
lintian --info --fail-on error ./*.changes
echo
echo "Packages in $out:"
ls -1 ./*.deb
