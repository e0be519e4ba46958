#!/usr/bin/env bash
# man_pages_test.sh MANDIR BUILDDIR STAGE
#   MANDIR    the configured pages of the build
#   BUILDDIR  the build, installed (all components) into STAGE with prefix /usr
set -euo pipefail
mandir=$1 build=$2 stage=$3
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# Every page renders, and man has nothing to say about it.
pages=("$mandir"/*.[1-8])
[ -e "${pages[0]}" ] || { echo "FAIL: no manual pages in $mandir" >&2; exit 1; }
for page in "${pages[@]}"; do
  if ! warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null); then
    fail "man cannot render $page"
  fi
  [ -z "$warnings" ] || fail "$page: $warnings"
done

# Every installed program has its page in the section Debian gives it:
# commands in section 1 (8 in sbin), the spooler's filters in section 8.
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
checked=0
for dir in usr/bin usr/sbin usr/lib/cups/filter; do
  [ -d "$stage/$dir" ] || continue
  case $dir in usr/bin) section=1 ;; *) section=8 ;; esac
  for program in "$stage/$dir"/*; do
    name=${program##*/}
    page="$stage/usr/share/man/man$section/$name.$section"
    # A link must lead to a page that is installed too.
    [ -f "$page" ] || fail "/$dir/$name has no manual page $name.$section"
    checked=$((checked + 1))
  done
done
[ "$checked" -ge 5 ] || fail "only $checked programs installed; expected the driver's five at least"
rm -rf "$stage"
exit "$status"
