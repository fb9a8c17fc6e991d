#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck disable=SC2317  # the check functions run through check()
# Installs a build into a scratch root and checks the result as a user would
# get it:
#  - the installed tree: programs, the bin/ symlink, the translations beside
#    the real program, theme icons, desktop entry, metainfo, man pages;
#  - the licence: --version of the command-line programs, the man pages, the
#    package's copyright file and changelog;
#  - the Debian package that cpack makes: the same files, its control fields,
#    the Qt libraries of the build's Qt major version, and lintian's verdict
#    when lintian is installed;
#  - the installed program, started through its symlink on a display of its
#    own with a virtual device as the port: under a German locale it must
#    open the translation installed beside it (and nothing from the build
#    tree), show German text, give the window all sizes of its icon, and
#    have loaded no image-format plugin but the ICO one.
# With ORVA_TEST_DPKG_INSTALL=1, as root, the package is also installed with
# dpkg, the program from /usr/bin is checked the same way, and the package is
# removed again.
#
#   tests/tst_install.sh BUILD_DIR
#
# Exits 77 (skipped) when a tool it needs is missing.
set -uo pipefail

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)

tools=(cmake cpack dpkg dpkg-deb dpkg-shlibdeps Xvfb xdotool xprop strace import compare identify
       desktop-file-validate appstreamcli man readelf gzip)
missing=()
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: missing ${missing[*]}"
    exit 77
fi
if ! strace -o /dev/null true 2>/dev/null; then
    echo "SKIP: strace cannot trace processes here"
    exit 77
fi

cache_value() { # NAME: a value from the build's cache
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n1
}
version=$(cache_value CMAKE_PROJECT_VERSION)
contact=$(cache_value ORVA_CONTACT)
qt=$(cache_value ORVA_QT_MAJOR)
icon_sizes=(16 24 32 48 64 72 96 128)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tst_install.XXXXXX")
pids=()
dpkg_installed=
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    if [ -n "$dpkg_installed" ]; then
        dpkg -r orva-setup >/dev/null 2>&1
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

