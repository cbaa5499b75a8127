#!/usr/bin/env bash
# Starts the program on a form under a virtual X server (a home and a registry store of its
# own) and checks its main window as a person sees it: the form's page, the menu bar, both
# toolbars with their pictures, and "1 / N" in the status bar (read back from the screen
# by OCR). Then it opens the print preview from the File menu and closes it again, turns
# the toolbars' large icons off and on, and goes through the four themes from the
# toolbars' popup menu, saving a picture of each into SHOTS (window-*.png). Last, File >
# Exit closes the window, which writes its settings.
#
#   mainwindow.sh PROGRAM REGISTRY FORM SHOTS
set -euo pipefail
program=$1 registry=$2 form=$3 shots=$4
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/registry"
cp -r "$registry/." "$work/registry/"
cat > "$work/run.sh" <<'INNER'
#!/usr/bin/env bash
set -u
program=$1 form=$2 shots=$3 work=$4
source "$5/screen.sh"
# How many colours a part of the screen has: pictures have many, an empty bar few.
colours() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "$1" +repage -format '%k' info:
}
shot() { sleep 0.8; import -window root "$shots/window-$1.png"; }
file_menu() { # opened by a click, with nothing chosen yet
  xdotool mousemove 20 8 click 1
  sleep 0.6
}
popup() { # the toolbars' popup, opened on the toolbar row's empty end
  xdotool mousemove 1100 45 click 3
  sleep 0.6
}

start "$form"
shot normal

menu=$(read_text 400x22+0+0)
echo "menu bar: $menu"
for word in File Edit View Data Tools Help; do
  grep -q "$word" <<<"$menu" || fail "the menu bar lacks $word"
done
# The standard toolbar's Open (its caption under its picture) and the pictures of both
# toolbars.
bar=$(read_text 80x70+0+20)
echo "open button: $bar"
grep -qi "open" <<<"$bar" || fail "no Open button"
standard=$(colours 150x60+0+22)
pennet=$(colours 230x60+160+22)
echo "toolbar colours: standard $standard, pennet $pennet"
[ "$standard" -gt 8 ] || fail "the Standard toolbar shows no pictures"
[ "$pennet" -gt 8 ] || fail "the Pennet toolbar shows no pictures"
status=$(read_text 70x18+38+1005 7)
echo "status: $status"
grep -Eq '1 ?/ ?[0-9]+' <<<"$status" || fail "the status bar does not show 1 / N"

# The print preview from the File menu (its third enabled item, after Export to PDF and
# Properties), and back through the preview bar's Close Preview.
file_menu
xdotool key Down Down Down Return
sleep 1
shot preview
bar=$(read_text 300x30+0+22)
echo "preview bar: $bar"
grep -qi "close" <<<"$bar" || fail "the preview's Close Preview bar does not show"
xdotool mousemove 65 34 click 1
sleep 1
menu=$(read_text 400x22+0+0)
grep -q "Edit" <<<"$menu" || fail "the Edit menu is not back after the preview"

# Large icons off, then on again.
popup
xdotool key Down Return
shot small-icons
popup
xdotool key Down Return
shot large-icons

# The four themes: the popup's submenu "Theme" (opened with its first item chosen), item
# by item.
for theme in 0 1 2 3; do
  popup
  xdotool key Down Down Right
  sleep 0.4
  for _ in $(seq 1 "$theme"); do xdotool key Down; done
  xdotool key Return
  shot "theme$theme"
done
popup
xdotool key Down Down Right
sleep 0.4
xdotool key Return # back to the first theme
sleep 0.5

# File > Exit: the last item of the File menu.
file_menu
exit_program
grep -q "WindowStyle" "$work/registry/HKEY_CURRENT_USER.reg" ||
  fail "closing wrote no settings"
echo "all seen"
exit 0
INNER
chmod +x "$work/run.sh"
HOME="$work/home" PENNET_REGISTRY_ROOT="$work/registry" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s '-screen 0 1280x1024x24' "$work/run.sh" "$program" "$form" "$shots" "$work" \
  "$(cd "$(dirname "$0")" && pwd)"
