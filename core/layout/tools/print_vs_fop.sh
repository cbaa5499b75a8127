#!/usr/bin/env bash
# Prints generated XSL-FO documents of one section a page (50 and 500 pages by default) to
# PDF with the system (bench_print) and with Apache FOP, cold (a fresh process each, best of
# several) and warm (repeated in one process: FOP through its Java API in one JVM), and
# prints the page counts (the system's document and PDF, FOP's PDF) and the time ratios.
# Not run by the tests.
# Usage: core/layout/tools/print_vs_fop.sh [BUILD_DIR] [PAGES...]   (a Release build)
set -euo pipefail
BUILD=${1:-build-rel}
shift || true
SIZES=("$@")
[ ${#SIZES[@]} -eq 0 ] && SIZES=(50 500)
BIN="$BUILD/bin"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# FOP from Debian, with a Java compiler for the warm driver.
if ! command -v fop >/dev/null || ! command -v javac >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    fop default-jdk-headless >/dev/null
fi

# The document: N pages of blocks in several fonts, lists, tables with fixed column widths,
# borders, backgrounds, and a header and footer with page numbers; one section a page.
make_form() {
python3 - "$1" "$2" <<'PY'
import sys
out = ['<?xml version="1.0" encoding="UTF-8"?>',
       '<fo:root xmlns:fo="http://www.w3.org/1999/XSL/Format">',
       '<fo:layout-master-set><fo:simple-page-master master-name="A4" page-width="210mm" '
       'page-height="297mm" margin="15mm"><fo:region-body margin-top="15mm" margin-bottom="15mm"/>'
       '<fo:region-before extent="10mm"/><fo:region-after extent="10mm"/>'
       '</fo:simple-page-master></fo:layout-master-set>',
       '<fo:page-sequence master-reference="A4">',
       '<fo:static-content flow-name="xsl-region-before"><fo:block font-size="9pt" '
       'border-bottom="0.5pt solid black">Benchmark form, page <fo:page-number/></fo:block>'
       '</fo:static-content>',
       '<fo:static-content flow-name="xsl-region-after"><fo:block font-size="9pt" '
       'text-align="end">Page <fo:page-number/></fo:block></fo:static-content>',
       '<fo:flow flow-name="xsl-region-body">']
fonts = ["Liberation Serif", "Liberation Sans", "Liberation Mono", "DejaVu Sans"]
text = "The quick brown fox jumps over the lazy dog while the form records every field. " * 3
for section in range(1, int(sys.argv[2]) + 1):
    f = fonts[section % len(fonts)]
    out.append(f'<fo:block font-family="{f}" font-size="16pt" font-weight="bold" '
               f'space-before="6pt" background-color="#e0e8f0" break-before="page">Section {section}</fo:block>')
    for p in range(3):
        out.append(f'<fo:block font-family="{fonts[(section + p) % 4]}" font-size="{10 + p}pt" '
                   f'space-after="4pt">{text}</fo:block>')
    out.append('<fo:list-block provisional-distance-between-starts="8mm">')
    for i in range(1, 6):
        out.append(f'<fo:list-item><fo:list-item-label end-indent="label-end()"><fo:block>{i}.'
                   f'</fo:block></fo:list-item-label><fo:list-item-body start-indent="body-start()">'
                   f'<fo:block>Item {i} of section {section}: {text[:80]}</fo:block>'
                   f'</fo:list-item-body></fo:list-item>')
    out.append('</fo:list-block>')
    out.append('<fo:table table-layout="fixed" width="170mm" border="0.5pt solid black">'
               '<fo:table-column column-width="40mm"/><fo:table-column column-width="70mm"/>'
               '<fo:table-column column-width="60mm"/><fo:table-body>')
    for r in range(6):
        bg = ' background-color="#f4f4f4"' if r % 2 else ''
        out.append(f'<fo:table-row{bg}>' + ''.join(
            f'<fo:table-cell border="0.5pt solid black" padding="1mm"><fo:block>R{r}C{c} '
            f'{text[:30]}</fo:block></fo:table-cell>' for c in range(3)) + '</fo:table-row>')
    out.append('</fo:table-body></fo:table>')
out.append('</fo:flow></fo:page-sequence></fo:root>')
open(sys.argv[1], "w").write("\n".join(out))
PY
}

pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
now() { date +%s.%N; }
best() { sort -g | head -1; }

# FOP's warm driver, compiled once.
cat > "$WORK/Warm.java" <<'JAVA'
import java.io.*;
import javax.xml.transform.*;
import javax.xml.transform.sax.SAXResult;
import javax.xml.transform.stream.StreamSource;
import org.apache.fop.apps.*;
public class Warm {
    public static void main(String[] a) throws Exception {
        FopFactory factory = FopFactory.newInstance(new File(".").toURI());
        int runs = Integer.parseInt(a[2]);
        for (int i = 0; i < runs; i++) {
            long t = System.nanoTime();
            try (OutputStream out = new BufferedOutputStream(new FileOutputStream(a[1]))) {
                Fop fop = factory.newFop(MimeConstants.MIME_PDF, out);
                Transformer tr = TransformerFactory.newInstance().newTransformer();
                tr.transform(new StreamSource(new File(a[0])), new SAXResult(fop.getDefaultHandler()));
            }
            System.out.println((System.nanoTime() - t) / 1e9);
        }
    }
}
JAVA
CP=$(find /usr/share/java -name '*.jar' | tr '\n' ':')
javac -cp "$CP" -d "$WORK" "$WORK/Warm.java" 2>/dev/null

for N in "${SIZES[@]}"; do
  DOC="$WORK/doc$N.fo"
  make_form "$DOC" "$N"
  # Fewer runs for long documents; the best of them counts.
  RUNS=5; [ "$N" -gt 100 ] && RUNS=3
  # Cold: a fresh process each run.
  cold_sys=$(for i in $(seq $RUNS); do s=$(now); "$BIN/bench_print" "$DOC" "$WORK/sys.pdf" >/dev/null; e=$(now); echo "$e - $s" | bc; done | best)
  cold_fop=$(for i in $(seq $RUNS); do s=$(now); fop -q -fo "$DOC" -pdf "$WORK/fop.pdf" >/dev/null 2>&1; e=$(now); echo "$e - $s" | bc; done | best)
  # Warm: repeated in one process, best of the later runs.
  sys_out=$("$BIN/bench_print" "$DOC" "$WORK/sys.pdf" $((RUNS * 2)))
  warm_sys=$(echo "$sys_out" | tail -n $RUNS | awk '{print $4 / 1000}' | best)
  doc_pages=$(echo "$sys_out" | tail -n 1 | awk '{print $2}')
  warm_fop=$(java -cp "$WORK:$CP" Warm "$DOC" "$WORK/fop.pdf" $((RUNS * 2)) 2>/dev/null | tail -n $RUNS | best)
  echo "== $N sections"
  echo "pages: system document $doc_pages, system PDF $(pages "$WORK/sys.pdf"), FOP $(pages "$WORK/fop.pdf")"
  echo "cold seconds: system $cold_sys, FOP $cold_fop, FOP/system $(echo "$cold_fop / $cold_sys" | bc -l | cut -c1-5)"
  echo "warm seconds: system $warm_sys, FOP $warm_fop, FOP/system $(echo "$warm_fop / $warm_sys" | bc -l | cut -c1-5)"
done
