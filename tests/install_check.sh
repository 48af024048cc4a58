#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what lands there:
# the program, the desktop entry and the two icons.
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

desktop=$prefix/share/applications/quillmere.desktop
if [ -f "$desktop" ]; then
    for line in 'Type=Application' 'Name=Quillmere' 'Exec=quillmere' 'Icon=quillmere' 'Categories=Utility;'; do
        grep -qxF "$line" "$desktop" || check "desktop entry lacks '$line'"
    done
    grep -q '^Comment=.*[^ -~]' "$desktop" || check "desktop entry has no Japanese Comment"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || check "desktop-file-validate rejects the desktop entry"
    else
        echo "desktop-file-validate not installed; entry not validated"
    fi
else
    check "share/applications/quillmere.desktop missing"
fi

# A PNG starts with its 8-byte signature, then the IHDR chunk, whose width
# and height are big-endian 32-bit numbers at bytes 16 and 20.
for size in 16 32; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/quillmere.png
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

[ $fail -eq 0 ] && echo "install into a temporary prefix: ok"
exit $fail
