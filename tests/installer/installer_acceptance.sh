#!/usr/bin/env bash
# The installed product in a fresh Wine prefix of its own (not the test
# prefix, which holds the tests' registrations): silent install; the files,
# their PE type and the keys the installer wrote; then installer_product_tests
# uses the product as a user would (board, recording and replay, picture
# and PDF import); then silent uninstall, after which no file of the install folder,
# no shortcut and no key the installer wrote remains (registry exports before
# and after compared). Screenshots in test-output/installer.
# Three steps on one prefix, so that only the middle one, which records,
# holds the screen lock:
#   installer_acceptance.sh install|use|uninstall BUILD_DIR INSTALLER PRODUCT_TESTS
set -euo pipefail
step=$1
build=$(cd "$2" && pwd)
setup=$3
product_tests=$4
state=$build/installer-test
out=$build/test-output/installer
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
export WINEPREFIX=$state/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# No print server: the machine's printers are not the product's.
export CUPS_SERVER=$state/no-print-server.sock
# (Pipes into grep read to the end: with pipefail an early exit of grep
# would fail the writer.)
fail() { echo "FAIL: $*" >&2; exit 1; }

xvfb_pid=
server_pid=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  [ -z "$server_pid" ] || wait "$server_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
case $step in
  install)
    [ -f "$setup" ] || fail "no installer $setup"
    rm -rf "$state" "$out"
    mkdir -p "$state/prefix" "$out" ;;
  use|uninstall) [ -f "$state/installed" ] || fail "the install step did not pass" ;;
  *) fail "unknown step $step" ;;
esac

fifo=$state/displayfd
rm -f "$fifo"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$fifo" >"$state/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 num <"$fifo" || fail "Xvfb did not start"
export DISPLAY=:$num

prepare_prefix() {
  "$wine" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
  cat >"$state/quiet.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=""
"Auto"="1"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"=""

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

; The spooler's own lists, which Windows has from the first logon and Wine
; makes at the first printer: a printer's removal leaves them, as on Windows.
[HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Devices]
[HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\PrinterPorts]
[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Environments\Windows x64\Drivers\Version-3]
REG
  "$wine" regedit /S "$("$wine" winepath -w "$state/quiet.reg" 2>/dev/null)" >/dev/null 2>&1
}
[ "$step" != install ] || prepare_prefix
"$wineserver" -p -f >/dev/null 2>&1 &
server_pid=$!
folder="$WINEPREFIX/drive_c/Program Files/TamoPresenter"

# The names of every key of the machine and the user, sorted.
registry_keys() {
  local hive file
  : >"$1"
  for hive in HKEY_LOCAL_MACHINE HKEY_CURRENT_USER; do
    file=$state/export-$hive.reg
    rm -f "$file"
    "$wine" regedit /E "$("$wine" winepath -w "$file" 2>/dev/null)" "$hive" >/dev/null 2>&1 ||
      fail "regedit could not export $hive"
    iconv -f UTF-16LE -t UTF-8 "$file" 2>/dev/null | tr -d '\r' | grep '^\[' >>"$1" || true
  done
  sort -u -o "$1" "$1"
}

# Waits up to $1 seconds for the command after it to succeed.
until_true() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.5
  done
}

