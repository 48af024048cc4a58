#!/usr/bin/env bash
# Builds the Debian package from the tree, with dpkg-buildpackage on a copy of
# it (the tree itself stays as it is), into build/deb/:
#   scripts/package.sh             builds build/deb/quillmere_VERSION_ARCH.deb
#   scripts/package.sh --check     then runs lintian on it, validates its
#                                  AppStream file and desktop entry, unpacks it
#                                  into a scratch root (dpkg -x) and starts the
#                                  unpacked program offscreen
#   scripts/package.sh --install   as --check, then installs it for real
#                                  (root only: apt-get install ./...deb), starts
#                                  the installed program, removes the package
#                                  and checks that none of its files is left
# The versions in CMakeLists.txt, debian/changelog, the AppStream file and the
# manual pages must agree, or nothing is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-build}
case $mode in
build | --check | --install) ;;
*)
    echo "usage: scripts/package.sh [--check | --install]" >&2
    exit 2
    ;;
esac

tools=(debhelper dpkg-dev)
[ "$mode" = build ] || tools+=(lintian appstream desktop-file-utils)
"$root/scripts/setup.sh" "${tools[@]}"

id=org.quillmere.Quillmere
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
out=$root/build/deb
deb=$out/quillmere_${version}_${arch}.deb

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

project=$(sed -n 's/^project(Quillmere VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$project" = "$version" ] || fail "CMakeLists.txt says $project, debian/changelog $version"
grep -q "<release version=\"$version\"" "$root/data/$id.metainfo.xml" \
    || fail "data/$id.metainfo.xml has no release $version"
for page in "$root/data/quillmere.1" "$root/data/ja/quillmere.1"; do
    grep -q "^\.TH QUILLMERE 1 [0-9-]* \"Quillmere $version\"" "$page" || fail "$page is not of version $version"
done

work=$(mktemp -d)
scratch=
app_pid=
cleanup() {
    local status=$?
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
    rm -rf "$work"
    [ -z "$scratch" ] || rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The files that git knows (committed or not, untracked ones not ignored), or
# in a tree without git everything but the build folders.
src=$work/quillmere-$version
mkdir -p "$src"
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$root" ls-files -z --cached --others --exclude-standard \
        | while IFS= read -r -d '' f; do [ -e "$root/$f" ] && printf '%s\0' "$f"; done \
        | tar -C "$root" --null -T - -cf - | tar -C "$src" -xf -
else
    tar -C "$root" --exclude='./build*' -cf - . | tar -C "$src" -xf -
fi

echo "Building the package quillmere $version"
log=$work/build.log
if ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    dpkg-buildpackage -b -us -uc >"$log" 2>&1); then
    tail -n 40 "$log" >&2
    fail "dpkg-buildpackage failed"
fi
mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.buildinfo "$out"/*.changes
mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out"/
cp "$log" "$out/build.log"
echo "built $deb"
[ "$mode" = build ] && exit 0

# lintian: no error and no warning. Run as nobody where we are root, as
# lintian asks.
echo "lintian:"
as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(runuser -u nobody -- env HOME=/tmp); fi
(cd /tmp && "${as_user[@]}" lintian --fail-on error,warning --display-info "$deb") || fail "lintian reports errors or warnings"

scratch=$(mktemp -d)
dpkg -x "$deb" "$scratch"
appstreamcli validate --no-net "$scratch/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli rejects the metainfo"
desktop-file-validate "$scratch/usr/share/applications/$id.desktop" || fail "desktop-file-validate rejects the entry"

expected=(usr/bin/quillmere "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
          usr/share/man/man1/quillmere.1.gz usr/share/man/ja/man1/quillmere.1.gz
          usr/share/doc/quillmere/copyright usr/share/doc/quillmere/changelog.gz
          "usr/share/icons/hicolor/scalable/apps/$id.svg")
for size in 16 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in "${expected[@]}"; do
    [ -f "$scratch/$f" ] || fail "the package lacks /$f"
done

depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic; do
    [[ $depends == *"$d"* ]] || fail "the package does not depend on $d: $depends"
done

# The menu starts what the entry's Exec names, found on the PATH.
exec_line=$(sed -n 's/^Exec=//p' "$scratch/usr/share/applications/$id.desktop")
[ -x "$scratch/usr/bin/${exec_line%% *}" ] || fail "the entry's Exec=$exec_line is not in /usr/bin"

# Started offscreen, the program must still run after two seconds: it has no
# command line to end it, so it is stopped then.
starts() {
    local program=$1 log=$work/run.log
    QT_QPA_PLATFORM=offscreen "$program" >"$log" 2>&1 &
    app_pid=$!
    sleep 2
    if ! kill -0 "$app_pid" 2>/dev/null; then
        cat "$log" >&2
        wait "$app_pid" || true
        app_pid=
        fail "$program ended on its own"
    fi
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    echo "$program started"
}
starts "$scratch/usr/bin/quillmere"
[ "$mode" = --check ] && exit 0

[ "$(id -u)" -eq 0 ] || fail "--install installs into the system: run it as root"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb"
mapfile -t files < <(dpkg -L quillmere | while read -r f; do [ -d "$f" ] || echo "$f"; done)
starts /usr/bin/quillmere
apt-get remove -y -qq quillmere
if dpkg -L quillmere >/dev/null 2>&1; then
    fail "dpkg still lists quillmere after its removal: $(dpkg -L quillmere | tr '\n' ' ')"
fi
for f in "${files[@]}"; do
    [ ! -e "$f" ] || fail "$f is left after the removal"
done
echo "installed, started and removed: none of its ${#files[@]} files is left"