passed=0
failed=0
pass() {
    echo "ok   $*"
    passed=$((passed + 1))
}
fail() {
    echo "FAIL $*"
    failed=$((failed + 1))
}
check() { # DESCRIPTION COMMAND...: passes when the command succeeds
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
not_in_log() { # PATTERN FILE: the file has no line matching; prints the log otherwise
    ! grep -qE "$1" "$2" || { cat "$2"; return 1; }
}
quietly() { # COMMAND...: runs it, showing its output only when it fails
    local output
    output=$("$@" 2>&1) || { printf '%s\n' "$output"; return 1; }
}
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

# ------------------------------------------------------------ the installed tree

root=$tmp/root
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    fail "cmake --install"
    finish
fi
pass "cmake --install into a scratch root"
usr=$root/usr
program=$usr/lib/orva-setup/orva-setup

is_program() { [ -f "$1" ] && [ ! -L "$1" ] && [ -x "$1" ]; }
check "lib/orva-setup/orva-setup is the program" is_program "$program"
check "bin/orva-sim is a program" is_program "$usr/bin/orva-sim"
check "bin/orva-setup is a relative symlink to it" \
    test "$(readlink "$usr/bin/orva-setup")" = ../lib/orva-setup/orva-setup
check "bin/orva-setup resolves to the program" \
    test "$(readlink -f "$usr/bin/orva-setup")" = "$(readlink -f "$program")"
check "lib/orva-setup/orva-cli is a program" is_program "$usr/lib/orva-setup/orva-cli"
check "bin/orva-cli is a relative symlink to it" \
    test "$(readlink "$usr/bin/orva-cli")" = ../lib/orva-setup/orva-cli
check "lib/orva-setup/orva-mqtt is a program" is_program "$usr/lib/orva-setup/orva-mqtt"
check "bin/orva-mqtt is a relative symlink to it" \
    test "$(readlink "$usr/bin/orva-mqtt")" = ../lib/orva-setup/orva-mqtt
check "lng/orva-de.qm beside the program, as built" \
    cmp -s "$usr/lib/orva-setup/lng/orva-de.qm" "$build/bin/lng/orva-de.qm"

no_build_path() { ! readelf -d "$1" | grep -E 'R(UN)?PATH' | grep -qF "$build"; }
check "no library path into the build tree in orva-setup" no_build_path "$program"
check "no library path into the build tree in orva-sim" no_build_path "$usr/bin/orva-sim"

expected_icons=()
for size in "${icon_sizes[@]}"; do
    icon=share/icons/hicolor/${size}x${size}/apps/orva-setup.png
    expected_icons+=("$icon")
    check "$icon is a ${size} x ${size} PNG" \
        test "$(identify -format '%m %w %h' "$usr/$icon" 2>/dev/null)" = "PNG $size $size"
done
check "no other theme icons" test \
    "$(cd "$usr" && find share/icons -type f | sort)" = "$(printf '%s\n' "${expected_icons[@]}" | sort)"

desktop=$usr/share/applications/orva-setup.desktop
check "desktop entry is valid" quietly desktop-file-validate "$desktop"
desktop_key() { sed -n "s/^$1=//p" "$desktop"; }
check "desktop entry starts the installed bin/orva-setup" \
    test -x "$usr/bin/$(desktop_key Exec)"
check "desktop entry names the theme icon" test "$(desktop_key Icon)" = orva-setup

metainfo=$(ls "$usr"/share/metainfo/*.metainfo.xml 2>/dev/null)
check "one metainfo file" test "$(printf '%s\n' "$metainfo" | grep -c .)" -eq 1
check "metainfo is valid" quietly appstreamcli validate --no-net "$metainfo"
check "metainfo names the desktop entry" \
    grep -q '<launchable type="desktop-id">orva-setup.desktop</launchable>' "$metainfo"
check "metainfo release is the project version $version" \
    grep -q "<release version=\"$version\"" "$metainfo"
check "metainfo names the licence" \
    grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo"
for binary in orva-setup orva-cli orva-sim; do
    check "metainfo provides $binary" grep -q "<binary>$binary</binary>" "$metainfo"
done

man_ok() { # PAGE: renders without a warning and has a NAME section
    local page=$usr/share/man/man1/$1.1.gz text
    [ -f "$page" ] && gzip -t "$page" || return 1
    text=$(MANWIDTH=100 man --warnings -E UTF-8 -l "$page" 2>"$tmp/man.err") || return 1
    [ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err"; return 1; }
    grep -q '^NAME' <<<"$text"
}
check "man page orva-setup.1.gz" man_ok orva-setup
check "man page orva-sim.1.gz" man_ok orva-sim
check "man page orva-cli.1.gz" man_ok orva-cli
check "man page orva-mqtt.1.gz" man_ok orva-mqtt
mentions() { # PAGE WORD
    zcat "$usr/share/man/man1/$1.1.gz" | grep -qF "$2"
}
check "orva-setup.1 tells of ORVA_EXTRA_PORTS" mentions orva-setup ORVA_EXTRA_PORTS
check "orva-setup.1 tells of the dialout group" mentions orva-setup dialout
names_licence() { # PAGE
    MANWIDTH=100 man -E UTF-8 -l "$usr/share/man/man1/$1.1.gz" 2>/dev/null \
        | grep -q 'License GPL-3.0-or-later: GNU GPL version 3 or later'
}
for page in orva-setup orva-cli orva-mqtt orva-sim; do
    check "$page.1 names the licence" names_licence "$page"
done
# Every option the simulator accepts is documented.
sim_text=$(MANWIDTH=200 man -E UTF-8 -l "$usr/share/man/man1/orva-sim.1.gz" 2>/dev/null)
sim_options=$("$usr/bin/orva-sim" --help | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+')
check "orva-sim --help lists options" test "$(grep -c . <<<"$sim_options")" -ge 10
for option in $sim_options; do
    check "orva-sim.1 documents $option" grep -qE -- "(^|[ ,])$option( |,|$)" <<<"$sim_text"
done

# ------------------------------------------------------------ shell completion

# What bash offers after a word, with bash-completion and the installed file
# loaded and the installed programs first on the path.
completes() { # PROGRAM WORD... EXPECTED: the last word is expected among the offers
    local expected=${*: -1} offers
    offers=$(PATH="$usr/bin:$PATH" bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$0"
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _orva "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]:-}"
        printf "%s\n" "${COMPREPLY[@]}"' \
        "$usr/share/bash-completion/completions/$1" "${@:1:$#-1}")
    grep -qxF -- "$expected" <<<"$offers"
}
if [ -f /usr/share/bash-completion/bash_completion ]; then
    check "bash completes orva-cli's options" completes orva-cli --p --port
    check "bash completes orva-cli's commands" completes orva-cli se set
    offers_not() { ! completes "$@"; }
    check "bash offers only the commands that start so" offers_not orva-cli se get
    check "bash completes orva-mqtt's options" completes orva-mqtt --cl --client-id
    check "bash completes orva-sim's options" completes orva-sim --ti --timestamps
else
    echo "SKIP: shell completion (bash-completion is not installed)"
fi

# ------------------------------------------------------------ the bridge's service

unit=$root/lib/systemd/system/orva-mqtt.service
unit_key() { sed -n "s/^$1=//p" "$unit"; }
check "lib/systemd/system/orva-mqtt.service installed" test -f "$unit"
check "/etc/default/orva-mqtt installed, every line a comment" \
    test -f "$root/etc/default/orva-mqtt" -a -z "$(grep -v '^#' "$root/etc/default/orva-mqtt")"
check "the unit starts the installed bin/orva-mqtt" \
    test -x "$root$(unit_key ExecStart | cut -d' ' -f1)"
check "the unit reads its options from /etc/default/orva-mqtt" \
    test "$(unit_key EnvironmentFile)" = -/etc/default/orva-mqtt
check "the unit passes the password as a credential" \
    grep -qF -- '--password-file ${CREDENTIALS_DIRECTORY}/password' <<<"$(unit_key ExecStart)"
check "the unit runs as a dynamic user in the dialout group" \
    test "$(unit_key DynamicUser) $(unit_key SupplementaryGroups)" = "yes dialout"
check "the unit is a notify service whose main process may notify" \
    test "$(unit_key Type) $(unit_key NotifyAccess)" = "notify main"
check "the unit has a watchdog" test -n "$(unit_key WatchdogSec)"
# The statuses that come back however often the bridge starts again: a
# usage error (2), a session another client took (5), a broker's refusal
# (6). tst_mqttservice::restartPolicy holds the unit to the exit table.
prevented=$(unit_key RestartPreventExitStatus | tr ' ' '\n' | sort -n | xargs)
check "the unit restarts no bridge after a final failure (2 5 6), and only then" \
    test "$prevented" = "2 5 6"
check "the default options show the by-id and by-path globs" \
    grep -qF -- "--port '/dev/serial/by-id/*' --port '/dev/serial/by-path/*'" \
    "$root/etc/default/orva-mqtt"
if command -v systemd-analyze >/dev/null; then
    # A copy that starts the program of the scratch root; any complaint,
    # even one it only warns about (a setting it ignores), fails.
    mkdir -p "$tmp/unit"
    sed "s|/usr/bin/orva-mqtt|$usr/bin/orva-mqtt|g" "$unit" >"$tmp/unit/orva-mqtt.service"
    unit_ok() {
        systemd-analyze verify --man=no "$tmp/unit/orva-mqtt.service" >"$tmp/verify.log" 2>&1 \
            && [ ! -s "$tmp/verify.log" ] || { cat "$tmp/verify.log"; return 1; }
    }
    check "systemd-analyze verify orva-mqtt.service" unit_ok
    # systemd's own measure of what the sandbox leaves open: 0 is tight, 10
    # wide open.
    exposure=$(systemd-analyze security --offline=true "$tmp/unit/orva-mqtt.service" 2>/dev/null \
        | sed -n 's/.*Overall exposure level for orva-mqtt.service: \([0-9.]*\).*/\1/p')
    check "systemd-analyze security: exposure ${exposure:-unknown} is at most 2.0" \
        awk -v e="${exposure:-99}" 'BEGIN { exit !(e <= 2.0) }'
else
    echo "SKIP systemd-analyze: not installed"
fi

# ------------------------------------------------------------ the licence

version_ok() { # PROGRAM: --version gives the name, the version and the licence
    local text
    text=$("$usr/bin/$1" --version 2>&1) || { printf '%s\n' "$text"; return 1; }
    [ "$(head -n1 <<<"$text")" = "$1 $version" ] && grep -q '^License GPL-3.0-or-later: ' <<<"$text"
}
check "orva-cli --version names the version and the licence" version_ok orva-cli
check "orva-mqtt --version names the version and the licence" version_ok orva-mqtt
check "orva-sim --version names the version and the licence" version_ok orva-sim

doc=$usr/share/doc/orva-setup
check "copyright file in Debian's machine-readable format" \
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright"
check "copyright file names GPL-3 and Debian's copy of it" \
    grep -q '/usr/share/common-licenses/GPL-3' "$doc/copyright"
check "changelog.gz is gzip data" gzip -t "$doc/changelog.gz"
check "changelog's latest entry is orva-setup $version" \
    grep -qE "^orva-setup \($version\) " <<<"$(zcat "$doc/changelog.gz" | head -n1)"
changelog_date=$(zcat "$doc/changelog.gz" | sed -n 's/^ -- .*>  //p' | head -n1)
check "changelog's latest entry has the metainfo's release date" \
    grep -qF "date=\"$(date -u -d "$changelog_date" +%F 2>/dev/null)\"" "$metainfo"

# ------------------------------------------------------------ the Debian package

# Under a umask that lets the group write, as many desktops set it: the
# package's directories must still be rwxr-xr-x (lintian checks them).
if (umask 002 && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/package") >"$tmp/cpack.log" 2>&1; then
    pass "cpack -G DEB"
else
    cat "$tmp/cpack.log"
    fail "cpack -G DEB"
fi
# Named for the architecture the build is for, which in a cross build is not
# this machine's: packaging/CMakeLists.txt keeps it in the cache.
deb=$tmp/package/orva-setup_${version}_$(cache_value ORVA_PACKAGE_ARCHITECTURE).deb
if [ -f "$deb" ]; then
    pass "package file $(basename "$deb")"
    # Files and symlinks, with the link targets; directories left out.
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); $1 = $2 = $3 = $4 = $5 = ""; print }' \
        | sed 's/^ *//' | sort >"$tmp/package.list"
    (cd "$root" && find . -type f -printf '%P\n'; find . -type l -printf '%P -> %l\n') | sort >"$tmp/install.list"
    if diff -u "$tmp/install.list" "$tmp/package.list"; then
        pass "package holds exactly the installed files"
    else
        fail "package holds exactly the installed files"
    fi
    field() { dpkg-deb -f "$deb" "$1"; }
    check "package name" test "$(field Package)" = orva-setup
    check "package version $version" test "$(field Version)" = "$version"
    check "package section" test "$(field Section)" = electronics
    check "package maintainer has the contact $contact" grep -qF "<$contact>" <<<"$(field Maintainer)"
    depends=$(field Depends)
    echo "     Depends: $depends"
    # The Qt GUI library has the ICO and xcb plugins that nothing links.
    if [ "$qt" = 6 ]; then
        libraries=(libqt6core6 libqt6widgets6 libqt6serialport6)
        gui='libqt6gui6 \(>= 6\.[0-9]+\)'
        other=libqt5
    else
        libraries=(libqt5core5a libqt5widgets5 libqt5serialport5)
        gui='libqt5gui5 \(>= 5\.15\) \| libqt5gui5-gles \(>= 5\.15\)'
        other=libqt6
    fi
    for library in "${libraries[@]}" libc6; do
        check "package depends on $library" grep -qE "(^|, )$library( |,|$)" <<<"$depends"
    done
    check "package depends on the Qt $qt GUI library with the plugins" grep -qE "(^|, )$gui" <<<"$depends"
    check "package depends on no $other library" test -z "$(grep -o "$other[a-z0-9-]*" <<<"$depends")"
    check "package keeps /etc/default/orva-mqtt as a conffile" \
        test "$(dpkg-deb -I "$deb" conffiles)" = /etc/default/orva-mqtt
    if command -v lintian >/dev/null; then
        lintian "$deb" >"$tmp/lintian.log" 2>&1
        check "lintian reports no error or warning" not_in_log '^[EW]: ' "$tmp/lintian.log"
    else
        echo "SKIP lintian: not installed"
    fi
else
    fail "package file $deb"
fi

# ------------------------------------------------------------ the running program

# A display of our own; -displayfd tells which number it took once it is up.
# -noreset: a server that resets when its last client leaves refuses the
# next program for a moment.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$tmp/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.1
done
display=:$(head -n1 "$tmp/display" 2>/dev/null)
if [ "$display" = ":" ]; then
    fail "Xvfb started"
    finish
fi
export DISPLAY=$display
mkdir -m 700 "$tmp/runtime"

# The installed simulator is the port; its first line names it.
"$usr/bin/orva-sim" </dev/null >"$tmp/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$tmp/sim.out" ] && break
    sleep 0.1
