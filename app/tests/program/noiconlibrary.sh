#!/usr/bin/env bash
# Starts a copy of the program that finds no icon library: alone in a folder of its own,
# with the core registered through a link in another folder (so that the place beside the
# core, looked at last, lacks the library too). The window shows the form (its toolbars
# with captions only), and its activation tells the missing library in a message box
# naming the last place looked at. Saves the screen to OUT.
#
#   noiconlibrary.sh PROGRAM REGISTRY FORM OUT.png
set -euo pipefail
program=$1 registry=$2 form=$3 out=$4
bin=$(dirname "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/registry" "$work/bin" "$work/core"
cp -r "$registry/." "$work/registry/"
cp "$program" "$bin/xmlPennet.us" "$work/bin/"
ln -s "$bin/libtarvex.so" "$work/core/libtarvex.so"
# The core's registration pointed at the link (paths are stored as UTF-16 in hex).
python3 - "$work/registry/HKEY_CLASSES_ROOT.reg" "$bin/libtarvex.so" "$work/core/libtarvex.so" <<'EOF'
import sys
store, old, new = sys.argv[1:]
def hexed(path): return (path + "\0").encode("utf-16-le").hex()
text = open(store).read()
assert hexed(old) in text, "the core is not registered at " + old
open(store, "w").write(text.replace(hexed(old), hexed(new)))
EOF
cat > "$work/run.sh" <<'INNER'
#!/usr/bin/env bash
set -u
program=$1 form=$2 out=$3 work=$4
source "$5/screen.sh"
start "$form"
sleep 1
import -window root "$out"
box=$(read_text 460x100+410+425)
echo "message box: $box"
grep -q "libiconbank.so" <<<"$box" || fail "no box tells the missing icon library"
grep -q "/core/libiconbank.so" <<<"$box" || fail "the box does not name the place beside the core"
finish
INNER
chmod +x "$work/run.sh"
HOME="$work/home" PENNET_REGISTRY_ROOT="$work/registry" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s '-screen 0 1280x1024x24' "$work/run.sh" "$work/bin/pennet" "$form" "$out" \
  "$work" "$(cd "$(dirname "$0")" && pwd)"
