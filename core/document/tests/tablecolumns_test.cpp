// A table's repeated column declarations written out as column elements of their own by
// the first command that edits the columns, inside that command's undo step.
#include "core/document/tablecolumns.h"
#include "core/document/tests/editfixture.h"

namespace {

// Feeds a one-row table with chosen column declarations to ExpandColumnRepeats and reads the
// columns back. UseColumns has to come first, as it loads the document that the command and Widths
// then work on.
class TableColumnsTest : public EditTest {
protected:
    void UseColumns(const std::string& columns) {
        Use(Expand("<fo:root xmlns:fo='{fo}'><fo:table>" + columns +
                   "<fo:table-body><fo:table-row><fo:table-cell><fo:block>a</fo:block>"
                   "</fo:table-cell></fo:table-row></fo:table-body></fo:table></fo:root>"));
    }
    // Takes the widths in document order and expects no column to keep its repeat attribute, so a
    // column copied with the attribute still on it fails here even if its width is right.
    std::vector<std::string> Widths() {
        std::vector<std::string> out;
        for (const IXMLDOMNodePtr& column : SelectAll(doc_->dom, u"//fo:table-column")) {
            EXPECT_EQ(AttributeText(column, u"number-columns-repeated"), u"");
            out.push_back(Narrow(AttributeText(column, u"column-width")));
        }
        return out;
    }
};

} // namespace

TEST_F(TableColumnsTest, RepeatsBecomeColumnsAndUndoGivesTheDeclarationBack) {
    struct Case {
        const char* name;
        const char* repeats[3];
        std::vector<std::string> widths;
    };
    // Column i is declared with width i+1 inches, so a width tells which declaration it came from:
    // repeats 3, none and 2 give 1in three times, 2in once and 3in twice. An empty text leaves the
    // attribute off.
    const Case cases[] = {
        {"repeats", {"3", "", "2"}, {"1in", "1in", "1in", "2in", "3in", "3in"}},
        {"unreadable repeats stand for one", {"0", "-1", "x"}, {"1in", "2in", "3in"}},
    };
    for (const Case& c : cases) {
        std::string columns;
        for (int i = 0; i < 3; ++i)
            columns +=
                "<fo:table-column column-width='" + std::to_string(i + 1) + "in'" +
                (*c.repeats[i] ? std::string(" number-columns-repeated='") + c.repeats[i] + "'"
                               : "") +
                "/>";
        UseColumns(columns);
        OneStep(c.name, "InsertColumnUS", [&] {
            EXPECT_TRUE(ExpandColumnRepeats(doc_.get(), Node(u"//fo:table"), "InsertColumnUS"));
            EXPECT_EQ(Widths(), c.widths);
        });
    }
}

// False means that no column was written out; a null table gets the same answer as a table without
// repeats.
TEST_F(TableColumnsTest, ATableWithoutRepeatsIsLeftAlone) {
    UseColumns("<fo:table-column column-width='1in'/>");
    NoStep("nothing to write out", [&] {
        EXPECT_FALSE(ExpandColumnRepeats(doc_.get(), Node(u"//fo:table"), "InsertColumnUS"));
        EXPECT_FALSE(ExpandColumnRepeats(doc_.get(), nullptr, "InsertColumnUS"));
    });
}
