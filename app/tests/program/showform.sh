#!/usr/bin/env bash
# Starts the program on a form under a virtual X server, with a home and a registry store
# of its own, and waits until the form's page shows: text on a page inside the window.
# Saves the screen to OUT and exits 0 once it does; 1 when nothing shows in time.
# With TEXT, it then types TEXT on the keyboard (the caret starts in the form's first
# field), saves the next screen to OUT and exits 0 only when the typed text shows there:
# a wide stretch of new dark ink in one line of the page's upper part.
#
#   showform.sh PROGRAM REGISTRY FORM OUT.png [TEXT]
set -euo pipefail
program=$1 registry=$2 form=$3 out=$4 text=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/registry"
cp -r "$registry/." "$work/registry/"
cat > "$work/run.sh" <<'INNER'
#!/usr/bin/env bash
program=$1 form=$2 out=$3 text=$4
"$program" -s "$form" &
pid=$!
status=1
for _ in $(seq 1 150); do
  sleep 0.2
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  xdotool search --name '^Pennet$' >/dev/null 2>&1 || continue
  import -window root "$out.tmp.png" 2>/dev/null || continue
  # The window sits at the top-left corner: its middle holds the page. A page with text
  # is mostly pure white with some dark ink; an empty window or a message box is grey.
  convert "$out.tmp.png" -crop 800x700+50+50 +repage "$out.crop.png"
  paper=$(convert "$out.crop.png" -fill black +opaque white -colorspace Gray \
          -format '%[fx:mean]' info:)
  light=$(convert "$out.crop.png" -colorspace Gray -threshold 50% -format '%[fx:mean]' info:)
  rm -f "$out.crop.png"
  if awk -v p="$paper" -v l="$light" 'BEGIN { exit !(p > 0.6 && l < 0.999) }'; then
    # The picture kept is the settled one, a moment after the page first shows.
    sleep 1
    import -window root "$out"
    status=0
    break
  fi
done
rm -f "$out.tmp.png"
if [ $status = 0 ] && [ -n "$text" ]; then
  status=1
  before="$out.before.png"
  mv "$out" "$before"
  window=$(xdotool search --name '^Pennet$' | head -1)
  xdotool mousemove --window "$window" 5 5 2>/dev/null || true
  sleep 0.3
  import -window root "$before"
  xdotool type --delay 40 "$text"
  for _ in $(seq 1 25); do
    sleep 0.2
    import -window root "$out"
    # What changed, as a box WxH+X+Y: the typed text, not the caret's blinking.
    box=$(convert "$before" "$out" -compose difference -composite -colorspace Gray \
          -threshold 30% -format '%@' info:)
    if awk -v b="$box" 'BEGIN { split(b, v, /[x+]/);
                               exit !(v[1] >= 60 && v[2] <= 40 && v[4] < 500) }'; then
      echo "typed text shows at $box"
      status=0
      break
    fi
  done
  rm -f "$before"
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
exit $status
INNER
chmod +x "$work/run.sh"
HOME="$work/home" PENNET_REGISTRY_ROOT="$work/registry" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s '-screen 0 1280x1024x24' "$work/run.sh" "$program" "$form" "$out" "$text"
