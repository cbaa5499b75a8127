// Painting one screen of a dense page (several fonts, a bordered table with backgrounds, a
// picture, form fields) through the view's paint message, in a 1280 x 1024 client at 100
// percent, and drawing one freshly laid-out line. Target: the screen within one frame
// (16 ms).
#include "core/document/doc.h"
#include "core/automation/tests/documenthost.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/boxes.h"
#include "core/layout/drawing.h"
#include "core/layout/tests/plainview.h"

#include "core/layout/benchmarks/benchforms.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// The namespace addresses stay as {fo} and {fm} in the text; Screen passes it through Expand
// before loading.
std::string DenseForm() {
    std::string flow;
    // Two families in two sizes, each with bold and italic parts: a dozen fonts, within the
    // drawing context's 20-font cache.
    const char* families[] = {"Liberation Sans", "Liberation Serif"};
    for (int i = 0; i < 14; ++i) {
        // The family changes with each paragraph and the size with every second one, so four
        // paragraphs cover all four pairs. Paragraph 6 is Liberation Sans at 10pt without a
        // background; the shaded ones (0, 4, 8 and 12) are all Sans at 9pt.
        flow += std::string("<fo:block font-family='") + families[i % 2] + "' font-size='" +
                std::to_string(9 + (i / 2) % 2) + "pt'" +
                (i % 4 == 0 ? " background-color='#F0F0FF' border='0.5pt solid #404040'" : "") +
                ">Paragraph " + std::to_string(i) +
                ": the applicant fills in <fo:inline font-weight='bold'>every field</fo:inline> "
                "of the form and <fo:inline font-style='italic' text-decoration='underline'>"
                "signs</fo:inline> it. Name: <fo:inline formVrn='name" +
                std::to_string(i) + "'>Jane Example</fo:inline> Date: <fo:inline formVrndate='d" +
                std::to_string(i) + "'>2026-12-17</fo:inline></fo:block>";
        // Six rows of three bordered cells follow paragraph 5, with a background that alternates
        // by row.
        if (i == 5) {
            flow += "<fo:table border='1pt solid black'><fo:table-column column-width='40mm'/>"
                    "<fo:table-column column-width='40mm'/><fo:table-column "
                    "column-width='40mm'/><fo:table-body>";
            for (int r = 0; r < 6; ++r) {
                flow += "<fo:table-row>";
                for (int c = 0; c < 3; ++c)
                    flow += std::string("<fo:table-cell border='0.5pt solid black' "
                                        "background-color='") +
                            (r % 2 ? "#FFFFE0" : "#E0FFE0") + "'><fo:block font-size='9pt'>Cell " +
                            std::to_string(r) + "/" + std::to_string(c) +
                            "</fo:block></fo:table-cell>";
                flow += "</fo:table-row>";
            }
            flow += "</fo:table-body></fo:table>";
        }
        if (i == 9)
            flow += "<fo:block><fo:external-graphic src='picture.png' content-width='48px' "
                    "content-height='48px'/></fo:block>";
    }
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set>"
           "<fo:simple-page-master master-name='p' page-width='210mm' page-height='297mm' "
           "margin-left='20mm' margin-right='20mm' margin-top='15mm' margin-bottom='15mm'>"
           "<fo:region-body/><fo:region-before extent='10mm'/></fo:simple-page-master>"
           "</fo:layout-master-set><fo:page-sequence master-reference='p'>"
           "<fo:static-content flow-name='xsl-region-before'><fo:block>Page <fo:page-number/>"
           "</fo:block></fo:static-content><fo:flow flow-name='xsl-region-body'>" +
           flow + "</fo:flow></fo:page-sequence></fo:root>";
}

// The settings go in before the document is made and loaded, and the view exists before the load,
// so the form is laid out for that view.
struct Screen {
    DocumentHost owner;
    DOC* doc = nullptr;
    ViewWindow* view = nullptr;
    Screen() {
        InitScreenResources(1280 + 8, 1024 + 8);
        // With this value the whole layout is done at load, so no pending layout work falls into
        // the timed paints.
        owner.application.Put(27, 1);
        owner.application.Put(3, 1); // margin guides
        owner.application.Put(20, RGB(230, 240, 255));
        doc = owner.Make();
        view = new PlainView(doc, nullptr, 1280, 1024);
        view->options = kViewNoImmediateDrawing; // the load is not measured
        doc->LoadDocument(_variant_t(Expand(DenseForm()).c_str()));
        // Drawing is allowed again before the window is shown, so the first real paint happens
        // here and not in a timed pass.
        view->options = 0;
        ShowWindow(view->hwnd, SW_SHOWNOACTIVATE);
        UpdateWindow(view->hwnd);
    }
};

// Made at the first call, shared by both benchmarks and never deleted; each fetches it before its
// timed loop.
Screen& TheScreen() {
    static Screen* screen = new Screen();
    return *screen;
}

void PaintScreen(benchmark::State& state) {
    Screen& s = TheScreen();
    for (auto _ : state) {
        // The whole client area is marked without erasing it. UpdateWindow then sends the paint
        // message directly instead of leaving it to the queue, so each pass contains exactly one
        // complete paint. Without the invalidation there would be nothing to paint.
        InvalidateRect(s.view->hwnd, nullptr, FALSE);
        UpdateWindow(s.view->hwnd);
    }
    // Read after the loop, this is what the last paint left in the view.
    state.counters["hot_spots"] = double(s.view->hotSpots.spots.size());
}
BENCHMARK(PaintScreen)->Unit(benchmark::kMillisecond);

void DrawOneFreshLine(benchmark::State& state) {
    Screen& s = TheScreen();
    LINE* line = nullptr;
    // Goes down through first children, and sideways past a box that has none, until it meets a
    // line. The search stays outside the timed loop, so the figure is the drawing alone.
    for (BLOCK* b = s.doc->FirstPage()->FirstChild(); b != nullptr && line == nullptr;)
        if ((line = AsLine(b)) == nullptr)
            b = b->FirstChild() != nullptr ? b->FirstChild() : b->NextBox();
    // The same line is drawn in each pass, with no layout between the passes.
    for (auto _ : state)
        line->DrawImmediate(s.doc, s.view);
}
BENCHMARK(DrawOneFreshLine)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
