#!/bin/sh
# The desktop files validate; cpack makes the Debian package, which holds
# the expected files, declares its dependencies and passes lintian; the
# program installed into a staging folder lays out a volume and starts on it.
#   deb.sh BUILD SOURCE DEBIAN-VERSION PROGRAM-VERSION
set -eu
build=$1 source=$2 debianVersion=$3 programVersion=$4

missing=""
for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli perl cvs; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    echo "SKIP: missing$missing (tools/deps installs them)"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-package-XXXXXX")
program=""
cleanup() {
    if [ -n "$program" ]; then kill "$program" 2>/dev/null || :; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "== desktop-file-validate"
desktop-file-validate "$source/resources/com.tolvik.VornManager.desktop" || fail "the desktop entry"
echo "== appstreamcli validate"
appstreamcli validate --no-net "$build/com.tolvik.VornManager.metainfo.xml" || fail "the metadata"

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    fail "cpack"
}
deb=$work/deb/vorn-manager_${debianVersion}_amd64.deb
[ -f "$deb" ] || deb=$(ls "$work"/deb/vorn-manager_"$debianVersion"_*.deb)
[ "$(dpkg-deb -f "$deb" Version)" = "$debianVersion" ] || fail "the package's version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in perl cvs wget zip unzip xterm libcairo2 libpango-1.0-0 libsdl2-2.0-0 libc6; do
    echo "$depends" | grep -Eq "(^|, )$needed( |,|$)" || fail "no dependency on $needed"
done

echo "== dpkg-deb --contents"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for path in \
    /usr/bin/VornManager /usr/bin/vorn-display-remote /usr/bin/vorn-install-volume \
    /usr/bin/vorn-demo-volume /usr/lib/vorn/screens/vorn-sdl-screen.so \
    /usr/share/applications/com.tolvik.VornManager.desktop \
    /usr/share/metainfo/com.tolvik.VornManager.metainfo.xml \
    /usr/share/icons/hicolor/16x16/apps/com.tolvik.VornManager.png \
    /usr/share/icons/hicolor/32x32/apps/com.tolvik.VornManager.png \
    /usr/share/icons/hicolor/48x48/apps/com.tolvik.VornManager.png \
    /usr/share/icons/hicolor/64x64/apps/com.tolvik.VornManager.png \
    /usr/share/icons/hicolor/128x128/apps/com.tolvik.VornManager.png \
    /usr/share/icons/hicolor/256x256/apps/com.tolvik.VornManager.png \
    /usr/share/icons/hicolor/scalable/apps/com.tolvik.VornManager.svg \
    /usr/share/man/man1/VornManager.1.gz \
    /usr/share/doc/vorn-manager/copyright /usr/share/doc/vorn-manager/changelog.gz \
    /usr/share/vorn/volume/apps/Terminal /usr/share/vorn/volume/apps/NetPositive \
    /usr/share/vorn/volume/help/index.html /usr/share/vorn/volume/scripts/install.pl \
    /usr/share/vorn/volume/scripts/VornBoot.pm \
    /usr/share/vorn/volume/servers/0/get.sh; do
    grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
echo "$(wc -l <"$work/contents") entries, every expected one there"

echo "== lintian"
lintian --fail-on warning "$deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log"
    fail "lintian reports an error or a warning"
}
if grep -E '^[EW]: ' "$work/lintian.log"; then
    fail "lintian reports an error or a warning"
fi

echo "== an install into a staging folder"
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    fail "cmake --install"
}
volume=$work/volume
"$stage/usr/bin/vorn-install-volume" "$volume" >"$work/volume.log" 2>&1 || {
    cat "$work/volume.log"
    fail "the installed vorn-install-volume"
}
cmp "$source/volume/apps/Terminal" "$volume/beos/apps/Terminal" || fail "the volume's Terminal"
cmp "$source/volume/scripts/VornBoot.pm" "$volume/beos/apps/VornBoot.pm" || fail "the stand-ins' helper"
# The stand-ins run from the volume the installed program laid out: the
# Terminal runs a program with its /boot argument translated, NetPositive
# finds a help page.
env -u DISPLAY -u WAYLAND_DISPLAY VORN_BOOT_VOLUME="$volume" \
    "$volume/beos/apps/Terminal" -t Package /bin/sh -c 'echo "ran with $1"' sh /boot/home ||
    fail "the volume's Terminal does not run"
grep -qx "ran with $volume/home" "$volume/var/log/Terminal.log" || {
    cat "$volume/var/log/Terminal.log"
    fail "the volume's Terminal"
}
env -u DISPLAY -u WAYLAND_DISPLAY VORN_BOOT_VOLUME="$volume" \
    "$volume/beos/apps/NetPositive" /boot/beos/Errata/system/Vorn/Manager/index.html ||
    fail "the volume's NetPositive does not find a help page"
cmp "$source/volume/help/index.html" "$volume/beos/Errata/system/Vorn/Manager/index.html" ||
    fail "the volume's help pages"
