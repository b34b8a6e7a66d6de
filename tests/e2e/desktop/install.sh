#!/usr/bin/env bash
# `cmake --install` of the build scripts/play.sh makes, as the README offers it: after building
# only what the play command builds it succeeds and installs into a prefix of its own the same
# files, with the same bytes (the programs apart, which the package strips), as the Debian
# package made by a full build puts under /usr; the installed programs answer --help, and the
# desktop entry validates and runs programs of the prefix.
set -u
. "$(dirname "$0")/../lib/lib.bash"
. "$src/scripts/lib.sh"
build=$(cd "$1" && pwd)
play="$build/install-play"  # kept between runs, like the package test's build
work_folder demo-install
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# From a fresh configuration: whatever an earlier run built must not hide a missing step.
rm -rf "$play"
(cd "$src" && build_player "$play" -- "${launcher[@]}") >"$work/build.log" 2>&1 ||
    { tail -20 "$work/build.log"; fail "the play command's build failed"; }
prefix="$work/prefix"
cmake --install "$play" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install after the play command's build failed"; }
echo "cmake --install: $(grep -c '^-- Installing' "$work/install.log") files into the prefix"

# The package, as scripts/package.sh makes it: the default build, then CPack.
ninja -C "$play" >>"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; fail "the full build failed"; }
cpack --config "$play/CPackConfig.cmake" -B "$work/deb" -G DEB >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/deb/*.deb) || fail "cpack made no .deb"
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"

# Files and links only: folders are implied by them.
listing() { (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | sort); }
listing "$work/root/usr" >"$work/package.list"
listing "$prefix" >"$work/install.list"
diff -u "$work/package.list" "$work/install.list" >"$work/diff" ||
    { cat "$work/diff"; fail "the install and the package hold different files (- package, + install)"; }
echo "the install holds the package's $(wc -l <"$work/package.list") files:"
sed 's/^/  /' "$work/package.list"

name=$(dpkg-deb -f "$deb" Package)
while read -r file; do
    case $file in
        bin/*)
            "$prefix/$file" --help >"$work/help" 2>&1 || { cat "$work/help"; fail "installed $file --help failed"; }
            grep -q Usage "$work/help" || fail "installed $file --help printed no usage" ;;
        *)
            cmp -s "$work/root/usr/$file" "$prefix/$file" || fail "$file differs between the package and the install" ;;
    esac
done <"$work/install.list"

entry="$prefix/share/applications/$name.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the installed $entry"
while read -r exec; do
    [ -x "$prefix/bin/${exec%% *}" ] || fail "the installed desktop entry runs '$exec', not a program of the prefix"
done < <(sed -n 's/^Exec=//p' "$entry")
echo "installed programs answer --help; the desktop entry validates"
