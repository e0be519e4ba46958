#!/usr/bin/env bash
# Builds the PWG's IPP Everywhere self-certification tools for the selfcert
# tests (ctest -L selfcert), under build/selfcert: bin/ipptool (libcups 3's,
# linked statically), tests/ (the suites) and SOURCES (the commits).  They are for testing only:
# nothing here is installed or packaged.
#
#   scripts/build-selfcert.sh SELFCERT_GIT LIBCUPS_GIT [LIBCUPS_COMMIT]
#
# SELFCERT_GIT and LIBCUPS_GIT are git directories (clones or bare mirrors)
# of the public istopwg/ippeveselfcert and libcups repositories, brought by
# whoever runs the tests; nothing is downloaded here.  LIBCUPS_COMMIT
# defaults to c3d51b571 (2022-05-26), an ipptool that reads the document
# suite's COMPRESSION lines (commits from 2022-06-01 to 3.0b1 stop there).
# Needs a C compiler, make, and the libcups 3 build's libraries (zlib,
# GnuTLS or OpenSSL, avahi-client).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
selfcert_git=$1
libcups_git=$2
libcups_commit=${3:-c3d51b571}
out=build/selfcert

for git_dir in "$selfcert_git" "$libcups_git"; do
  if ! git --git-dir="$git_dir" rev-parse --verify -q HEAD >/dev/null &&
     ! git -C "$git_dir" rev-parse --verify -q HEAD >/dev/null; then
    echo "build-selfcert: $git_dir is not a git directory" >&2
    exit 1
  fi
done

# A checkout of a commit of a repository, whether clone or bare mirror.
export_tree() {  # git_dir commit destination
  local git_dir=$1 commit=$2 dest=$3
  rm -rf "$dest"
  mkdir -p "$dest"
  if git --git-dir="$git_dir" rev-parse --verify -q "$commit^{commit}" >/dev/null; then
    git --git-dir="$git_dir" archive "$commit" | tar -x -C "$dest"
  else
    git -C "$git_dir" archive "$commit" | tar -x -C "$dest"
  fi
}

src=$out/src
echo "build-selfcert: libcups $libcups_commit"
export_tree "$libcups_git" "$libcups_commit" "$src/libcups"
(cd "$src/libcups" && ./configure --disable-shared >"../libcups-configure.log" 2>&1 &&
   make -j"$(nproc)" >"../libcups-make.log" 2>&1) || {
  echo "build-selfcert: libcups did not build; see $src/libcups-configure.log and $src/libcups-make.log" >&2
  exit 1
}
mkdir -p "$out/bin"
cp "$src/libcups/tools/ipptool-static" "$out/bin/ipptool"

echo "build-selfcert: the suites"
export_tree "$selfcert_git" HEAD "$src/ippeveselfcert"
rm -rf "$out/tests"
cp -r "$src/ippeveselfcert/tests" "$out/tests"
# What the tools were built from; the tests print it with their results.
rev() { git --git-dir="$1" rev-parse -q --verify "$2^{commit}" 2>/dev/null || git -C "$1" rev-parse "$2^{commit}"; }
echo "istopwg/ippeveselfcert $(rev "$selfcert_git" HEAD), libcups $(rev "$libcups_git" "$libcups_commit") (ipptool)" \
  >"$out/SOURCES"
echo "build-selfcert: done: $out/bin/ipptool, $out/tests"