"$stage/usr/bin/vorn-demo-volume" "$work/demo" >"$work/demo.log" 2>&1 || {
    cat "$work/demo.log"
    fail "the installed vorn-demo-volume"
}
[ -f "$work/demo/vorn/scripts/install.pl" ] || fail "the demo volume has no scripts"

# The installed program on that volume, on the headless screen.
mkdir -m 700 "$work/run"
mkdir -p "$volume/vorn/packages/CVS" "$volume/vorn/scripts/CVS" "$volume/vorn/servers/CVS"
control=$work/control.sock
env -u DISPLAY -u WAYLAND_DISPLAY VORN_BOOT_VOLUME="$volume" VORN_DISPLAY=headless \
    VORN_DISPLAY_CONTROL="$control" XDG_RUNTIME_DIR="$work/run" \
    FONTCONFIG_FILE="$source/tests/fonts.conf" \
    "$stage/usr/bin/VornManager" >"$work/program.log" 2>&1 &
program=$!
remote=$stage/usr/bin/vorn-display-remote
server=""
# Waits until the program started as $program shows its main window; else
# prints its log LOG and fails with WHY.
main_window_shown() {
    tries=0
    until "$remote" "$control" windows 2>/dev/null | grep -q '"title": "Vorn Package Manager", [^}]*"shown": true'; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ] || ! kill -0 "$program" 2>/dev/null; then
            cat "$1"
            if [ -n "$server" ]; then kill "$server" 2>/dev/null || :; fi
            fail "$2"
        fi
        sleep 0.05
    done
}
# Closes the main window of $program and waits for it; its exit status in
# $status.
close_program() {
    "$remote" "$control" close 1 >/dev/null
    status=0
    wait "$program" || status=$?
    program=""
}
main_window_shown "$work/program.log" "the installed program shows no main window"
grep -q "^Starting Vorn Package Manager; version: $programVersion\$" "$work/program.log" ||
    fail "the installed program's banner"
close_program
[ $status -eq 0 ] || fail "the installed program ended with $status"
echo "the installed program started on the staged volume and quit"

# The installed program's first start from a desktop's menu, in a fresh
# home without a volume: it lays out the default volume and opens its
# main window.
home=$work/home
mkdir -m 700 "$home" "$work/run-home"
env -u DISPLAY -u WAYLAND_DISPLAY -u VORN_BOOT_VOLUME -u XDG_DATA_HOME HOME="$home" \
    VORN_DISPLAY=headless VORN_DISPLAY_CONTROL="$control" XDG_RUNTIME_DIR="$work/run-home" \
    FONTCONFIG_FILE="$source/tests/fonts.conf" \
    "$stage/usr/bin/VornManager" >"$work/first.log" 2>&1 &
program=$!
main_window_shown "$work/first.log" "the installed program's first start shows no main window"
grep -q "^VornManager: laid out a new boot volume in $home/.local/share/vorn/boot\$" "$work/first.log" ||
    fail "the first start does not say that it laid out the volume"
cmp "$source/volume/apps/Terminal" "$home/.local/share/vorn/boot/beos/apps/Terminal" ||
    fail "the first start's volume has no Terminal"
close_program
[ $status -eq 0 ] || fail "the installed program's first start ended with $status"
echo "the installed program's first start laid out the default volume and quit"

# The installed program on the real screen of an X server of its own: it
# finds the sdl screen's module where it was installed.
if command -v Xvfb >/dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    server=$!
    tries=0
    until [ -s "$work/display" ]; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || fail "Xvfb gives no display"
        sleep 0.05
    done
    env -u WAYLAND_DISPLAY DISPLAY=":$(cat "$work/display")" VORN_BOOT_VOLUME="$volume" \
        VORN_DISPLAY=sdl VORN_DISPLAY_CONTROL="$control" XDG_RUNTIME_DIR="$work/run" \
        FONTCONFIG_FILE="$source/tests/fonts.conf" \
        "$stage/usr/bin/VornManager" >"$work/sdl.log" 2>&1 &
    program=$!
    main_window_shown "$work/sdl.log" "the installed program shows no main window on the real screen"
    if grep -q "^display: " "$work/sdl.log"; then
        cat "$work/sdl.log"
        kill "$server" 2>/dev/null || :
        fail "the installed program did not open the real screen"
    fi
    # The desktop's window follows the program's own a moment later.
    tries=0
    while command -v xdotool >/dev/null 2>&1 &&
        ! DISPLAY=":$(cat "$work/display")" xdotool search --name "^Vorn Package Manager\$" >/dev/null; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ]; then
            kill "$server" 2>/dev/null || :
            fail "the X server has no window of the installed program"
        fi
        sleep 0.05
    done
    close_program
    kill "$server" 2>/dev/null || :
    wait "$server" 2>/dev/null || :
    [ $status -eq 0 ] || {
        cat "$work/sdl.log"
        fail "the installed program on the real screen ended with $status"
    }
    echo "the installed program opened its window on the real screen and quit"
fi
echo "PASS"
