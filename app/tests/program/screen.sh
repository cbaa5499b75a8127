# What the program cases' inner scripts share, sourced by them under the virtual X server.
# They set $program and $work (a scratch folder); start() sets $pid.

fail() {
  echo "FAIL: $*"
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}

# The text in a part of the screen (WxH+X+Y), enlarged for the OCR.
read_text() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "$1" +repage -resize 400% -colorspace Gray "$work/part.png"
  tesseract "$work/part.png" stdout --psm "${2:-6}" 2>/dev/null | tr '\n' ' '
}

# Starts the program on a form and waits until its page shows: the window's middle mostly
# pure white.
start() {
  "$program" -s "$1" &
  pid=$!
  for _ in $(seq 1 150); do
    sleep 0.2
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    xdotool search --name '^Pennet$' >/dev/null 2>&1 || continue
    import -window root "$work/screen.png" 2>/dev/null || continue
    convert "$work/screen.png" -crop 700x600+150+150 +repage "$work/page.png"
    paper=$(convert "$work/page.png" -fill black +opaque white -colorspace Gray \
            -format '%[fx:mean]' info:)
    if awk -v p="$paper" 'BEGIN { exit !(p > 0.5) }'; then sleep 1; return 0; fi
  done
  fail "no form page shows"
}

# Takes pictures of the screen into AFTER until what differs clearly from the picture
# BEFORE fits CONDITION, an awk test on the box's w, h, x and y; leaves the box in $box.
# Fails with MESSAGE when it does not within about five seconds.
wait_for_change() {
  local before=$1 after=$2 condition=$3 message=$4
  for _ in $(seq 1 25); do
    sleep 0.2
    import -window root "$after"
    box=$(convert "$before" "$after" -compose difference -composite -colorspace Gray \
          -threshold 30% -format '%@' info: 2>/dev/null)
    awk -v b="$box" "BEGIN { split(b, v, /[x+]/); w = v[1]; h = v[2]; x = v[3]; y = v[4];
                            exit !($condition) }" && return 0
  done
  fail "$message ($box differs)"
}

# File > Exit, the last item of the File menu (opened by the caller), and waits until the
# program has ended.
exit_program() {
  xdotool key Up Return
  for _ in $(seq 1 50); do
    sleep 0.2
    kill -0 "$pid" 2>/dev/null || return 0
  done
  fail "File > Exit did not close the window"
}

# Ends the program and the case, every check passed.
finish() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "all seen"
  exit 0
}
