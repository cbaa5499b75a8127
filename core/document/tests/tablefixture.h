// Fixture shorthand for the table command tests: forms with one or more tables built
// from cells, rows and column declarations, and a command run as one undo step whose
// undo and redo give back the canonical XML before and after it.
#pragma once

#include "core/document/domread.h"
#include "core/document/tests/editfixture.h"

#include <functional>
#include <string>

// Fixture shorthand: a cell with text, an empty cell (the kind the commands insert),
// each with optional attributes; a row; the declared columns by their widths.
inline std::string Cell(const std::string& text, const std::string& attributes = "") {
    return "<fo:table-cell" + (attributes.empty() ? "" : " " + attributes) + "><fo:block>" + text +
           "</fo:block></fo:table-cell>";
}
inline std::string Empty(const std::string& attributes = "") {
    return "<fo:table-cell" + (attributes.empty() ? "" : " " + attributes) + "/>";
}
inline std::string Row(const std::string& cells) {
    return "<fo:table-row>" + cells + "</fo:table-row>";
}
inline std::string Columns(std::initializer_list<const char*> widths) {
    std::string out;
    for (const char* width : widths)
        out += std::string("<fo:table-column column-width='") + width + "'/>";
    return out;
}
inline std::string Form(const std::string& tables) {
    return "<fo:root xmlns:fo='{fo}'><fo:flow>" + tables + "</fo:flow></fo:root>";
}
inline std::string Table(const std::string& columns, const std::string& rows) {
    return "<fo:table border='1pt'>" + columns + "<fo:table-body>" + rows +
           "</fo:table-body></fo:table>";
}

inline const std::string kCs2 = "number-columns-spanned='2'";

using Command = std::function<bool(DOC*, IXMLDOMNode*)>;

// Cell `cell` (1-based, among the row's cell elements) of body row `row` (1-based).
inline IXMLDOMNodePtr BodyCell(IXMLDOMNode* table, int row, int cell) {
    const std::u16string path = u"fo:table-body/fo:table-row[" + DecimalText(row) +
                                u"]/fo:table-cell[" + DecimalText(cell) + u"]";
    return SelectSingle(table, path.c_str());
}

struct Case {
    const char* name;
    const char* key;
    std::string before, after;
    Command command;
};

class TableCommandsTest : public EditTest {
protected:
    IXMLDOMNodePtr FirstTable() { return Node(u"//fo:table"); }
    std::string CanonicalOf(const std::string& form) {
        DocPtr expected = MakeDocument(owner_, Expand(form));
        return Canonical(expected->dom);
    }
    // The command on the form changes nothing and records nothing.
    void Refused(const char* name, const std::string& form, const Command& command) {
        Use(Expand(form));
        NoStep(name, [&] { EXPECT_FALSE(command(doc_.get(), FirstTable())); });
    }
    void Run(const Case& c) {
        Use(Expand(c.before));
        OneStep(c.name, c.key, [&] {
            EXPECT_TRUE(c.command(doc_.get(), FirstTable()));
            EXPECT_EQ(Canonical(doc_->dom), CanonicalOf(c.after));
        });
    }
};
