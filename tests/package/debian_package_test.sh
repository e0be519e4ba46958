#!/usr/bin/env bash
# The Debian packages as an administrator meets them:
#   debian_package_test.sh SOURCE_DIR WORK_DIR [PACKAGE_DIR]
# builds them with scripts/package.sh, checks them with lintian, installs
# them with apt-get, prints the sample document through the installed
# filter and through cupsfilter with the installed PPD, changes a setting,
# installs the same packages again and then newer ones, removes and purges
# them, and checks that nothing of them is left.  Installing into the
# system needs root: without it the test is skipped (status 77).  Whatever
# happens, the packages are purged at the end.  With PACKAGE_DIR the
# packages found there are tested instead of new ones.
set -euo pipefail
src=$(realpath "$1") work=$(realpath -m "$2") prebuilt=${3:+$(realpath "$3")}
packages=(qvdriver qv-printer-app)
inf=/opt/quavero/sample/bin/inf
rc=$inf/qvsamplerc

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing Debian packages into the system needs root"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in apt-get dpkg-buildpackage lintian gs cupsfilter pnmflip ppmtoppm man; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# Installed state of a package: installed, config-files or nothing.
state() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true; }
for p in "${packages[@]}"; do
  [ -z "$(state "$p")" ] || [ "$(state "$p")" = not-installed ] ||
    fail "$p is on this system already ($(state "$p")); the test would replace it"
done
[ ! -e /opt/quavero ] || fail "/opt/quavero exists; remove the driver installed there first"

service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true; fi
  local installed=()
  for p in "${packages[@]}"; do
    case $(state "$p") in "" | not-installed) ;; *) installed+=("$p") ;; esac
  done
  if [ ${#installed[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${installed[@]}" >/dev/null 2>&1 ||
      dpkg --purge "${installed[@]}" >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT

apt_install() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install $*"; }
}

rm -rf "$work"
mkdir -p "$work"
if [ -n "$prebuilt" ]; then
  mkdir -p "$work/out"
  cp "$prebuilt"/*.deb "$work/out/"
else
  echo "Building the packages (log: $work/package.log)"
  "$src/scripts/package.sh" "$work/out" >"$work/package.log" 2>&1 ||
    { tail -40 "$work/package.log" >&2; fail "scripts/package.sh"; }
fi
debs=("$work"/out/qvdriver_*.deb)
app=()
[ -f "${debs[0]}" ] || fail "no qvdriver package in $work/out"
if [ -f "$src/printer-app/CMakeLists.txt" ]; then
  app=("$work"/out/qv-printer-app_*.deb)
  [ -f "${app[0]}" ] || fail "the printer application's sources are there, its package is not"
  debs+=("${app[@]}")
fi
version=$(dpkg-deb -f "${debs[0]}" Version)

# lintian: no error, no warning that the packages do not explain with an
# override.
lintian --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian"; }
if grep -E '^[EW]: ' "$work/lintian.log" >&2; then fail "lintian"; fi

# Dependencies: computed from the libraries, Ghostscript for the CUPS
# filter, CUPS recommended for the PPD.
depends=$(dpkg-deb -f "${debs[0]}" Depends)
for dep in ghostscript libc6 libstdc++6; do
  [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "qvdriver does not depend on $dep: $depends"
done
[[ "$(dpkg-deb -f "${debs[0]}" Recommends)" == *cups* ]] || fail "qvdriver does not recommend cups"
# The rc file is no file of the package; its default is.
dpkg-deb -c "${debs[0]}" | grep -q " \./opt/quavero/sample/bin/inf/qvsamplerc$" &&
  fail "the package carries the rc file, which an upgrade would then replace"

# What of the packages' paths is there before: the folders they share.
for deb in "${debs[@]}"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -tf - | sed 's|^\./|/|; s|/$||'
done | while read -r path; do
  if [ -e "$path" ]; then echo "$path"; fi
done | sort -u >"$work/there-before.txt"

echo "Installing ${debs[*]##*/}"
apt_install "${debs[@]}"
cd "$work"
for p in "${packages[@]}"; do
  if [ "$(state "$p")" = installed ]; then dpkg -L "$p" >>"$work/package-files.txt"; fi
done

# The settings: made from the default, mode 0666, no file of the package.
[ -f "$rc" ] || fail "$rc was not made"
[ "$(stat -c %a "$rc")" = 666 ] || fail "$rc has mode $(stat -c %a "$rc"), not 666"
cmp -s "$rc" "$src/model/sample/qvsamplerc" || fail "$rc differs from the model's default settings"
grep -qx "$rc" "$work/package-files.txt" && fail "$rc belongs to the package"

