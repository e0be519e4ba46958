#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Does nothing when they are all present; otherwise runs apt-get as root
# (through sudo when not root).
set -euo pipefail

packages=(g++ cmake make pkg-config libgtest-dev libcups2-dev libpng-dev libjpeg-dev libavahi-client-dev libqpdf-dev ghostscript netpbm
          cups cups-client cups-filters cups-ipp-utils libpappl-dev libpam0g-dev clang-14 libclang-rt-14-dev valgrind
          debhelper dpkg-dev lintian man-db groff-base "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
run_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
run_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
run_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
