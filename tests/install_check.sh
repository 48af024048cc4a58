#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what lands there:
# the program, the desktop entry, the AppStream file, the icons and the
# manual pages; then starts the installed program offscreen, with Qt's
# Japanese translation in place, missing and damaged.
#   install_check.sh BUILD_DIR QT_PLUGIN_DIR
set -euo pipefail

build=${1:?usage: install_check.sh BUILD_DIR QT_PLUGIN_DIR}
plugins=${2:?usage: install_check.sh BUILD_DIR QT_PLUGIN_DIR}
prefix=$(mktemp -d)
manifest=$build/install_manifest.txt
saved=
# cmake --install rewrites the build tree's install_manifest.txt, the list
# that an uninstall reads: keep the one of a real install as it was.
if [ -e "$manifest" ]; then
    saved=$(mktemp)
    cp -p "$manifest" "$saved"
fi
pids=()
restore() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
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

# The program has no command line to end it: each start must still run after
# two seconds, and is stopped then. Qt reads where its translations are from
# a qt.conf beside the program; each case has a copy of the program of its
# own, so that they run at once.
cases=(installed missing damaged)
mkdir -p "$prefix/damaged-translations"
head -c 4000 /dev/urandom >"$prefix/damaged-translations/qtbase_ja.qm"
for c in "${cases[@]}"; do
    mkdir -p "$prefix/start-$c"
    cp "$prefix/bin/quillmere" "$prefix/start-$c/"
    case $c in
    missing) translations=$prefix/no-such-folder ;;
    damaged) translations=$prefix/damaged-translations ;;
    *) translations= ;;
    esac
    if [ -n "$translations" ]; then
        printf '[Paths]\nPlugins=%s\nTranslations=%s\n' "$plugins" "$translations" >"$prefix/start-$c/qt.conf"
    fi
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$prefix XDG_CONFIG_HOME=$prefix/config \
        "$prefix/start-$c/quillmere" >"$prefix/start-$c.log" 2>&1 &
    pids+=($!)
done
sleep 2
for i in "${!cases[@]}"; do
    if ! kill -0 "${pids[$i]}" 2>/dev/null; then
        cat "$prefix/start-${cases[$i]}.log" >&2
        check "the program ended on its own at its start, translation ${cases[$i]}"
    fi
done

[ $fail -eq 0 ] && echo "install into a temporary prefix: ok"
exit $fail
