#!/usr/bin/env bash
# A short working session with the program under a virtual X server (a home, a registry
# store, a temporary folder and a runtime folder of its own):
#  - a character typed into the form's first field enables Edit > Undo, and Edit > Undo
#    takes it back (the page looks as before, read back from the screen);
#  - a file name sent to the program's local socket opens that file (a second form, put
#    into the program's temporary folder, shows);
#  - the window moved and resized, File > Exit writes the settings and a second start
#    comes back at the same place and size. (There is no window manager under the virtual
#    X server, so the window is closed through its own menu rather than by Alt+F4.)
# Pictures of each step go into SHOTS (session-*.png).
#
#   session.sh PROGRAM REGISTRY FORM OTHER_FORM SHOTS
set -euo pipefail
program=$1 registry=$2 form=$3 other=$4 shots=$5
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/registry" "$work/tmp" "$work/run"
chmod 700 "$work/run"
cp -r "$registry/." "$work/registry/"
# The window left in its normal state filling the screen, so that it can be moved (there
# is no window manager to take it out of the maximised state of a first start).
cat > "$work/registry/HKEY_CURRENT_USER.reg" <<'SETTINGS'
pennet-registry 1
key
key SOFTWARE
key SOFTWARE\Velmaris
key SOFTWARE\Velmaris\VrnXML%20Pennet
key SOFTWARE\Velmaris\VrnXML%20Pennet\Settings
value WindowStyle 4 00000000
value WindowPos 3 00000000000000000005000000040000
SETTINGS
cat > "$work/run.sh" <<'INNER'
#!/usr/bin/env bash
set -u
program=$1 form=$2 other=$3 shots=$4 work=$5
source "$6/screen.sh"
shot() { sleep 0.5; import -window root "$shots/session-$1.png"; }
# How dark a part of the screen is on average (0 white .. 1 black).
darkness() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "$1" +repage -colorspace Gray -format '%[fx:1-mean]' info:
}
window() { xdotool search --onlyvisible --name '^Pennet$' | head -1; }
edit_menu() { # opened by a click, with nothing chosen yet
  xdotool mousemove 55 8 click 1
  sleep 0.6
}
undo_row=120x20+44+20 # the Edit menu's first item, Undo

start "$form"
shot start

# Edit > Undo: disabled before typing, enabled after, and it takes the character back.
edit_menu
shot edit-before
undo_before=$(darkness "$undo_row")
xdotool key Escape Escape
sleep 0.3
xdotool mousemove 430 339 click 1 # the form's first field, "Full name"
sleep 0.3
xdotool key End
xdotool mousemove 5 600
sleep 0.5
import -window root "$work/before.png"
xdotool type --delay 40 "W"
wait_for_change "$work/before.png" "$work/typed.png" "w >= 8 && h <= 40" \
  "the typed character does not show"
echo "typed character at $box"
cp "$work/typed.png" "$shots/session-typed.png"
edit_menu
shot edit-after
undo_after=$(darkness "$undo_row")
undo_text=$(read_text "$undo_row")
echo "Undo row: '$undo_text', darkness $undo_before before typing, $undo_after after"
grep -qi "undo" <<<"$undo_text" || fail "the Edit menu's first item is not Undo"
awk -v a="$undo_before" -v b="$undo_after" 'BEGIN { exit !(b > a + 0.01) }' ||
  fail "typing did not enable Edit > Undo"
xdotool key Down Return # the first enabled item: Undo
# Only the caret may differ now: nothing as wide as the character.
wait_for_change "$work/before.png" "$work/undone.png" "w < 8" \
  "Edit > Undo did not take the character back"
cp "$work/undone.png" "$shots/session-undone.png"

# A form handed over through the local socket: it shows in place of the first one.
folder=$TMPDIR/pennet-$(id -u)
[ -d "$folder" ] || fail "the program has no temporary folder at $folder"
name=$(basename "$other")
cp "$other" "$folder/$name"
import -window root "$work/first.png"
python3 - "$XDG_RUNTIME_DIR/pennet-open-file" "$name" <<'SEND' || fail "nothing listens on the socket"
import socket, sys
with socket.socket(socket.AF_UNIX) as peer:
    peer.connect(sys.argv[1])
    peer.sendall(sys.argv[2].encode() + b"\n")
SEND
wait_for_change "$work/first.png" "$work/second.png" "w >= 200 && h >= 200" \
  "the form sent through the socket does not show"
shot socket-opened
echo "the form sent through the socket shows ($box changed)"

# Moved and resized, closed through File > Exit, and started again.
xdotool windowmove "$(window)" 60 40 windowsize "$(window)" 1000 800
sleep 1
eval "$(xdotool getwindowgeometry --shell "$(window)")"
first="${WIDTH}x${HEIGHT}+${X}+${Y}"
echo "first start: $first"
shot moved
xdotool mousemove 80 48 click 1 # the File menu, moved with the window
sleep 0.6
exit_program
start "$form"
eval "$(xdotool getwindowgeometry --shell "$(window)")"
second="${WIDTH}x${HEIGHT}+${X}+${Y}"
echo "second start: $second"
shot second-start
[ "$first" = "$second" ] || fail "the second start shows at $second, not $first"
finish
INNER
chmod +x "$work/run.sh"
HOME="$work/home" PENNET_REGISTRY_ROOT="$work/registry" TMPDIR="$work/tmp" \
  XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s '-screen 0 1280x1024x24' "$work/run.sh" "$program" "$form" "$other" "$shots" "$work" \
  "$(cd "$(dirname "$0")" && pwd)"