# Programs, links and manual pages where a user looks for them.
for program in pwgfilter qvpagestage qvprintconf qvprintconf_sample pwginspect; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not in /usr/bin"
done
[ "$(readlink /usr/bin/qvprintconf_sample)" = qvprintconf ] || fail "qvprintconf_sample is no link to qvprintconf"
[ -x /usr/lib/cups/filter/qvcupsfilter_sample ] || fail "the CUPS filter is not installed"
[ -x /usr/lib/cups/filter/qvurfcheck ] || fail "the URF pre-filter the PPD names is not installed"
for page in pwgfilter.1 qvpagestage.1 qvprintconf.1 qvprintconf_sample.1 pwginspect.1 qvcupsfilter_sample.8; do
  [ -e "/usr/share/man/man${page##*.}/$page.gz" ] || fail "/usr/share/man/man${page##*.}/$page.gz is missing"
  found=$(man -w "${page%.*}" 2>/dev/null || true)
  [[ "$found" == /usr/share/man/man${page##*.}/*.gz ]] || fail "man finds '$found' for $page"
  warnings=$(MANWIDTH=80 man --warnings "${page%.*}" 2>&1 >/dev/null) || fail "man ${page%.*}"
  [ -z "$warnings" ] || fail "man ${page%.*}: $warnings"
done
# The printer application: program, page, and its systemd unit enabled by
# the maintainer scripts (deb-systemd-helper makes the links also where
# systemd does not run).
units=()
if [ ${#app[@]} -gt 0 ]; then
  [ -x /usr/bin/qv-printer-app ] || fail "/usr/bin/qv-printer-app is not installed"
  [ -e /usr/share/man/man1/qv-printer-app.1.gz ] || fail "the page of qv-printer-app is not installed"
  mapfile -t units < <(dpkg -L qv-printer-app | grep -E '^/(usr/)?lib/systemd/system/[^/]+\.service$' || true)
  [ ${#units[@]} -gt 0 ] || fail "qv-printer-app has no systemd unit"
  for unit in "${units[@]}"; do
    [ -n "$(find /etc/systemd/system -name "${unit##*/}")" ] || fail "${unit##*/} is not enabled"
  done
fi
# The service: a system user of its own in group lp, a sandboxed unit, and
# an administrators' socket that only that user, root and group lpadmin
# reach.  systemd does not run here (a container has no systemd as its first
# process), so the installed unit is read and checked by systemd-analyze,
# and the program is started the way the unit starts it: as its user, with
# its command line, in a private temporary folder as PrivateTmp gives it.
svc=qv-printer-app
if [ ${#app[@]} -gt 0 ]; then
  unit=$(printf '%s\n' "${units[@]}" | grep "/$svc.service$") || fail "no unit $svc.service"
  IFS=: read -r _ _ svc_uid svc_gid _ svc_home svc_shell < <(getent passwd "$svc") || fail "no user $svc"
  [ "$svc_uid" -lt 1000 ] && [ "$svc_shell" = /usr/sbin/nologin ] ||
    fail "$svc is no system user: uid $svc_uid, shell $svc_shell"
  [ "$svc_home" = /var/lib/$svc ] || fail "$svc has the home $svc_home"
  id -nG "$svc" | tr ' ' '\n' | grep -qx lp || fail "$svc is not in group lp: $(id -nG "$svc")"
  id -nG "$svc" | tr ' ' '\n' | grep -qx lpadmin && fail "$svc is in group lpadmin"
  for setting in "User=$svc" "Group=$svc" NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
                 StateDirectory=$svc "ReadWritePaths=/var/spool/$svc /run/$svc" UMask=0077 CapabilityBoundingSet=; do
    grep -qxF -- "$setting" "$unit" || fail "the unit lacks $setting"
  done
  systemd-analyze verify "$unit" >"$work/verify.log" 2>&1 || { cat "$work/verify.log" >&2; fail "systemd-analyze verify"; }
  # The tmpfiles.d entries, made when the package was installed.
  [ "$(stat -c '%U %G %a' /run/$svc)" = "$svc lpadmin 750" ] || fail "/run/$svc is $(stat -c '%U %G %a' /run/$svc)"
  [ "$(readlink /run/$svc.sock)" = /run/$svc/$svc.sock ] || fail "/run/$svc.sock links to '$(readlink /run/$svc.sock)'"
  [ "$(stat -c '%U %a' /var/spool/$svc)" = "$svc 700" ] || fail "/var/spool/$svc is $(stat -c '%U %a' /var/spool/$svc)"

  command=$(sed -n 's/^ExecStart=//p' "$unit")
  service_tmp=$(mktemp -d) && chown "$svc:$svc" "$service_tmp" && chmod 700 "$service_tmp"
  # shellcheck disable=SC2086  # the unit's command line, split as systemd splits it (no quotes in it)
  setpriv --reuid="$svc" --regid="$svc" --init-groups env TMPDIR="$service_tmp" HOME="/var/lib/$svc" \
    $command >"$work/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do [ -S /run/$svc/$svc.sock ] && break; sleep 0.1; done
  [ -S /run/$svc/$svc.sock ] || { cat "$work/service.log" >&2; fail "the service made no socket"; }
  [ "$(stat -c %U /run/$svc/$svc.sock)" = "$svc" ] || fail "the socket belongs to $(stat -c %U /run/$svc/$svc.sock)"
  # Root reaches it where the sub-commands look; a file device is refused
  # (the unit names no file-device-directory).
  [[ "$(qv-printer-app status)" == Running* ]] || fail "root does not reach the service: $(qv-printer-app status)"
  qv-printer-app add -d pkgtest -m sample -v socket://127.0.0.1:9 || fail "root cannot add a printer"
  qv-printer-app add -d pkgfile -m sample -v file:///etc/passwd 2>/dev/null && fail "a file: device was accepted"
  [ "$(qv-printer-app printers | cut -d' ' -f1)" = pkgtest ] || fail "printers: $(qv-printer-app printers)"
  # A member of lpadmin reaches it, another user does not (status starts no
  # server of its own).
  lpadmin_gid=$(getent group lpadmin | cut -d: -f3)
  client_tmp=$(mktemp -d) && chmod 1777 "$client_tmp"
  as_nobody() { setpriv --reuid=nobody --regid=nogroup "$@" env TMPDIR="$client_tmp" HOME="$client_tmp" qv-printer-app status; }
  [[ "$(as_nobody --groups="$lpadmin_gid")" == Running* ]] || fail "a member of lpadmin does not reach the service"
  [ "$(as_nobody --clear-groups)" = "Server is not running." ] || fail "another user reaches the service"
  # The state file: readable by the service alone.
  state_file=/var/lib/$svc/$svc.state
  for _ in $(seq 50); do [ -f "$state_file" ] && break; sleep 0.1; done
  [ "$(stat -c '%U %a' "$state_file")" = "$svc 600" ] || fail "$state_file is $(stat -c '%U %a' "$state_file")"
  kill "$service_pid"; wait "$service_pid" 2>/dev/null || true; service_pid=
  rm -rf "$service_tmp" "$client_tmp"
fi

usage=$(qvprintconf_sample) || fail "qvprintconf_sample without arguments"
[[ "$usage" == "function list : $inf/qvsamplefunc"$'\n'"resource file : $rc"$'\n'* ]] ||
  fail "qvprintconf_sample reads other files: ${usage:0:200}"

# The sample document through the installed filter: Ghostscript renders it
# at the page image size of A4; the printer gets it turned a quarter turn.
read -r width height < <(awk '$1 == "A4:" { print $2, $3 }' "$inf/paperinfij2")
[ "$width" = 2480 ] && [ "$height" = 3508 ] || fail "A4 in the paper table: '$width x $height'"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -g"${width}x$height" -dFIXEDMEDIA -dFitPage \
  -sOutputFile="$work/doc-%03d.ppm" "$src/model/sample/testpage.ps" || fail "Ghostscript"
cat "$work"/doc-*.ppm | OWNER=alice TITLE="Package test" \
  pwgfilter -pi "$inf/paperinfij2" -rc "$rc" >"$work/job.prn" 2>"$work/filter.err" ||
  { cat "$work/filter.err" >&2; fail "pwgfilter"; }
grep -qx "INFO: The printer is ready to print." "$work/filter.err" || fail "pwgfilter did not finish the job"
pwginspect -f pnm -o "$work/pages" "$work/job.prn" >"$work/job.txt" || fail "pwginspect: the job is not complete"
[ "$(tail -1 "$work/job.txt")" = "2 pages; the job is complete." ] || fail "job: $(tail -1 "$work/job.txt")"
for line in '@PJL SET PAPER=A4' '@PJL SET RENDERMODE=COLOR' '@PJL SET USERNAME="alice"' \
            '@PJL SET JOBNAME="Package test"'; do
  grep -qF -- "$line" "$work/job.txt" || fail "the job lacks $line"
done
for n in 001 002; do
  pnmflip -r90 "$work/pages/page-$n.ppm" | ppmtoppm >"$work/printed.ppm"
  ppmtoppm <"$work/doc-$n.ppm" >"$work/rendered.ppm"
  cmp -s "$work/printed.ppm" "$work/rendered.ppm" || fail "page $n differs from Ghostscript's rendering"
done

# The same document as a PDF through CUPS' filter chain with the installed
# PPD and CUPS filter, on Letter paper in monochrome.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/doc.pdf" \
  "$src/model/sample/testpage.ps" || fail "Ghostscript (PDF)"
cupsfilter -e -p /usr/share/ppd/qvdriver/qvsample.ppd -m printer/foo -U bob -t "CUPS test" \
  -o PageSize=Letter -o QVMonoColor=Mono "$work/doc.pdf" >"$work/cups.prn" 2>"$work/cups.err" ||
  { cat "$work/cups.err" >&2; fail "cupsfilter"; }
pwginspect "$work/cups.prn" >"$work/cups.txt" || fail "pwginspect: the CUPS job is not complete"
[ "$(tail -1 "$work/cups.txt")" = "2 pages; the job is complete." ] || fail "CUPS job: $(tail -1 "$work/cups.txt")"
for line in '@PJL SET PAPER=LETTER' '@PJL SET RENDERMODE=GRAYSCALE' '@PJL SET USERNAME="bob"' \
            '@PJL SET JOBNAME="CUPS test"' 'PageSize      612 x 792 points'; do
  grep -qF -- "$line" "$work/cups.txt" || fail "the CUPS job lacks $line"
done

# A changed setting survives installing again and upgrading.
qvprintconf_sample -pt Letter -corm Mono || fail "qvprintconf_sample -pt Letter -corm Mono"
cp "$rc" "$work/changed-rc"
grep -qx "PageSize=Letter" "$work/changed-rc" || fail "the tool did not change $rc"
expect_settings_kept() {
  diff "$work/changed-rc" "$rc" >&2 || fail "$1 replaced the changed settings"
  [ "$(stat -c %a "$rc")" = 666 ] || fail "$1 left $rc with mode $(stat -c %a "$rc")"
}
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "${debs[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install --reinstall"; }
expect_settings_kept "installing again"

# Newer packages: the same files under a higher version.
newer="$version.1"
dpkg --compare-versions "$newer" gt "$version" || fail "$newer is not newer than $version"
upgrade=()
for deb in "${debs[@]}"; do
  rm -rf "$work/repack"
  dpkg-deb -R "$deb" "$work/repack"
  control=$(cat "$work/repack/DEBIAN/control")
  printf '%s\n' "${control//"$version"/$newer}" >"$work/repack/DEBIAN/control"
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb --root-owner-group -b "$work/repack" "$work/${name}_newer.deb" >/dev/null
  upgrade+=("$work/${name}_newer.deb")
done
apt_install "${upgrade[@]}"
[ "$(dpkg-query -W -f='${Version}' qvdriver)" = "$newer" ] || fail "the upgrade did not happen"
expect_settings_kept "upgrading"

# Removing keeps the settings; purging takes everything away.
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq qvdriver >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get remove"; }
[ "$(state qvdriver)" = config-files ] || fail "qvdriver is '$(state qvdriver)' after remove"
[ ! -e /usr/bin/pwgfilter ] || fail "remove left /usr/bin/pwgfilter"
expect_settings_kept "removing"
: >"$rc.old"  # as an interrupted rewrite leaves it
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >"$work/apt.log" 2>&1 ||
  dpkg --purge qvdriver >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "purge"; }
for p in "${packages[@]}"; do
  case $(state "$p") in "" | not-installed) ;; *) fail "$p is '$(state "$p")' after purge" ;; esac
done
for unit in "${units[@]}"; do
  [ -z "$(find /etc/systemd/system -name "${unit##*/}" 2>/dev/null)" ] || fail "purge left the links of ${unit##*/}"
done
[ ! -e /opt/quavero ] || fail "purge left $(find /opt/quavero | head -5 | tr '\n' ' ')"
if [ ${#app[@]} -gt 0 ]; then
  getent passwd "$svc" >/dev/null && fail "purge left the user $svc"
  for path in /var/lib/$svc /var/spool/$svc /run/$svc /run/$svc.sock; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "purge left $path"
  done
fi
while read -r path; do
  [ "$path" != /. ] || continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  grep -qxF -- "$path" "$work/there-before.txt" || fail "purge left $path"
done <"$work/package-files.txt"
for path in /usr/share/qvdriver /usr/share/ppd/qvdriver /usr/share/doc/qvdriver \
            /usr/lib/cups/filter/qvcupsfilter_sample /usr/lib/cups/filter/qvurfcheck; do
  [ ! -e "$path" ] || fail "purge left $path"
done
echo "PASS: built, checked by lintian, installed, printed, upgraded with kept settings, purged"