install() {
  registry_keys "$state/before.keys"
  [ -s "$state/before.keys" ] || fail "the registry export is empty"

  # The server is run elevated from the install folder: a folder outside the
  # program files folder (where a user may write), also one that leads out of
  # it with "..", is refused before anything is written. (/D= takes the rest
  # of the command line unquoted: Wine joins the two words with a space.)
  refused() {
    echo "install: $setup /S /D=$*"
    if "$wine" "$setup" /S "/D=$1" "${@:2}"; then fail "the installer took $*"; fi
  }
  refused 'C:\users\Public\TamoPresenter'
  refused 'C:\Program' 'Files\..\users\Public\TamoPresenter'
  [ ! -e "$WINEPREFIX/drive_c/users/Public/TamoPresenter" ] || fail "a refused install wrote to C:\\users\\Public"

  echo "install: $setup /S"
  "$wine" "$setup" /S || fail "the installer ended with $?"
  [ -d "$folder" ] || fail "nothing in C:\\Program Files\\TamoPresenter"

  expected="Penstroke.dll TamoPresenter.exe ZephConvServer.exe colorconvert.ax deskfeed.mod docconvert.dll
  metafileraster.dll skyletfilter.ax streamreader.ax tamo.prx tamo_na.prx tamo_nv.prx uninstall.exe"
  actual=$(cd "$folder" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
  want=$(printf '%s\n' $expected | LC_ALL=C sort | tr '\n' ' ')
  [ "$actual" = "$want" ] || fail "installed files: $actual; expected: $want"
  # The server carries its interpreter and fonts inside: no folder beside it.
  folders=$(cd "$folder" && find . -mindepth 1 -type d -printf '%P ')
  [ -z "$folders" ] || fail "folders in the install folder: $folders"
  for f in TamoPresenter.exe Penstroke.dll deskfeed.mod streamreader.ax skyletfilter.ax colorconvert.ax \
           ZephConvServer.exe metafileraster.dll docconvert.dll; do
    x86_64-w64-mingw32-objdump -f "$folder/$f" | grep >/dev/null 'file format pei-x86-64' || fail "$f is not PE32+"
    ! x86_64-w64-mingw32-objdump -h "$folder/$f" | grep >/dev/null '\.debug_' || fail "$f is not stripped"
  done
  # The real filters, not the stand-ins (which answer only IUnknown): the
  # renderer and the reader carry their filter code.
  for f in streamreader.ax skyletfilter.ax; do
    [ "$(stat -c %s "$folder/$f")" -gt 100000 ] || fail "$f is too small to be the real filter"
  done

  registry_keys "$state/installed.keys"
  comm -13 "$state/before.keys" "$state/installed.keys" >"$state/written.keys"
  for key in 'HKEY_LOCAL_MACHINE\Software\Classes\.WBX' 'HKEY_LOCAL_MACHINE\Software\Classes\.RVZ' \
             'HKEY_LOCAL_MACHINE\Software\Classes\TamoPresenter.Document' \
             'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TamoPresenter'; do
    grep -qixF "[$key]" "$state/written.keys" || fail "the installer did not write $key"
  done
  grep -qixF '[HKEY_LOCAL_MACHINE\Software\Classes\ZephConvServer.ZephConvCtrl]' "$state/written.keys" ||
    fail "the conversion server's ProgID is not registered"
  iconv -f UTF-16LE -t UTF-8 "$state/export-HKEY_LOCAL_MACHINE.reg" | grep -iF >/dev/null 'Program Files\\TamoPresenter\\ZephConvServer.exe' ||
    fail "the conversion server's class does not name the installed server"

  [ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TamoPresenter.lnk" ] ||
    fail "no Start-menu entry"
  touch "$state/installed"
}

# The program's folder in the user's profile, if there is one.
user_data() {
  find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -path '*AppData/Roaming/TamoPresenter' -print -quit
}

use() {
  # The user has never started the program: the install made nothing in
  # the profile, so whatever is there afterwards the program made. A second
  # try of this step starts from the same empty profile: the first try saw
  # it empty, and what is there now the program made then.
  if [ -f "$state/use-tried" ]; then
    rm -rf "$(user_data)"
  else
    [ -z "$(user_data)" ] || fail "%APPDATA%\\TamoPresenter exists before the first start"
    touch "$state/use-tried"
  fi
  # The product in use, started from the Start-menu entry's target.
  echo "use: $(basename "$product_tests")"
  "$wine" "$product_tests" || fail "the installed product failed in use (above)"
  appdata=$(user_data)
  [ -n "$appdata" ] || fail "no %APPDATA%\\TamoPresenter after the first start"
  [ -f "$appdata/Movie/tamo00.RVZ" ] || fail "no lesson in the program's own recordings folder"
  import -display "$DISPLAY" -window root "$out/after-use-screen.png" || true
}

uninstall() {
  echo "uninstall: uninstall.exe /S"
  "$wine" "C:\\Program Files\\TamoPresenter\\uninstall.exe" /S || fail "the uninstaller ended with $?"
  # The uninstaller runs on from a copy of itself: wait until its work is done.
  removed() { [ ! -e "$folder" ]; }
  until_true 120 removed || fail "the install folder is still there: $(ls "$folder")"
  [ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TamoPresenter.lnk" ] ||
    fail "the Start-menu entry is still there"
  keys_gone() {
    registry_keys "$state/after.keys"
    ! comm -12 "$state/written.keys" "$state/after.keys" | grep . >/dev/null
  }
  until_true 60 keys_gone ||
    fail "keys the installer wrote remain: $(comm -12 "$state/written.keys" "$state/after.keys" | head -20)"
}

"$step"
echo "installer acceptance, $step: passed in ${SECONDS}s"
