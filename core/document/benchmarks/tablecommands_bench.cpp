// The table commands at scale. Inserting and deleting a column, each with its undo, on a
// table of 1,000 rows against one of 100 (within 12 times for ten times the rows), and
// inserting a row (with its undo) into a table on page 250 of a generated 500-page form
// against the same table on a one-page form (within 2 times: the command works on its
// table, not on the document).
#include "core/document/benchmarks/benchform.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/document/tablecommands.h"
#include "core/foundation/namespaces.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

// Lines of text per page of the generated forms.
constexpr int kLinesPerPage = 24;

// A table of four columns, one of them declared twice by a repeat, a spanning cell every
// tenth row.
std::u16string Table(int rows) {
    std::u16string out =
        u"<fo:table><fo:table-column column-width='1in' number-columns-repeated='2'/>"
        u"<fo:table-column column-width='2in'/><fo:table-column column-width='1in'/>"
        u"<fo:table-body>";
    for (int r = 0; r < rows; ++r) {
        out += u"<fo:table-row>";
        if (r % 10 == 0)
            out += u"<fo:table-cell "
                   u"number-columns-spanned='2'><fo:block>wide</fo:block></fo:table-cell>";
        else
            out += u"<fo:table-cell><fo:block>a</fo:block></fo:table-cell>"
                   u"<fo:table-cell><fo:block>b</fo:block></fo:table-cell>";
        out += u"<fo:table-cell><fo:block>c</fo:block></fo:table-cell>"
               u"<fo:table-cell><fo:block>d</fo:block></fo:table-cell></fo:table-row>";
    }
    return out + u"</fo:table-body></fo:table>";
}

IXMLDOMNodePtr TheTable(DOC* doc) {
    return SelectSingle(doc->dom, u"//fo:table");
}

void InsertAndDeleteColumn(benchmark::State& state) {
    const int rows = int(state.range(0));
    BenchDocPtr doc = MakeFlowDoc(Table(rows));
    IXMLDOMNodePtr table = TheTable(doc.get());
    for (auto _ : state) {
        if (!TableInsertColumn(doc.get(), table, 2, true)) state.SkipWithError("insert failed");
        doc->Undo();
        if (!TableDeleteColumn(doc.get(), table, 2, 2)) state.SkipWithError("delete failed");
        doc->Undo();
    }
    state.counters["rows"] = rows;
}

// Page after page of lines with the table on page 250 (the only page of a one-page form).
void InsertRowFarDown(benchmark::State& state) {
    const int pages = int(state.range(0));
    const int tablePage = std::min(pages, 250) - 1;
    std::u16string flow;
    for (int page = 0; page < pages; ++page) {
        for (int line = 0; line < kLinesPerPage; ++line)
            flow += u"<fo:block>A line of the form</fo:block>";
        if (page == tablePage) flow += Table(10);
    }
    BenchDocPtr doc = MakeFlowDoc(flow);
    IXMLDOMNodePtr table = TheTable(doc.get());
    for (auto _ : state) {
        if (!TableInsertRow(doc.get(), table, 1, 4, true)) state.SkipWithError("insert failed");
        doc->Undo();
    }
    state.counters["pages"] = pages;
}

BENCHMARK(InsertAndDeleteColumn)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(InsertRowFarDown)->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithoutLayout(argc, argv);
}
