#!/usr/bin/env bash
# Prints the fidelity fixtures (core/layout/tests/fidelity/NAME.fo) with the system
# (bench_print) and with Apache FOP, and prints one table row a file: the page counts, the
# page sizes in points, and how many of the words that NAME.expect names each PDF holds
# (pdftotext). With an output folder, both PDFs and a PNG of each page (pdftoppm) stay
# there to be looked at side by side (NAME.sys-1.png beside NAME.fop-1.png).
# Not run by the tests.
# Usage: core/layout/tools/fidelity_vs_fop.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
BUILD=${1:-build}
BIN="$BUILD/bin"
HERE=$(cd "$(dirname "$0")" && pwd)
FIXTURES="$HERE/../tests/fidelity"
if [ -n "${2:-}" ]; then
  OUT=$2
  mkdir -p "$OUT"
else
  OUT=$(mktemp -d)
  trap 'rm -rf "$OUT"' EXIT
fi

if ! command -v fop >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    fop >/dev/null
fi

pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
# The distinct page sizes, rounded to points: "595x842" or "595x842,842x595".
sizes() {
  pdfinfo -f 1 -l 100000 "$1" 2>/dev/null |
    awk '/^Page +[0-9]+ size:/ {printf "%dx%d\n", $4 + 0.5, $6 + 0.5}' | uniq | paste -sd, -
}
# found/total of the words of the .expect file's "words" lines in the PDF's text.
words() {
  local pdf=$1 expect=$2
  python3 - "$pdf" "$expect" <<'PY'
import string, subprocess, sys
text = subprocess.run(["pdftotext", "-layout", sys.argv[1], "-"], capture_output=True,
                      text=True).stdout.split()
bare = lambda w: w.strip(string.punctuation)
found = total = 0
for line in open(sys.argv[2]):
    parts = line.split()
    if not parts or parts[0] != "words":
        continue
    at = 0
    for word in parts[1:]:
        total += 1
        while at < len(text) and text[at] != word and bare(text[at]) != bare(word):
            at += 1
        if at < len(text):
            found += 1
            at += 1
print(f"{found}/{total}")
PY
}

printf '%-34s %11s %23s %19s\n' "file" "pages s/f" "sizes system | FOP" "words system | FOP"
for fo in "$FIXTURES"/*.fo; do
  name=$(basename "$fo" .fo)
  expect="$FIXTURES/$name.expect"
  sys="$OUT/$name.sys.pdf"
  fopdf="$OUT/$name.fop.pdf"
  "$BIN/bench_print" "$fo" "$sys" >/dev/null 2>"$OUT/$name.sys.err" || true
  fop -q -fo "$fo" -pdf "$fopdf" >/dev/null 2>"$OUT/$name.fop.err" || true
  ws="-"; wf="-"
  if [ -f "$expect" ]; then
    [ -f "$sys" ] && ws=$(words "$sys" "$expect")
    [ -f "$fopdf" ] && wf=$(words "$fopdf" "$expect")
  fi
  printf '%-34s %5s/%-5s %11s | %-11s %8s | %-8s\n' "$name" "$(pages "$sys" || echo -)" \
    "$(pages "$fopdf" || echo -)" "$(sizes "$sys" || echo -)" "$(sizes "$fopdf" || echo -)" \
    "$ws" "$wf"
  if [ -n "${2:-}" ]; then
    [ -f "$sys" ] && pdftoppm -r 50 -png "$sys" "$OUT/$name.sys"
    [ -f "$fopdf" ] && pdftoppm -r 50 -png "$fopdf" "$OUT/$name.fop"
  fi
done
