// Lists and tables laid out with the fixed measurer: the boxes of a kind in page order
// and the element of a box, for the list and table tests.
#pragma once

#include "core/layout/lists.h"
#include "core/layout/tables.h"
#include "core/layout/tests/pagesfixture.h"

#include <vector>

class ListTableTest : public PagesTest {
public:
    using PagesTest::Lines;
    using PagesTest::Pages;
    struct Found {
        int page;
        COL* box;
    };
    static void Collect(BLOCK* box, int page, BoxClass kind, std::vector<Found>& out) {
        for (BLOCK* c = box->FirstChild(); c; c = c->NextBox()) {
            if (COL* col = AsCol(c)) {
                if (col->Kind() == kind) out.push_back({page, col});
                Collect(col, page, kind, out);
            }
            if (c == box->LastChild()) break;
        }
    }
    // Every box of the kind, page by page, in document order.
    std::vector<Found> Boxes(BoxClass kind) {
        std::vector<Found> out;
        int index = 0;
        for (DOCPAGE* p = doc->FirstPage(); p; p = p->NextPage(), ++index)
            Collect(p, index, kind, out);
        return out;
    }
    static CHELEMENT* ElementOf(BLOCK* box) { return static_cast<CHELEMENT*>(box->Item()); }
    // Lines of the subtree, in order.
    static std::vector<LINE*> LinesIn(BLOCK* box) {
        std::vector<LINE*> out;
        for (BLOCK* c = box->FirstChild(); c; c = c->NextBox()) {
            if (LINE* line = AsLine(c))
                out.push_back(line);
            else if (c->IsCol())
                for (LINE* l : LinesIn(c))
                    out.push_back(l);
            if (c == box->LastChild()) break;
        }
        return out;
    }
    static int Height(const COL* box) { return box->outer.bottom - box->outer.top; }
    // A form of 4-inch pages with half-inch margins (a body of 4320 x 4320 twips, 18 lines
    // of 12pt text), without header and footer.
    bool LoadFlow(const std::string& flow) {
        FormSpec f;
        f.regions = false;
        f.flow = flow;
        return Load(MakeForm(f));
    }
};

// n blocks of one word each.
inline std::string Blocks(int n, const char* word = "line") {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += std::string("<fo:block>") + word + "</fo:block>";
    return out;
}
