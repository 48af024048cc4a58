#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what lands there:
# the program, the desktop entry, the AppStream file, the icons and the
# manual pages.
#   install_check.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: install_check.sh BUILD_DIR}
prefix=$(mktemp -d)
manifest=$build/install_manifest.txt
saved=
# cmake --install rewrites the build tree's install_manifest.txt, the list
# that an uninstall reads: keep the one of a real install as it was.
if [ -e "$manifest" ]; then
    saved=$(mktemp)
    cp -p "$manifest" "$saved"
fi
restore() {
    if [ -n "$saved" ]; then mv -f "$saved" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$prefix"
}
trap restore EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
check() { echo "FAIL: $*" >&2; fail=1; }

[ -x "$prefix/bin/quillmere" ] || check "bin/quillmere missing or not executable"

id=org.quillmere.Quillmere
desktop=$prefix/share/applications/$id.desktop
if [ -f "$desktop" ]; then
    for line in 'Type=Application' 'Name=Quillmere' 'Exec=quillmere' "Icon=$id" 'Categories=Utility;' \
        'StartupNotify=true' 'StartupWMClass=quillmere'; do
        grep -qxF "$line" "$desktop" || check "desktop entry lacks '$line'"
    done
    for key in 'GenericName' 'GenericName\[ja\]' 'Comment' 'Comment\[ja\]' 'Keywords' 'Keywords\[ja\]'; do
        grep -q "^$key=." "$desktop" || check "desktop entry has no $key"
    done
    grep -q '^Comment\[ja\]=.*[^ -~]' "$desktop" || check "desktop entry has no Japanese Comment"
    desktop-file-validate "$desktop" || check "desktop-file-validate rejects the desktop entry"
else
    check "share/applications/$id.desktop missing"
fi

# The AppStream file names the same id and desktop entry; appstreamcli
# validates it with the package (scripts/package.sh --check).
metainfo=$prefix/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
    grep -qF "<id>$id</id>" "$metainfo" || check "metainfo does not name $id"
    grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
        || check "metainfo does not launch $id.desktop"
else
    check "share/metainfo/$id.metainfo.xml missing"
fi

for page in share/man/man1/quillmere.1 share/man/ja/man1/quillmere.1; do
    [ -f "$prefix/$page" ] || check "$page missing"
done

# A PNG starts with its 8-byte signature, then the IHDR chunk, whose width
# and height are big-endian 32-bit numbers at bytes 16 and 20. tst_icons
# compares the pixels with the drawings.
for size in 16 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    if [ ! -f "$png" ]; then
        check "${size}x${size} icon missing"
        continue
    fi
    signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    [ "$signature" = 89504e470d0a1a0a ] || check "${size}x${size} icon is not a PNG"
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
    width=$(( (w0 << 24) | (w1 << 16) | (w2 << 8) | w3 ))
    height=$(( (h0 << 24) | (h1 << 16) | (h2 << 8) | h3 ))
    [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] \
        || check "${size}x${size} icon is ${width}x${height}"
done
grep -q '<svg ' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" 2>/dev/null || check "scalable icon missing"

[ $fail -eq 0 ] && echo "install into a temporary prefix: ok"
exit $fail
