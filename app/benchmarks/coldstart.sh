#!/usr/bin/env bash
# Cold start of the program to its first picture of page 1 of a form, beside evince
# started on a PDF of the same form (printed by the core to the platform layer's PDF
# printer), both measured the same way under one virtual X server: the screen is taken
# with `import` every 20 ms from the moment the program is started, and the time is that
# of the first picture showing a white page with ink on it. Installs evince when it is
# missing (apt-get); not part of the tests.
#
#   coldstart.sh BUILD_DIR [RUNS] [FORM]
# BUILD_DIR is a (Release) build holding bin/pennet, bin/bench_print and registry/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
runs=${2:-5}
form=$(readlink -f "${3:-$root/samples/forms/market-stall-application.fo}")

if ! command -v evince >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq evince >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/registry"
cp -r "$build/registry/." "$work/registry/"
PENNET_REGISTRY_ROOT="$work/registry" HOME="$work/home" QT_QPA_PLATFORM=offscreen \
  "$build/bin/bench_print" "$form" "$work/form.pdf" >/dev/null

cat > "$work/measure.sh" <<'INNER'
#!/usr/bin/env bash
# measure.sh NAME FRAMES_DIR COMMAND...: prints NAME and the milliseconds to the first
# picture of a page with ink (or "none").
name=$1 frames=$2
shift 2
mkdir -p "$frames"
start=$(date +%s%N)
"$@" >/dev/null 2>&1 &
pid=$!
n=0
while [ $n -lt 600 ]; do
  n=$((n + 1))
  import -window root "$frames/$n.png" 2>/dev/null
  echo "$n $(date +%s%N)" >> "$frames/times"
  # Stop once a picture shows the page (checked on every fifth, to keep the pace).
  if [ $((n % 5)) = 0 ] && shows_page "$frames/$n.png"; then break; fi
  sleep 0.02
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
first=none
while read -r k stamp; do
  if shows_page "$frames/$k.png"; then
    first=$(( (stamp - start) / 1000000 ))
    break
  fi
done < "$frames/times"
echo "$name $first"
INNER
cat > "$work/shows_page" <<'INNER'
#!/usr/bin/env bash
# A picture shows a page when pure white covers a tenth of the screen and the white
# area's box holds dark ink (text); an empty window or a bare page does not.
picture=$1
white=$(convert "$picture" -fill black +opaque white -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null) || exit 1
awk -v w="$white" 'BEGIN { exit !(w > 0.1) }' || exit 1
box=$(convert "$picture" -fill black +opaque white -format '%@' info: 2>/dev/null) || exit 1
ink=$(convert "$picture" -crop "$box" +repage -colorspace Gray -threshold 40% -negate \
      -format '%[fx:mean*w*h]' info: 2>/dev/null) || exit 1
awk -v i="$ink" 'BEGIN { exit !(i > 300) }'
INNER
cat > "$work/all.sh" <<'INNER'
#!/usr/bin/env bash
work=$1 build=$2 form=$3 runs=$4
export PATH="$work:$PATH"
for r in $(seq 1 "$runs"); do
  HOME="$work/home" PENNET_REGISTRY_ROOT="$work/registry" QT_QPA_PLATFORM=xcb \
    "$work/measure.sh" pennet "$work/frames/pennet-$r" "$build/bin/pennet" -s "$form"
  HOME="$work/home" "$work/measure.sh" evince "$work/frames/evince-$r" evince "$work/form.pdf"
  if [ "$r" = 1 ]; then
    last=$(ls "$work/frames/pennet-1"/*.png | sort -V | tail -1)
    cp "$last" "$work/pennet-first.png"
    last=$(ls "$work/frames/evince-1"/*.png | sort -V | tail -1)
    cp "$last" "$work/evince-first.png"
  fi
done
INNER
chmod +x "$work/measure.sh" "$work/shows_page" "$work/all.sh"
NO_AT_BRIDGE=1 xvfb-run -a -s '-screen 0 1280x1024x24' "$work/all.sh" "$work" "$build" "$form" "$runs" \
  > "$work/results"
cat "$work/results"
if [ -n "${COLDSTART_SHOTS:-}" ]; then
  cp "$work/pennet-first.png" "$COLDSTART_SHOTS-pennet.png"
  cp "$work/evince-first.png" "$COLDSTART_SHOTS-evince.png"
fi
median() { grep "^$1 " "$work/results" | awk '{print $2}' | grep -v none | sort -n |
           awk '{v[NR]=$1} END { if (NR) print v[int((NR+1)/2)]; else print "none" }'; }
p=$(median pennet) e=$(median evince)
echo "median pennet ${p} ms, evince ${e} ms"
awk -v p="$p" -v e="$e" 'BEGIN { if (p+0 > 0 && e+0 > 0) printf "ratio %.2f (target at most 2)\n", p / e }'