done
port=$(head -n1 "$tmp/sim.out")
check "installed orva-sim opened a port ($port)" test -c "$port"

# orva-cli, started through its link, finds the German texts beside itself.
cli_text=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=de_DE.UTF-8 \
    "$usr/bin/orva-cli" --port "$port" get 2>&1)
check "installed orva-cli reads the device in German" grep -q '^eigenständiges Programm: 0' <<<"$cli_text"

# Starts PROGRAM under LOCALE, traced; waits for its window and leaves its
# file openings in $tmp/trace.TAG, the _NET_WM_ICON sizes in
# $tmp/icons.TAG, the image-format plugins it has loaded in $tmp/plugins.TAG
# and a screenshot in $tmp/shot.TAG.png. False when no window came up.
run_program() { # PROGRAM LOCALE TAG
    local program=$1 locale=$2 tag=$3 tracer window pid
    env -u LC_ALL -u LC_MESSAGES -u LC_NUMERIC -u LANGUAGE \
        LANG="$locale" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/runtime" ORVA_EXTRA_PORTS="$port" \
        strace -f -z -qq -e trace=openat -o "$tmp/trace.$tag" "$program" \
        >"$tmp/program.$tag.log" 2>&1 &
    tracer=$!
    pids+=("$tracer")
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^ORVA-Setup$' 2>/dev/null | head -n1)
    if [ -z "$window" ]; then
        cat "$tmp/program.$tag.log"
        return 1
    fi
    sleep 1 # let it paint
    xprop -id "$window" _NET_WM_ICON | grep -oE 'Icon \([0-9]+ x [0-9]+\)' \
        | grep -oE '[0-9]+ x' | grep -oE '[0-9]+' | sort -n >"$tmp/icons.$tag"
    import -window "$window" "$tmp/shot.$tag.png"
    # The tracer hands a signal on to nobody: end the program itself.
    pid=$(xdotool getwindowpid "$window")
    grep -oE '/imageformats/[^/]+$' "/proc/$pid/maps" | sort -u >"$tmp/plugins.$tag"
    kill "$pid"
    wait "$tracer"
    # The window must be gone before the next run looks for one.
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name '^ORVA-Setup$' >/dev/null 2>&1 || break
        sleep 0.1
    done
    return 0
}

