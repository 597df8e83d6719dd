#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), lints it, installs it with
# apt-get and checks the installed programs, entries, metainfo, units and
# completions; then removes and purges it and checks that none of its files
# is left. Runs as root, on a machine where korvalen is not installed; a
# failing step still removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package.sh: run as root (it installs the package)" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' korvalen 2>/dev/null | grep -q "ok installed"; then
  echo "check-package.sh: korvalen is installed already; remove it first" >&2
  exit 1
fi

step() { printf '== %s\n' "$*"; }
fail() {
  printf 'check-package.sh: %s\n' "$*" >&2
  exit 1
}

# KV_DEB names a package built already (to check it again), else one is built.
deb=${KV_DEB:-$(scripts/package.sh | tail -n 1)}
step "lintian $deb"
# Errors fail; the warnings left are listed in the README with why.
lintian --fail-on error "$deb"

work=$(mktemp -d)
xvfb=""
cleanup() {
  status=$?
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  if dpkg-query -W -f='${Status}' korvalen 2>/dev/null | grep -qv "not-installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq korvalen >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

step "apt-get install $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get install failed"
}
# Every file the package put down (not its folders), and its conffiles.
dpkg -L korvalen | while read -r path; do [ -d "$path" ] || printf '%s\n' "$path"; done >"$work/files"
dpkg -L korvalen | while read -r path; do
  if [[ -d $path && $path == */korvalen* ]]; then printf '%s\n' "$path"; fi
done >"$work/folders"
dpkg-query -W -f='${Conffiles}\n' korvalen | awk 'NF {print $1}' >"$work/conffiles"
while read -r path; do [ -e "$path" ] || fail "listed but not installed: $path"; done <"$work/files"
[ -s "$work/conffiles" ] || fail "no conffile listed (the autostart entry is one)"

step "korvalen --version"
version=$(dpkg-query -W -f='${Version}' korvalen)
[ "$(/usr/bin/korvalen --version)" = "korvalen $version" ] || fail "korvalen --version: $(/usr/bin/korvalen --version)"

step "korvalen-img info, run from /usr/bin"
info=$(cd /usr/bin && ./korvalen-img info /usr/share/korvalen/wallpapers/KORVALEN.BMP)
echo "$info"
[[ $info =~ [0-9]+.*[0-9]+.*[0-9]+ ]] || fail "korvalen-img info said: $info"

step "desktop-file-validate, appstreamcli validate, systemd-analyze verify"
desktop-file-validate /usr/share/applications/korvalen.desktop /etc/xdg/autostart/korvalen-restore.desktop
appstreamcli validate --no-net $(grep '^/usr/share/metainfo/' "$work/files")
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify --user \
  /usr/lib/systemd/user/korvalen-restore.service /usr/lib/systemd/user/korvalen-next.service \
  /usr/lib/systemd/user/korvalen-next.timer
man -w korvalen >/dev/null && man -w korvalen-img >/dev/null || fail "the manual pages are not found by man"

step "korvalen --restore on Xvfb"
Xvfb -displayfd 9 -screen 0 800x600x24 -nolisten tcp -noreset 9>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
home="$work/home"
run() { (cd "$work" && env -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime" KORVALEN_HOME="$home" KORVALEN_DESKTOP=x11 "$@"); }
# The first start makes the data folder and copies the installed wallpapers
# into C:\WINDOWS; WIN.INI then names one.
run korvalen --restore
[ -f "$home/drive_c/WINDOWS/KORVALEN.BMP" ] || fail "the installed wallpapers were not copied"
printf '[Desktop]\nWallpaper=C:\\WINDOWS\\KORVALEN.BMP\nTileWallpaper=1\n' >"$home/drive_c/WINDOWS/WIN.INI"
run korvalen --restore
xprop -root _XROOTPMAP_ID | grep -q "pixmap id" || fail "korvalen --restore set no root pixmap"
step "korvalen --shell=qt loads its installed module"
: >"$work/empty.kvs"
# On the Xvfb display, whatever platform the caller chose for the tests: the
# offscreen one talks of what it cannot do even when all is well.
out=$(run env QT_QPA_PLATFORM=xcb korvalen --shell=qt --script="$work/empty.kvs" 2>&1)
[ -z "$out" ] || fail "korvalen --shell=qt said: $out"

step "completions"
bash -c 'source /usr/share/bash-completion/completions/korvalen && complete -p korvalen'
reply=$(bash -c 'source /usr/share/bash-completion/completions/korvalen
  COMP_LINE="korvalen --re"; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(korvalen --re); COMP_CWORD=1
  _korvalen korvalen --re korvalen; printf "%s\n" "${COMPREPLY[@]}"')
[ "$reply" = "--restore" ] || fail "bash completes 'korvalen --re' as: $reply"
reply=$(HOME="$work" XDG_CONFIG_HOME="$work/config" fish -c 'complete -C"korvalen --re"' | cut -f1)
[ "$reply" = "--restore" ] || fail "fish completes 'korvalen --re' as: $reply"
zsh -fc 'print -l $fpath' | grep -qx /usr/share/zsh/vendor-completions || fail "zsh does not look in vendor-completions"

step "apt-get remove, then purge: nothing left"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq korvalen >/dev/null
while read -r path; do
  grep -qxF "$path" "$work/conffiles" && continue
  [ ! -e "$path" ] || fail "left after remove: $path"
done <"$work/files"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq korvalen >/dev/null
while read -r path; do [ ! -e "$path" ] || fail "left after purge: $path"; done <"$work/files"
while read -r path; do [ ! -e "$path" ] || fail "folder left after purge: $path"; done <"$work/folders"
step "package checks passed"
