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

# What a program's help lists, its page describes: pwginspect's options,
# the printer application's sub-commands and options.
page_text() { MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$mandir/$1" 2>/dev/null | sed 's/‐/-/g'; }
check_listed() {  # PAGE WHAT ITEM...
  local page=$1 what=$2 text
  shift 2
  text=$(page_text "$page")
  [ "$#" -gt 0 ] || fail "no $what found in the help for $page"
  for item in "$@"; do
    # Each is the tag of a paragraph of its own.
    grep -qE -- "^ {7}$item([ ,]|\$)" <<<"$text" || fail "$page does not describe the $what $item"
  done
}
inspect=$build/tools/pwginspect/pwginspect
if [ -x "$inspect" ]; then
  mapfile -t options < <("$inspect" -h | sed -n 's/^  \(-[a-z]\) .*/\1/p')
  check_listed pwginspect.1 option "${options[@]}"
else
  fail "$inspect was not built"
fi
# The printer application is built where PAPPL is found.
app=$build/printer-app/qv-printer-app
if [ -x "$app" ]; then
  help=$("$app" --help)
  mapfile -t subcommands < <(sed -n '/^Sub-commands:/,/^$/s/^  \([a-z]*\) .*/\1/p' <<<"$help")
  check_listed qv-printer-app.1 sub-command "${subcommands[@]}"
  mapfile -t options < <(sed -n '/^Options:/,/^$/s/^  \(-[a-z]\) .*/\1/p' <<<"$help")
  check_listed qv-printer-app.1 option "${options[@]}"
fi
rm -rf "$stage"
exit "$status"