opened() { # TAG PATH: the program opened PATH successfully
    grep -qF "openat(AT_FDCWD, \"$2\"," "$tmp/trace.$1"
}
opened_none() { # TAG TEXT: the program opened no path containing TEXT
    ! grep -qF "$2" "$tmp/trace.$1"
}
only_ico_plugin() { # TAG: the ICO plugin is the only image-format plugin loaded
    [ "$(cat "$tmp/plugins.$1")" = /imageformats/libqico.so ] || { cat "$tmp/plugins.$1"; return 1; }
}

check_program() { # PROGRAM EXPECTED-PROGRAM-DIR TAG-PREFIX
    local program=$1 dir=$2 de=$3-de en=$3-en difference
    if ! run_program "$program" de_DE.UTF-8 "$de"; then
        fail "$program shows a window under de_DE"
        return
    fi
    pass "$program shows a window under de_DE"
    check "$de: opened $dir/lng/orva-de.qm" opened "$de" "$dir/lng/orva-de.qm"
    check "$de: opened the ICO image plugin" grep -qE 'openat\(.*/imageformats/libqico\.so"' "$tmp/trace.$de"
    check "$de: loaded no image plugin but the ICO one" only_ico_plugin "$de"
    check "$de: opened nothing in the build tree" opened_none "$de" "\"$build/"
    check "$de: window icon in all ${#icon_sizes[@]} sizes" \
        test "$(tr '\n' ' ' <"$tmp/icons.$de")" = "${icon_sizes[*]} "

    if ! run_program "$program" en_US.UTF-8 "$en"; then
        fail "$program shows a window under en_US"
        return
    fi
    pass "$program shows a window under en_US"
    check "$en: left the German translation alone" opened_none "$en" /lng/orva-de.qm
    # The labels, group titles and buttons differ: thousands of pixels, where
    # a blinking text cursor is a few dozen.
    difference=$(compare -metric AE "$tmp/shot.$de.png" "$tmp/shot.$en.png" null: 2>&1)
    check "$de: window differs from the English one ($difference pixels)" \
        test "${difference%%[^0-9]*}" -gt 1000 2>/dev/null
}

check_program "$usr/bin/orva-setup" "$usr/lib/orva-setup" installed

# ------------------------------------------------------------ dpkg -i

if [ "${ORVA_TEST_DPKG_INSTALL:-}" = 1 ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null; then
        fail "ORVA_TEST_DPKG_INSTALL=1 needs root and dpkg"
    elif dpkg-query -W -f='${Status}' orva-setup 2>/dev/null | grep -q 'ok installed'; then
        fail "orva-setup is installed already: remove it before the test installs its own"
    elif [ ! -f "$deb" ]; then
        fail "no package to install"
    elif dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1; then
        dpkg_installed=1
        pass "dpkg -i $(basename "$deb")"
        check "dpkg lists the symlink /usr/bin/orva-setup" \
            grep -qx /usr/bin/orva-setup <<<"$(dpkg -L orva-setup)"
        check_program /usr/bin/orva-setup /usr/lib/orva-setup dpkg
        if dpkg -r orva-setup >"$tmp/dpkg.log" 2>&1; then
            dpkg_installed=
            pass "dpkg -r orva-setup"
            check "dpkg -r removed the program and its symlink" \
                test ! -e /usr/lib/orva-setup/orva-setup -a ! -L /usr/bin/orva-setup
        else
            cat "$tmp/dpkg.log"
            fail "dpkg -r orva-setup"
        fi
    else
        cat "$tmp/dpkg.log"
        fail "dpkg -i $(basename "$deb")"
    fi
fi

finish
