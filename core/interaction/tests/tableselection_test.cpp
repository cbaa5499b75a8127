// The table selection on a real view of a form: the keys that move and extend the range,
// whole rows, columns and the table, the hatch in the view's pixels, the ways the mode
// ends, attributes and border placements on the selected cells, the border drags with the
// status the host hears, and the range drag. Every change is one undo step.
#include "core/document/editcommands.h"
#include "core/document/undolayout.h"
#include "core/document/tableproperties.h"
#include "core/foundation/fovalue.h"
#include "core/interaction/columnwidthsdialog.h"
#include "core/interaction/elementmarks.h"
#include "core/interaction/tablelines.h"
#include "core/interaction/tests/elementfixture.h"
#include "core/layout/boxes.h"
#include "core/view/commands.h"
#include "core/view/inputservices.h"
#include "platform/win32/ctl_views.h"

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace {

using namespace elementtests;

// A 3 x 3 table of 1.5in columns; cell c11 has a background and borders of its own.
std::string TableForm() {
    // Nine cells get ids from c00 to c22, row digit first, and each block holds its cell's id as
    // text. Tests find a cell by that id and can read edits off the text, as when typing X at the
    // start of c11 gives Xc11.
    std::string rows;
    for (int r = 0; r < 3; ++r) {
        rows += "<fo:table-row>";
        for (int c = 0; c < 3; ++c) {
            const std::string id = "c" + std::to_string(r) + std::to_string(c);
            std::string extra;
            // The middle cell mixes a shorthand, single border sides, a margin and a background,
            // so the tests can tell which attributes a change replaces, adds or leaves alone. The
            // constant kC11 further down repeats this list in sorted form, and the two must stay
            // in step.
            if (id == "c11")
                extra = " background-color='yellow' border='solid' border-left-color='red'"
                        " border-top-width='2pt' margin-left='1pt'";
            rows += "<fo:table-cell id='" + id + "'" + extra + "><fo:block>" + id +
                    "</fo:block></fo:table-cell>";
        }
        rows += "</fo:table-row>";
    }
    // An 8in page with 1in margins leaves 6in for the text, which is 8640 logical units at 1440 to
    // the inch. Each 1.5in column takes 2160, so the table covers 6480. Several tests count on
    // these figures, and some search this string for exact cell tags before replacing them, so a
    // change of spelling here breaks them.
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set>"
           "<fo:simple-page-master master-name='p' page-width='8in' page-height='10in' "
           "margin='1in'><fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
           "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>"
           "<fo:block id='before'>Before the table</fo:block>"
           "<fo:table><fo:table-column column-width='1.5in'/>"
           "<fo:table-column column-width='1.5in'/><fo:table-column column-width='1.5in'/>"
           "<fo:table-body>" +
           rows + "</fo:table-body></fo:table></fo:flow></fo:page-sequence></fo:root>";
}

// The table line hot spots make their modes as the hot-spot kinds do.
SELOBJ* CreateWithTableLines(DOC* doc, const ACTIVERECT& spot, int flag, SELOBJ* previous);
// The services that were in force before the fixture put in its own. They sit in a function static
// because the free function CreateWithTableLines needs them as well as the fixture.
INPUTSERVICES& SavedServices() {
    static INPUTSERVICES saved;
    return saved;
}
SELOBJ* CreateWithTableLines(DOC* doc, const ACTIVERECT& spot, int flag, SELOBJ* previous) {
    // The two table line kinds go to CreateTableLineMode, which is not given the previous mode. It
    // is linked afterwards, so that ending a border drag can return to the table selection. A null
    // result is passed on unlinked.
    if (spot.kind == HotSpotKind::TableHLine || spot.kind == HotSpotKind::TableVLine) {
        SELOBJ* mode = CreateTableLineMode(spot, doc);
        if (mode != nullptr) mode->SetPrevious(previous);
        return mode;
    }
    // Other kinds of hot spot go to the creator that was installed before, with the arguments
    // unchanged. SavedServices must therefore be filled before the view asks for a mode.
    return SavedServices().createMode(doc, spot, flag, previous);
}

class TableSelectionTest : public ElementSelectionTest {
protected:
    // The base fixture goes first, so whatever services it leaves in force are the ones saved
    // here. SetInputServices hands back the former set, which serves twice: for forwarding in
    // CreateWithTableLines and for putting back in TearDown.
    void SetUp() override {
        ElementSelectionTest::SetUp();
        INPUTSERVICES services;
        services.createMode = CreateWithTableLines;
        SavedServices() = SetInputServices(services);
    }
    void TearDown() override {
        SetInputServices(SavedServices());
        // A failed ASSERT leaves a drag test at once, possibly with the left button still marked
        // as down. Releasing it here keeps that state from reaching the next test.
        platform::user::SetKeyDown(VK_LBUTTON, false);
        ElementSelectionTest::TearDown();
    }
    void OpenTable() {
        Open(TableForm());
        ASSERT_FALSE(HasFatalFailure());
    }
    // The caret into a cell, then the document's table selection made from it and shown.
    SELTABLE* SelectCell(const std::string& id) {
        // The path ends in the cell's block, so the cell must have an fo:block child. The position
        // record is passed by address and has to live until MoveCaret returns. The result is null
        // if the document makes no table mode from the caret, which callers check before using it.
        const std::u16string xpath = u"//fo:table-cell[@id='" + Wide(id) + u"']/fo:block";
        PositionRecord record = MakePosition(xpath.c_str(), 0, PositionRecord::kInside);
        EXPECT_TRUE(MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 0, false));
        SELTABLE* mode = doc->TableMode();
        if (mode == nullptr) return nullptr;
        // The mode is attached to the view and painted at once, so a caller may count hatched
        // pixels straight after SelectCell.
        mode->AttachView(View(), true);
        Repaint();
        return mode;
    }
    // Null whenever another kind of mode is current. The tests use this both to reach the
    // selection and to see that it has ended, and they fetch it anew where the mode may have been
    // replaced.
    SELTABLE* Table() { return dynamic_cast<SELTABLE*>(doc->CurrentMode()); }
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    // "rows r0-r1 columns c0-c1" of the current table selection.
    std::string Range() {
        // The bounds are printed as the mode stores them, not cut to the table's size. A selection
        // of whole columns in this three-row table therefore reads "rows 0-10000".
        SELTABLE* t = Table();
        if (t == nullptr) return "(no table selection)";
        return "rows " + std::to_string(t->firstRow) + "-" + std::to_string(t->lastRow) +
               " columns " + std::to_string(t->firstColumn) + "-" + std::to_string(t->lastColumn);
    }
    void KeyPress(int vk, bool shift = false) {
        // Shift is held through the simulated key state just for the one key and released before
        // the repaint, so a later key without Shift is not taken as an extension.
        platform::user::SetKeyDown(VK_SHIFT, shift);
        Key(vk);
        platform::user::SetKeyDown(VK_SHIFT, false);
        Repaint();
    }
    // The cell's box in view pixels.
    RECT CellPixels(const std::string& id) {
        // The way from the DOM to pixels: the cell's node gives its layout element, the table
        // cursor gives the box of that cell, and the box's outer rectangle is turned from logical
        // units to device units.
        CHELEMENT* cell = NodeLayoutElement(
            doc, SelectSingle(doc->dom, (u"//*[@id='" + Wide(id) + u"']").c_str()));
        TABCURSOR cursor(doc);
        cursor.Init(doc, cell);
        BLOCK* box = cursor.CellPage();
        RECT r{};
        if (box == nullptr) return r;
        box->OuterRect(r);
        // The conversion needs the origin of the page the box lies on, and setting it changes the
        // view's drawing context. Save and Restore bracket the change so that later painting is
        // not shifted.
        View()->ctx.Save();
        View()->SetPageOrigin(box->PageNumber());
        r = RectToDevice(View()->GetDC(), r);
        View()->ctx.Restore();
        return r;
    }
    // How many pixels of the cell show the highlight colour of the hatch.
    int HatchedPixels(const std::string& id) { return PixelsOf(id, true); }
    // How many pixels of the cell are black (its text).
    int TextPixels(const std::string& id) { return PixelsOf(id, false); }
    // The hatch is masked onto what is beneath (the text stays readable): its coloured
    // pixels are the highlight on white cells, highlight and yellow on c11.
    int PixelsOf(const std::string& id, bool hatch) {
        // A COLORREF keeps red in its lowest byte while the image keeps blue there, so the
        // highlight is rebuilt channel by channel. Masking with yellow drops the blue: a highlight
        // of RGB(0, 120, 215) is 0x0078D7 in the image and 0x007800 where the hatch lies on the
        // yellow of c11.
        constexpr DWORD kYellow = 0xFFFF00;
        const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
        const DWORD rgb = (DWORD(GetRValue(highlight)) << 16) | (DWORD(GetGValue(highlight)) << 8) |
                          GetBValue(highlight);
        int w = 0, h = 0;
        DWORD* pixels = nullptr;
        // Without an image the count is -1, which fails both the "more than 100" and the "exactly
        // 0" expectations, so a missing picture cannot pass for an unhatched cell.
        if (!GetWindowImagePixels(ViewHwnd(), &w, &h, &pixels)) return -1;
        const RECT r = CellPixels(id);
        int count = 0;
        // The cell's rectangle is cut to the image, so a cell that is partly out of view counts by
        // its visible part. A cell without a box has an empty rectangle and counts 0. The top byte
        // of each pixel is masked off before comparing.
        for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(h, r.bottom); ++y)
            for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(w, r.right); ++x)
                if (const DWORD pixel = pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
                    hatch ? pixel == rgb || pixel == (rgb & kYellow) : pixel == 0)
                    ++count;
        return count;
    }
    // The attribute names of a cell, sorted, without its id and the layout's own.
    std::string CellAttributes(const std::string& id) {
        IXMLDOMNodePtr cell = SelectSingle(doc->dom, (u"//*[@id='" + Wide(id) + u"']").c_str());
        std::set<std::string> names;
        // Each kept attribute becomes "name=value" in a set, which gives an order that does not
        // depend on the order in the DOM. Names with a colon, which covers prefixed ones, are left
        // out along with id, di and reffl.
        for (const IXMLDOMNodePtr& a : SelectAll(cell, u"@*")) {
            const std::string name = Narrow(NodeName(a));
            if (name != "id" && name != "di" && name.find(':') == std::string::npos &&
                name != "reffl")
                names.insert(name + "=" + Narrow(NodeText(a)));
        }
        std::string text;
        for (const std::string& n : names)
            text += (text.empty() ? "" : " ") + n;
        return text;
    }
    // The hot spot of a kind whose table line values match.
    bool FindLine(HotSpotKind kind, int32_t row, int32_t column, ACTIVERECT& out) {
        // For both kinds of line the spot's "from" is compared with the row. The column is
        // compared just for vertical lines, so it has no effect when a horizontal one is sought.
        // The first match wins, and "out" stays untouched when there is none.
        for (const ACTIVERECT& spot : View()->hotSpots.spots)
            if (spot.kind == kind && spot.from == row &&
                (kind != HotSpotKind::TableVLine || spot.to == column)) {
                out = spot;
                return true;
            }
        return false;
    }
    void Mouse(UINT message, POINT p, WPARAM keys) {
        // This sends the message alone. The simulated state of the left button is separate, so the
        // drag tests set VK_LBUTTON themselves before the first move and clear it after the
        // release.
        SendMessageW(ViewHwnd(), message, keys, MAKELPARAM(p.x, p.y));
    }
    // Status events: (kind, text).
    std::vector<std::pair<int, std::u16string>> Statuses() {
        std::vector<std::pair<int, std::u16string>> out;
        // Events are read in the order the sink recorded them, and a second argument that is not a
        // string counts as empty text. The sink keeps collecting, so a test that counts statuses
        // clears it right before the drag.
        for (const auto& call : owner.Sink().CallsOf(kEventPositionChanging))
            if (call.args.size() == 2)
                out.push_back({int(call.args[0].lVal),
                               call.args[1].vt == VT_BSTR ? BstrText(call.args[1].bstrVal) : u""});
        return out;
    }
    // The host window as it shows, kept as a PNG among the test artefacts
    // ($TARVEX_TEST_ARTEFACTS, else test-artefacts/ in the working folder).
    void Screenshot(const std::string& name) {
        PumpWindows();
        const char* folder = std::getenv("TARVEX_TEST_ARTEFACTS");
        const QString dir = QString::fromUtf8(folder != nullptr ? folder : "test-artefacts");
        QDir().mkpath(dir);
        hostWidget->grab().toImage().save(dir + "/" + QString::fromStdString(name) + ".png");
    }
    // The background colour the laid-out table gives a column (kTransparent: none).
    COLORREF ColumnColour(int32_t column) {
        CHELEMENT* table = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:table"));
        // The class is checked before the cast to CHTABLE. The odd return value cannot equal a
        // colour made by RGB(), whose top byte is zero, so a table without layout fails a
        // comparison with a real colour.
        if (table == nullptr || table->Class() != ItemClass::Table) return 0x12345678;
        TABCURSOR cursor(doc);
        // The colour is read at row 0, which is enough for a column's background as long as the
        // first row's cell has none of its own. That holds for TableForm, where c11 is the
        // coloured one.
        cursor.At(static_cast<CHTABLE*>(table)->Parts(), 0, column);
        COLORREF colour = kTransparent;
        cursor.CellLeft(colour);
        return colour;
    }
    // Columns count from 1 here, as in XPath, while the ranges of the selection count from 0.
    // Column 0 of a range is therefore ColumnWidth(1).
    std::u16string ColumnWidth(int n) {
        return Attribute((u"//fo:table-column[" + Wide(std::to_string(n)) + u"]").c_str(),
                         u"column-width");
    }
};

// ----- the keys

TEST_F(TableSelectionTest, KeysMoveTheRangeShiftExtendsItAndPassingTheFixedCornerSwapsTheEnds) {
    OpenTable();
    ASSERT_NE(SelectCell("c00"), nullptr);
    EXPECT_EQ(Range(), "rows 0-0 columns 0-0");
    EXPECT_EQ(Table()->CommandStateMask(), 0xFFFFE9FFu);
    // In cornerBits, 1 means that the moving corner is in the first column of the range and 2 that
    // it is in the first row. With neither bit set the moving corner is at the last row and
    // column.
    struct Step {
        int key;
        bool shift;
        const char* range;
        uint32_t cornerBits;
    };
    // Each step starts from the range the one before it left, so the order matters. After the
    // first step the moving corner is in column 1, so a plain Right lands in column 2. Shift+Left
    // then moves to column 1 with column 2 fixed: the range reads 1-2 and bit 1 is set. At the end
    // Shift+Up moves the row from 1 to 0, which adds bit 2 and gives 3.
    const Step steps[] = {
        {VK_RIGHT, true, "rows 0-0 columns 0-1", 0},  // extended to two cells
        {VK_RIGHT, false, "rows 0-0 columns 2-2", 0}, // moved from the moving corner
        {VK_LEFT, true, "rows 0-0 columns 1-2", 1},   // past the fixed corner: swapped
        {VK_LEFT, true, "rows 0-0 columns 0-2", 1},   // and on to the left
        {VK_DOWN, true, "rows 0-1 columns 0-2", 1},
        {VK_END, false, "rows 1-1 columns 2-2", 1}, // collapsing keeps the corner
        {VK_HOME, false, "rows 1-1 columns 0-0", 1},
        {VK_LEFT, false, "rows 1-1 columns 0-0", 1}, // the table's edge: nothing moves
        {VK_UP, true, "rows 0-1 columns 0-0", 3},
    };
    for (const Step& step : steps) {
        KeyPress(step.key, step.shift);
        ASSERT_NE(Table(), nullptr);
        EXPECT_EQ(Range(), step.range) << "key " << step.key << (step.shift ? " with Shift" : "");
        EXPECT_EQ(Table()->Flags() & 3u, step.cornerBits) << step.range;
    }
    // The range now holds two cells instead of one. Against the mask at the start of the test,
    // bits 7, 8 and 11 have gone off.
    EXPECT_EQ(Table()->CommandStateMask(), 0xFFFFE07Fu);
    EXPECT_EQ(Canonical(), canonicalBefore_) << "moving the selection changes nothing";
}

TEST_F(TableSelectionTest, ExtendingOverACellThatSpansRowsTakesItsRows) {
    // Cell c00 is made to span two rows, so c10 must go: its place in the grid is covered, and
    // leaving it in would push the cells of the second row one column to the right.
    std::string form = TableForm();
    const std::string plain = "<fo:table-cell id='c00'>";
    form.replace(form.find(plain), plain.size(),
                 "<fo:table-cell id='c00' number-rows-spanned='2'>");
    const std::string covered = "<fo:table-cell id='c10'><fo:block>c10</fo:block></fo:table-cell>";
    form.erase(form.find(covered), covered.size());
    Open(form);
    ASSERT_NE(SelectCell("c01"), nullptr);
    // The selection starts in row 0 alone. Taking in column 0 meets c00, which reaches down to row
    // 1, so the range grows to both rows. That is why c11 is hatched too, though no key moved
    // downwards, while c20 below the span stays plain.
    KeyPress(VK_LEFT, true);
    EXPECT_EQ(Range(), "rows 0-1 columns 0-1") << "the spanning cell's rows come along";
    EXPECT_EQ(Table()->Flags() & 3u, 1u);
    EXPECT_GT(HatchedPixels("c00"), 100);
    EXPECT_GT(HatchedPixels("c11"), 100);
    EXPECT_EQ(HatchedPixels("c20"), 0);
}

TEST_F(TableSelectionTest, CtrlOnALineEndSelectsTheCellOfThatLine) {
    OpenTable();
    CHELEMENT* cell = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//*[@id='c12']"));
    TABCURSOR cursor(doc);
    cursor.Init(doc, cell);
    BLOCK* line = cursor.CellPage();
    // The cell's box is a container, so the walk goes down through first children until it meets a
    // line. That line's end is the spot the mode is made from.
    while (line != nullptr && !line->IsLine())
        line = line->FirstChild();
    ASSERT_NE(line, nullptr);
    // Ctrl has to be down while CreateMode runs and is released right after. The new mode is not
    // put on the document's stack here, so the test owns it, and it takes ownership before the
    // first ASSERT that could leave the test.
    platform::user::SetKeyDown(VK_CONTROL, true);
    SELOBJ* mode = ElementMark::CreateMode(ACTLINEEND(line), doc);
    platform::user::SetKeyDown(VK_CONTROL, false);
    std::unique_ptr<SELOBJ> owned(mode);
    auto* table = dynamic_cast<SELTABLE*>(mode);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->firstRow, 1);
    EXPECT_EQ(table->lastRow, 1);
    EXPECT_EQ(table->firstColumn, 2);
    EXPECT_EQ(table->lastColumn, 2);
}

TEST_F(TableSelectionTest, CommandFortyTwoFromTheFirstRowSelectsTheWholeTable) {
    OpenTable();
    ASSERT_NE(SelectCell("c01"), nullptr);
    doc->ModeCommand(nullptr, 42);
    ASSERT_NE(Table(), nullptr);
    // The command stores the table's real last row and column, 2 and 2, unlike SelectSpan(4),
    // which stores 10000 and 100. With both corner bits clear the moving corner is c22, so
    // Shift+Left brings the last column from 2 to 1.
    EXPECT_EQ(Range(), "rows 0-2 columns 0-2");
    EXPECT_EQ(Table()->Flags() & 3u, 0u) << "the moving corner is the last cell";
    KeyPress(VK_LEFT, true);
    EXPECT_EQ(Range(), "rows 0-2 columns 0-1");
}

TEST_F(TableSelectionTest, WholeRowsColumnsAndTheTableAndTheirEnd) {
    OpenTable();
    SELTABLE* mode = SelectCell("c11");
    ASSERT_NE(mode, nullptr);
    // As the expectations show, SelectSpan takes 2 for whole rows, 3 for whole columns, 4 for the
    // whole table, 1 for going on with plain cells and 0 for ending the mode. The open end is
    // stored as column 100 or row 10000. Flag 0x40 marks whole rows and 0x80 whole columns or the
    // table.
    EXPECT_EQ(mode->SelectSpan(2), 1);
    EXPECT_EQ(Range(), "rows 1-1 columns 0-100");
    EXPECT_EQ(mode->Flags() & 0xC3u, 0x43u);
    KeyPress(VK_RIGHT, true); // from the moving corner (1, 0)
    EXPECT_EQ(Range(), "rows 1-1 columns 1-100");
    EXPECT_EQ(mode->Flags() & 0xC0u, 0u) << "no longer whole rows";
    // Taking whole columns opens the rows and keeps the column range, so the 1-100 left by the key
    // is still there. The later call with 4 is what brings the columns back to 0.
    EXPECT_EQ(mode->SelectSpan(3), 1);
    EXPECT_EQ(Range(), "rows 0-10000 columns 1-100");
    EXPECT_EQ(mode->Flags() & 0xC0u, 0x80u);
    EXPECT_EQ(mode->SelectSpan(4), 1);
    EXPECT_EQ(Range(), "rows 0-10000 columns 0-100");
    EXPECT_EQ(mode->Flags() & 0xC0u, 0x80u);
    EXPECT_EQ(mode->SelectSpan(1), 1);
    // The range setters return how many rows or columns they cover: 0 to 2 gives 3, and 2 to 2
    // gives 1.
    EXPECT_EQ(mode->SetRowRange(0, 2), 3);
    EXPECT_EQ(mode->SetColumnRange(2, 2), 1);
    EXPECT_EQ(Range(), "rows 0-2 columns 2-2");
    // This call ends the selection, so from here on the test asks the document and no longer uses
    // "mode".
    EXPECT_EQ(mode->SelectSpan(0), 0);
    EXPECT_EQ(Table(), nullptr);
    EXPECT_TRUE(doc->IsTextMode());
}

// ----- the hatch and the end of the mode

TEST_F(TableSelectionTest, TheSelectedCellsAreHatchedInTheViewsPixels) {
    OpenTable();
    EXPECT_EQ(HatchedPixels("c11"), 0);
    // The count of black pixels is taken before anything is selected. Comparing it after the hatch
    // is drawn over c12 shows that the text has not been painted over.
    const int text = TextPixels("c12");
    EXPECT_GT(text, 10);
    ASSERT_NE(SelectCell("c11"), nullptr);
    EXPECT_GT(HatchedPixels("c11"), 100);
    EXPECT_EQ(HatchedPixels("c12"), 0);
    EXPECT_EQ(HatchedPixels("c00"), 0);
    KeyPress(VK_RIGHT, true);
    EXPECT_GT(HatchedPixels("c12"), 100);
    EXPECT_GT(HatchedPixels("c11"), 100);
    // The hatch leaves the cell's text as it was.
    EXPECT_EQ(TextPixels("c12"), text);
    Screenshot("tableselection-two-cells");
    // Escape comes as a key press and then as character 27. It is the character that ends the
    // mode, as the next test shows step by step, so both are sent here.
    Key(VK_ESCAPE);
    SendMessageW(ViewHwnd(), WM_CHAR, 27, 0);
    Repaint();
    EXPECT_EQ(Table(), nullptr);
    EXPECT_EQ(HatchedPixels("c11"), 0);
    EXPECT_EQ(HatchedPixels("c12"), 0);
}

TEST_F(TableSelectionTest, EscapeAndTypingEndTheModeWithTheCaretInTheMovingCornersCell) {
    OpenTable();
    ASSERT_NE(SelectCell("c00"), nullptr);
    KeyPress(VK_DOWN, true);
    KeyPress(VK_RIGHT, true); // moving corner c11
    Key(VK_ESCAPE);           // the key's command does nothing here
    EXPECT_NE(Table(), nullptr);
    SendMessageW(ViewHwnd(), WM_CHAR, 27, 0);
    EXPECT_EQ(Table(), nullptr);
    ASSERT_TRUE(doc->IsTextMode());
    // The caret stands at the start of c11: typing goes there.
    SendMessageW(ViewHwnd(), WM_CHAR, 'X', 0);
    EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//*[@id='c11']")), u"Xc11");
    // The typed X is undone so that the comparison with the starting document at the end of the
    // test speaks for the second half alone, where the Y ends the mode without being inserted.
    ASSERT_TRUE(doc->Undo());
    ASSERT_NE(SelectCell("c22"), nullptr);
    SendMessageW(ViewHwnd(), WM_CHAR, 'Y', 0);
    EXPECT_EQ(Table(), nullptr);
    EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//*[@id='c22']")), u"c22")
        << "the typed character is not inserted";
    EXPECT_EQ(Canonical(), canonicalBefore_);
}

TEST_F(TableSelectionTest, ATableWithoutLayoutGetsItsFirstCellAsTheRange) {
    OpenTable();
    // A second table put into the DOM behind the layout's back: it has no table record.
    IXMLDOMNodePtr copy;
    IXMLDOMNodePtr first = SelectSingle(doc->dom, u"//fo:table");
    // The deep copy brings the di attributes of the first table with it. They are removed from
    // every copied element so that the copy does not carry the marks of elements that are already
    // laid out.
    first->cloneNode(VARIANT_TRUE, &copy);
    ASSERT_TRUE(copy);
    for (const IXMLDOMNodePtr& element : SelectAll(copy, u"descendant-or-self::*"))
        IXMLDOMElementPtr(element)->removeAttribute(_bstr_t(u"di"));
    IXMLDOMNodePtr added;
    ASSERT_EQ(ParentNode(first)->appendChild(copy, &added), S_OK);
    ASSERT_TRUE(SelectSingle(doc->dom, u"//fo:table[2]//fo:table-row[2]/fo:table-cell[3]"));
    // The form has just been changed on purpose, so the state to compare with is taken again. The
    // check at the end then covers what the modes do and not the added table.
    canonicalBefore_ = Canonical();
    // The mode is built from the cell in the second row and third column, yet the range comes out
    // as the first cell, since no layout can tell where that cell stands. It is made directly and
    // not put on the document's stack, so the test deletes it.
    auto* mode = new SELTABLE(
        doc, nullptr, SelectSingle(doc->dom, u"//fo:table[2]//fo:table-row[2]/fo:table-cell[3]"));
    EXPECT_TRUE(mode->IsValid());
    EXPECT_EQ(mode->firstRow, 0);
    EXPECT_EQ(mode->lastRow, 0);
    EXPECT_EQ(mode->firstColumn, 0);
    EXPECT_EQ(mode->lastColumn, 0);
    EXPECT_TRUE(mode->ApplyCellProperty(0, 4, u"solid")) << "nothing laid out to walk";
    EXPECT_FALSE(mode->Command(VCMD_RIGHT, 0));
    EXPECT_EQ(mode->firstColumn, 0);
    delete mode;
    // The node lies outside a table, so the mode is still constructed but reports itself invalid.
    // Code that builds one from an arbitrary node has to ask IsValid first.
    auto* outside = new SELTABLE(doc, nullptr, SelectSingle(doc->dom, u"//*[@id='before']"));
    EXPECT_FALSE(outside->IsValid());
    delete outside;
    EXPECT_EQ(Canonical(), canonicalBefore_);
}

TEST_F(TableSelectionTest, ASelectionWhoseTableWentEndsAtTheNextPaint) {
    OpenTable();
    ASSERT_NE(SelectCell("c11"), nullptr);
    {
        // The group is closed by the end of the block, before the layout and the paint, so that
        // the deletion stands as one finished undo step for the check at the end.
        UndoGroupScope group(doc, "DeteteTableUS", true);
        doc->DeleteNode(SelectSingle(doc->dom, u"//fo:table"));
    }
    doc->RelayoutFromMarks();
    Repaint();
    EXPECT_EQ(Table(), nullptr) << "no table, no table selection";
    Key(VK_RIGHT); // the next key finds the default mode
    EXPECT_TRUE(doc->IsTextMode());
    ExpectOneUndoBack();
}

// ----- attributes

TEST_F(TableSelectionTest, ABackgroundOfWholeColumnsGoesToTheColumnsOtherAttributesToTheCells) {
    OpenTable();
    SELTABLE* mode = SelectCell("c01");
    ASSERT_NE(mode, nullptr);
    // Whole columns are chosen first and then narrowed to column 1. This order keeps the selection
    // marked as whole columns, which decides that the background is written to the second
    // fo:table-column and not to the three cells.
    mode->SelectSpan(3);
    mode->SetColumnRange(1, 1);
    ASSERT_TRUE(mode->SetCellAttribute(u"background-color", u"red"));
    EXPECT_EQ(Attribute(u"//fo:table-column[2]", u"background-color"), u"red");
    EXPECT_EQ(Attribute(u"//fo:table-column[1]", u"background-color"), u"");
    EXPECT_EQ(Attribute(u"//*[@id='c11']", u"background-color"), u"")
        << "the cell's own colour goes";
    EXPECT_EQ(Attribute(u"//*[@id='c10']", u"border"), u"");
    // The layout reads the columns anew, after the change and after its undo.
    doc->RelayoutFromMarks();
    EXPECT_EQ(ColumnColour(1), RGB(255, 0, 0));
    EXPECT_EQ(ColumnColour(0), kTransparent);
    ExpectOneUndoBack();
    doc->RelayoutFromMarks();
    EXPECT_EQ(ColumnColour(1), kTransparent);
    // The selection is fetched again after the undo and still covers the same column. A font
    // weight goes to the cells c01, c11 and c21 even though whole columns are selected, and the
    // column element stays without it.
    ASSERT_NE(Table(), nullptr);
    ASSERT_TRUE(Table()->SetCellAttribute(u"font-weight", u"bold"));
    for (const char* id : {"c01", "c11", "c21"})
        EXPECT_EQ(Attribute((u"//*[@id='" + Wide(id) + u"']").c_str(), u"font-weight"), u"bold");
    EXPECT_EQ(Attribute(u"//fo:table-column[2]", u"font-weight"), u"");
    ExpectOneUndoBack();
}

// ----- border placements

struct Placement {
    const char* name;
    // Going by the cases below, "what" is 0 for border style, 1 for width, 2 for colour, 3 for
    // margin and 4 for padding. The placements are 0 for the left side of every cell, 4 for the
    // outer frame, 5 for every side, 6 for the inner grid, 7 for inner horizontal lines and 8 for
    // inner vertical ones.
    LONG what, placement;
    const char16_t* value;
    int firstRow, lastRow, firstColumn, lastColumn;
    std::map<std::string, std::string> expected; // cells that change, with their attributes
};

void PrintTo(const Placement& p, std::ostream* out) {
    *out << p.name;
}

// The space-separated attributes in sorted order.
std::string Sorted(const std::string& text) {
    // Splits at spaces and puts the pieces in the order CellAttributes uses, so an expectation may
    // be joined from parts, such as kC11 and further sides. Repeated pieces merge and extra spaces
    // are skipped. A value that itself contains a space cannot be written this way.
    std::set<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.insert(text.substr(start, end - start));
        start = end + 1;
    }
    std::string sorted;
    for (const std::string& n : names)
        sorted += (sorted.empty() ? "" : " ") + n;
    return sorted;
}

class TablePlacementTest : public TableSelectionTest,
                           public ::testing::WithParamInterface<Placement> {};

TEST_P(TablePlacementTest, WritesTheSidesOfThePlacement) {
    const Placement& p = GetParam();
    OpenTable();
    SELTABLE* mode = SelectCell("c00");
    ASSERT_NE(mode, nullptr);
    mode->SetRowRange(p.firstRow, p.lastRow);
    mode->SetColumnRange(p.firstColumn, p.lastColumn);
    // All nine cells are recorded first. Afterwards a cell listed in the case must match its
    // expectation and an unlisted one must match its old text, so a write to a wrong cell shows up
    // as well.
    std::map<std::string, std::string> before;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const std::string id = "c" + std::to_string(r) + std::to_string(c);
            before[id] = CellAttributes(id);
        }
    // Placements up to 8 report success and 9 reports failure. In that last case no cell is
    // expected to change, so no undo step is asked for, and the document must equal its start
    // either way.
    EXPECT_EQ(mode->ApplyCellProperty(p.what, p.placement, p.value), p.placement <= 8);
    for (const auto& [id, old] : before) {
        const auto it = p.expected.find(id);
        EXPECT_EQ(CellAttributes(id), it != p.expected.end() ? Sorted(it->second) : old) << id;
    }
    if (!p.expected.empty()) ExpectOneUndoBack();
    EXPECT_EQ(Canonical(), canonicalBefore_);
}

// Here "border=solid" follows "border-top-width" because the hyphen sorts before the equals sign.
// The text is compared as it stands when it is not passed through Sorted, so the order counts.
const std::string kC11 = "background-color=yellow border-left-color=red border-top-width=2pt "
                         "border=solid margin-left=1pt";

// A line shared by two cells is written once, on the cell to its left or above it. In the two by
// two case for every side, c11 gets four sides, c12 leaves out its left, c21 its top and c22 both.
// Inner lines follow the same rule, so the last row gets no bottom line and the last column no
// right one. An empty value removes attributes instead of writing them.
INSTANTIATE_TEST_SUITE_P(
    Placements, TablePlacementTest,
    ::testing::Values(Placement{"FrameOfOneCellIsAllFourSides",
                                0,
                                4,
                                u"solid",
                                2,
                                2,
                                2,
                                2,
                                {{"c22", "border-bottom-style=solid border-left-style=solid "
                                         "border-right-style=solid border-top-style=solid"}}},
                      Placement{"FrameOfThreeByThreeLeavesTheMiddle",
                                0,
                                4,
                                u"solid",
                                0,
                                2,
                                0,
                                2,
                                {{"c00", "border-left-style=solid border-top-style=solid"},
                                 {"c01", "border-top-style=solid"},
                                 {"c02", "border-right-style=solid border-top-style=solid"},
                                 {"c10", "border-left-style=solid"},
                                 {"c12", "border-right-style=solid"},
                                 {"c20", "border-bottom-style=solid border-left-style=solid"},
                                 {"c21", "border-bottom-style=solid"},
                                 {"c22", "border-bottom-style=solid border-right-style=solid"}}},
                      Placement{"InnerGridOfTwoByTwo",
                                1,
                                6,
                                u"1pt",
                                0,
                                1,
                                0,
                                1,
                                {{"c00", "border-bottom-width=1pt border-right-width=1pt"},
                                 {"c01", "border-bottom-width=1pt"},
                                 {"c10", "border-right-width=1pt"}}},
                      Placement{
                          "EverySideOfTwoByTwo",
                          0,
                          5,
                          u"solid",
                          1,
                          2,
                          1,
                          2,
                          {{"c11", kC11 + " border-bottom-style=solid border-left-style=solid "
                                          "border-right-style=solid border-top-style=solid"},
                           {"c12", "border-bottom-style=solid border-right-style=solid "
                                   "border-top-style=solid"},
                           {"c21", "border-bottom-style=solid border-left-style=solid "
                                   "border-right-style=solid"},
                           {"c22", "border-bottom-style=solid border-right-style=solid"}}},
                      Placement{"PaddingOnEveryCellOfOneByTwo",
                                4,
                                5,
                                u"2pt",
                                0,
                                0,
                                1,
                                2,
                                {{"c01", "padding=2pt"}, {"c02", "padding=2pt"}}},
                      Placement{"ClearingBordersKeepsTheMargin",
                                0,
                                5,
                                u"",
                                1,
                                1,
                                1,
                                1,
                                {{"c11", "background-color=yellow margin-left=1pt"}}},
                      Placement{"InnerHorizontalLinesOfThreeByThree",
                                2,
                                7,
                                u"red",
                                0,
                                2,
                                0,
                                2,
                                {{"c00", "border-bottom-color=red"},
                                 {"c01", "border-bottom-color=red"},
                                 {"c02", "border-bottom-color=red"},
                                 {"c10", "border-bottom-color=red"},
                                 {"c11", kC11 + " border-bottom-color=red"},
                                 {"c12", "border-bottom-color=red"}}},
                      Placement{"InnerVerticalLinesOfTwoByTwo",
                                3,
                                8,
                                u"1mm",
                                0,
                                1,
                                0,
                                1,
                                {{"c00", "margin-right=1mm"}, {"c10", "margin-right=1mm"}}},
                      Placement{"OneSideOfEveryCell",
                                2,
                                0,
                                u"blue",
                                0,
                                1,
                                0,
                                1,
                                {{"c00", "border-left-color=blue"},
                                 {"c01", "border-left-color=blue"},
                                 {"c10", "border-left-color=blue"},
                                 {"c11", "background-color=yellow border-left-color=blue "
                                         "border-top-width=2pt border=solid margin-left=1pt"}}},
                      Placement{"PlacementNineWritesNothing", 0, 9, u"solid", 0, 2, 0, 2, {}}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

TEST_F(TableSelectionTest, ClearingBordersEmptiesThirtyTwoNamesAndLeavesTheRest) {
    const char* names[] = {"border-top-color",
                           "border-start-color",
                           "border-right-color",
                           "border-left-color",
                           "border-end-color",
                           "border-color",
                           "border-bottom-color",
                           "border-after-color",
                           "border-before-color",
                           "border-top-width",
                           "border-width",
                           "border-start-width",
                           "border-right-width",
                           "border-left-width",
                           "border-end-width",
                           "border-bottom-width",
                           "border-before-width",
                           "border-after-width",
                           "border",
                           "border-after-style",
                           "border-before-style",
                           "border-bottom",
                           "border-bottom-style",
                           "border-end-style",
                           "border-left",
                           "border-left-style",
                           "border-right",
                           "border-right-style",
                           "border-start-style",
                           "border-style",
                           "border-top",
                           "border-top-style"};
    // All 32 names are set on c22 with a dummy value, together with a padding and a margin that
    // have to survive. An XPath count then shows exactly how many attributes went.
    std::string attributes;
    for (const char* name : names)
        attributes += std::string(" ") + name + "='x'";
    std::string form = TableForm();
    const std::string plain = "<fo:table-cell id='c22'>";
    form.replace(form.find(plain), plain.size(),
                 "<fo:table-cell id='c22'" + attributes + " padding='1pt' margin='2pt'>");
    Open(form);
    ASSERT_EQ(SelectAll(SelectSingle(doc->dom, u"//*[@id='c22']"), u"@*").size(), 36u)
        << "32 names, id, padding, margin and the editor's di";
    SELTABLE* mode = SelectCell("c22");
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(mode->ApplyCellProperty(0, 5, u""));
    EXPECT_EQ(CellAttributes("c22"), "margin=2pt padding=1pt");
    ExpectOneUndoBack();
    // Clearing by colour takes just the nine names that end in "-color", from border-color to the
    // start, end, before and after variants. So 36 attributes become 27, where clearing by style
    // removed all 32.
    ASSERT_TRUE(Table()->ApplyCellProperty(2, 5, u""));
    EXPECT_EQ(SelectAll(SelectSingle(doc->dom, u"//*[@id='c22']"), u"@*").size(), 36u - 9u)
        << "colours only";
    ExpectOneUndoBack();
}

// ----- dragging borders

TEST_F(TableSelectionTest, AColumnBorderDragIsClampedReportedAndWrittenToThatColumnOnly) {
    OpenTable();
    ASSERT_NE(SelectCell("c00"), nullptr);
    ACTIVERECT spot;
    ASSERT_TRUE(FindLine(HotSpotKind::TableVLine, 2, 0, spot)) << "the border after column 0";
    const POINT on{(spot.rect.left + spot.rect.right) / 2, (spot.rect.top + spot.rect.bottom) / 2};
    platform::user::SetKeyDown(VK_LBUTTON, true);
    // The pointer first moves over the border without a button in the message, and the press
    // follows at the same point. The press is what makes the line mode current.
    Mouse(WM_MOUSEMOVE, on, 0);
    Mouse(WM_LBUTTONDOWN, on, MK_LBUTTON);
    auto* line = dynamic_cast<SELVTABLINE*>(doc->CurrentMode());
    ASSERT_NE(line, nullptr);
    // In units of 1440 to the inch, 2160 is the 1.5in column and 144 is 0.1in. The drag may grow
    // the column into its neighbour until that one has 0.1in left: 2160 + 2160 - 144 = 4176.
    EXPECT_EQ(line->StartSize(), 2160);
    EXPECT_EQ(line->Minimum(), 144);
    EXPECT_EQ(line->Maximum(), 2160 + 2160 - 144);
    // Statuses sent while hovering and pressing are dropped, so that what follows can be counted
    // exactly: one of kind 5 for each of the three moves, then one of kind 7 with empty text when
    // the drag ends.
    owner.Sink().Clear();
    Mouse(WM_MOUSEMOVE, POINT{on.x - 400, on.y}, MK_LBUTTON);
    EXPECT_EQ(line->Value(), 144) << "no narrower than 0.1in";
    Screenshot("tableselection-border-drag");
    Mouse(WM_MOUSEMOVE, POINT{on.x + 600, on.y}, MK_LBUTTON);
    EXPECT_EQ(line->Value(), 4176) << "the next column keeps 0.1in";
    Mouse(WM_MOUSEMOVE, POINT{on.x + 1, on.y}, MK_LBUTTON);
    // The value is read before the button goes up, because the release ends the line mode and the
    // pointer must not be used after that. The width written to the form is compared with this
    // number.
    const int32_t dropped = line->Value();
    Mouse(WM_LBUTTONUP, POINT{on.x + 1, on.y}, 0);
    platform::user::SetKeyDown(VK_LBUTTON, false);
    ASSERT_NE(Table(), nullptr) << "the table selection is current again";
    const auto statuses = Statuses();
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[0],
              (std::pair<int, std::u16string>{5, u"Column width: " + LengthText(doc, 144)}));
    EXPECT_EQ(statuses[1].first, 5);
    EXPECT_EQ(statuses[2].first, 5);
    EXPECT_EQ(statuses[3], (std::pair<int, std::u16string>{7, u""}));
    EXPECT_EQ(ColumnWidth(1), LengthText(doc, dropped));
    EXPECT_EQ(ColumnWidth(2), u"1.5in") << "the next column keeps its width";
    EXPECT_EQ(ColumnWidth(3), u"1.5in");
    ExpectOneUndoBack();
}

TEST_F(TableSelectionTest, ARowBorderDragStopsAtFiveInchesAndAClickAloneChangesNothing) {
    OpenTable();
    ASSERT_NE(SelectCell("c00"), nullptr);
    ACTIVERECT spot;
    ASSERT_TRUE(FindLine(HotSpotKind::TableHLine, 0, 0, spot));
    const POINT on{spot.rect.left + 20, (spot.rect.top + spot.rect.bottom) / 2};
    platform::user::SetKeyDown(VK_LBUTTON, true);
    Mouse(WM_MOUSEMOVE, on, 0);
    Mouse(WM_LBUTTONDOWN, on, MK_LBUTTON);
    ASSERT_NE(dynamic_cast<SELHTABLINE*>(doc->CurrentMode()), nullptr);
    // No move lies between press and release, so no height is written and the mode stays current.
    // It takes the Escape character to get back to the table selection.
    Mouse(WM_LBUTTONUP, on, 0);
    EXPECT_NE(dynamic_cast<SELHTABLINE*>(doc->CurrentMode()), nullptr)
        << "a click without a drag leaves the line mode";
    EXPECT_EQ(Canonical(), canonicalBefore_);
    SendMessageW(ViewHwnd(), WM_CHAR, 27, 0); // Escape: back to the table selection
    ASSERT_NE(Table(), nullptr);
    Repaint();
    Mouse(WM_MOUSEMOVE, POINT{on.x + 1, on.y}, 0);
    Mouse(WM_LBUTTONDOWN, on, MK_LBUTTON); // the drag proper
    auto* line = dynamic_cast<SELHTABLINE*>(doc->CurrentMode());
    ASSERT_NE(line, nullptr);
    owner.Sink().Clear();
    // A move far above the row stops at 144, which is 0.1in, and one far below at 7200, which is
    // 5in. Each sends a status of kind 5, and the end sends kind 8 where a column drag sends kind
    // 7, which makes three in all.
    Mouse(WM_MOUSEMOVE, POINT{on.x, on.y - 300}, MK_LBUTTON);
    EXPECT_EQ(line->Value(), 144);
    Mouse(WM_MOUSEMOVE, POINT{on.x, on.y + 2000}, MK_LBUTTON);
    EXPECT_EQ(line->Value(), 7200) << "no higher than 5in";
    Mouse(WM_LBUTTONUP, POINT{on.x, on.y + 2000}, 0);
    platform::user::SetKeyDown(VK_LBUTTON, false);
    const auto statuses = Statuses();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[1],
              (std::pair<int, std::u16string>{5, u"Row height: " + LengthText(doc, 7200)}));
    EXPECT_EQ(statuses[2], (std::pair<int, std::u16string>{8, u""}));
    EXPECT_EQ(Attribute(u"//fo:table-row[1]", u"height"), LengthText(doc, 7200));
    EXPECT_EQ(Attribute(u"//fo:table-row[2]", u"height"), u"");
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(Range(), "rows 0-0 columns 0-0");
    ExpectOneUndoBack();
}

// ----- the range drag

TEST_F(TableSelectionTest, TheRangeDragStartsOnlyAfterTwelveMoves) {
    OpenTable();
    ASSERT_NE(SelectCell("c00"), nullptr);
    const RECT target = CellPixels("c22");
    const POINT over{(target.left + target.right) / 2, (target.top + target.bottom) / 2};
    platform::user::SetKeyDown(VK_LBUTTON, true);
    // The x position swings by one pixel so that successive moves differ. The pointer is over c22
    // from the first of them, so the unchanged range shows that the number of moves is what holds
    // the drag back and not the place.
    for (int i = 0; i < 11; ++i)
        Mouse(WM_MOUSEMOVE, POINT{over.x + (i % 2), over.y}, MK_LBUTTON);
    EXPECT_NE(Table(), nullptr);
    EXPECT_EQ(Range(), "rows 0-0 columns 0-0") << "eleven moves select nothing";
    Mouse(WM_MOUSEMOVE, POINT{over.x + 2, over.y}, MK_LBUTTON); // the twelfth: the drag starts
    ASSERT_NE(dynamic_cast<SELTABSELECTING*>(doc->CurrentMode()), nullptr);
    // The twelfth move just brings in the selecting mode. This further move over c22 and the
    // release give the range from c00 to c22, with the table selection current again.
    Mouse(WM_MOUSEMOVE, POINT{over.x + 3, over.y}, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, POINT{over.x + 3, over.y}, 0);
    platform::user::SetKeyDown(VK_LBUTTON, false);
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(Range(), "rows 0-2 columns 0-2");
    // The counter is not reset: the next drag starts at once.
    EXPECT_EQ(Table()->DragStart(View(), over), 1);
    ASSERT_NE(dynamic_cast<SELTABSELECTING*>(doc->CurrentMode()), nullptr);
    doc->CurrentMode()->EndMode();
    EXPECT_EQ(Canonical(), canonicalBefore_);
}

// ----- the column widths dialog

namespace dialog {

// The steps a test takes once the dialog shows; the dialog ends with the last one.
std::function<void(HWND)>& Steps() {
    // The dialog hook is a free function without access to the test, so the steps are handed over
    // through this static. They usually refer to a test's locals, so they must not be run once
    // that test has returned.
    static std::function<void(HWND)> steps;
    return steps;
}
void RunSteps(HWND dialog) {
    if (Steps()) Steps()(dialog);
}

HWND Edit(HWND dialog) {
    return GetDlgItem(dialog, kColumnWidthEdit);
}
void Type(HWND dialog, const std::u16string& text) {
    for (char16_t c : text)
        SendMessageW(Edit(dialog), WM_CHAR, c, 0);
    PumpWindows();
}
void Enter(HWND dialog) {
    SendMessageW(Edit(dialog), WM_CHAR, 13, 0);
    PumpWindows(); // the edit posts its "apply"
}
std::u16string Text(HWND dialog, int id) {
    // The buffer starts zeroed, so a control without text gives an empty string. Texts are cut at
    // 127 characters plus the terminator.
    WCHAR buffer[128] = {};
    GetDlgItemTextW(dialog, id, buffer, 128);
    return buffer;
}
// Column `column` (0: number, 1: declared, 2: actual, 3: edge) of a list row.
std::u16string Cell(HWND dialog, int row, int column) {
    WCHAR buffer[128] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 128;
    // The row travels in wParam and the column in iSubItem, both counted from 0, whereas the first
    // cell of row 0 reads "1".
    SendMessageW(GetDlgItem(dialog, kColumnWidthsList), LVM_GETITEMTEXTW, WPARAM(row),
                 reinterpret_cast<LPARAM>(&item));
    return buffer;
}
// Selects exactly the rows, as a click and Ctrl-clicks would.
void SelectRows(HWND dialog, std::initializer_list<int> rows) {
    HWND list = GetDlgItem(dialog, kColumnWidthsList);
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    // Item -1 stands for all rows, and a state of 0 under the selected mask deselects them. After
    // that each wanted row is selected by itself, which adds to the selection and leaves the other
    // rows alone.
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
    for (int row : rows) {
        LVITEMW on{};
        on.stateMask = LVIS_SELECTED;
        on.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&on));
    }
    PumpWindows();
}

} // namespace dialog

class ColumnWidthsDialogTest : public TableSelectionTest {
protected:
    void SetUp() override {
        TableSelectionTest::SetUp();
        // Steps are emptied before the hook is installed and again after it is removed, so a
        // dialog shown outside Run finds nothing to carry out.
        dialog::Steps() = nullptr;
        previous_ = PlatformSetDialogHook(dialog::RunSteps);
    }
    void TearDown() override {
        PlatformSetDialogHook(previous_);
        dialog::Steps() = nullptr;
        TableSelectionTest::TearDown();
    }
    // The dialog over the selection of c00, driven by the steps.
    void Run(std::function<void(HWND)> steps) {
        // A table selection that is already current is used again, so a test may call Run twice.
        // Otherwise c00 is selected, and the dialog then starts with the first column's row
        // selected.
        SELTABLE* mode = Table() != nullptr ? Table() : SelectCell("c00");
        ASSERT_NE(mode, nullptr);
        int shown = 0;
        // The wrapper counts its calls and refers to locals of Run, which is sound because the
        // dialog is run before Run returns. If the dialog did not show, the expectations inside
        // the steps would be skipped silently, and the count of 1 catches that.
        dialog::Steps() = [&](HWND dialog) {
            ++shown;
            steps(dialog);
        };
        TableColumnWidthsDialog(mode);
        EXPECT_EQ(shown, 1);
    }
    PLATFORM_DIALOG_HOOK previous_ = nullptr;
};

TEST_F(ColumnWidthsDialogTest, ANumberTakesTheDocumentsUnitAndOkWritesOneUndoStep) {
    OpenTable();
    // The unit is what follows the first four characters of an inch as the document writes it.
    // This relies on the number taking exactly four characters, as 2.54 does.
    const std::u16string unit = LengthText(doc, 1440).substr(4); // "2.54cm" -> "cm"
    Run([&](HWND d) {
        EXPECT_EQ(dialog::Cell(d, 0, 0), u"1");
        EXPECT_EQ(dialog::Cell(d, 2, 1), LengthText(doc, 2160));
        EXPECT_EQ(dialog::Cell(d, 2, 3), LengthText(doc, 3 * 2160));
        EXPECT_EQ(dialog::Text(d, kColumnWidthEdit), LengthText(doc, 2160)) << "one row selected";
        dialog::Type(d, u"");
        // Typed characters are added to what the field holds, so it is emptied first. The bare 3
        // is then read in the document's unit, which the test works out by itself with
        // ParseLength.
        SetDlgItemTextW(d, kColumnWidthEdit, u"");
        dialog::Type(d, u"3");
        dialog::Enter(d);
        const int32_t three = ParseLength(u"3" + unit);
        EXPECT_EQ(dialog::Cell(d, 0, 1), LengthText(doc, three));
        EXPECT_EQ(dialog::Cell(d, 0, 2), LengthText(doc, three));
        EXPECT_EQ(dialog::Cell(d, 1, 3), LengthText(doc, three + 2160)) << "edges recomputed";
        // The second row is taken next, to show that a percentage is accepted as well. It is kept
        // as "20 %" with a space, in the list and later in the attribute.
        dialog::SelectRows(d, {1});
        SetDlgItemTextW(d, kColumnWidthEdit, u"");
        dialog::Type(d, u"20%");
        dialog::Enter(d);
        EXPECT_EQ(dialog::Cell(d, 1, 1), u"20 %");
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(ColumnWidth(1), LengthText(doc, ParseLength(u"3" + unit)));
    EXPECT_EQ(ColumnWidth(2), u"20 %");
    EXPECT_EQ(ColumnWidth(3), u"1.5in") << "an unchanged column is not written";
    ExpectOneUndoBack();
}

TEST_F(ColumnWidthsDialogTest, AutomaticColumnsSeveralRowsEscapeAndBadTexts) {
    OpenTable();
    Run([&](HWND d) {
        dialog::SelectRows(d, {0, 2});
        EXPECT_EQ(dialog::Text(d, kColumnWidthEdit), u"") << "several rows: no single width";
        EXPECT_EQ(dialog::Text(d, kSelectedColumnsCount), u"Selected columns: 2");
        // Text that is no length, a negative length and one far too large are each refused. Both
        // selected rows keep 1.5in as their declared width, and the loop puts a new text in the
        // field each time, so no case leans on the one before.
        for (const char16_t* bad : {u"abc", u"-3cm", u"1e9in"}) {
            SetDlgItemTextW(d, kColumnWidthEdit, bad);
            dialog::Enter(d);
            EXPECT_EQ(dialog::Cell(d, 0, 1), LengthText(doc, 2160)) << Narrow(bad);
            EXPECT_EQ(dialog::Cell(d, 2, 1), LengthText(doc, 2160)) << Narrow(bad);
        }
        SetDlgItemTextW(d, kColumnWidthEdit, u"2in");
        SendMessageW(dialog::Edit(d), WM_CHAR, 27, 0);
        PumpWindows();
        EXPECT_EQ(dialog::Text(d, kColumnWidthEdit), u"") << "Escape clears the field";
        EXPECT_TRUE(IsWindow(d)) << "and keeps the dialog";
        SendMessageW(d, WM_COMMAND, kColumnWidthAuto, 0);
        EXPECT_EQ(dialog::Cell(d, 0, 1), u"");
        EXPECT_EQ(dialog::Cell(d, 2, 1), u"");
        EXPECT_EQ(dialog::Cell(d, 1, 1), LengthText(doc, 2160));
        // The automatic columns share what the declared one leaves.
        const int32_t share = (8640 - 2160) / 2;
        EXPECT_EQ(dialog::Cell(d, 0, 2), LengthText(doc, share));
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(ColumnWidth(1), u"");
    EXPECT_EQ(ColumnWidth(2), u"1.5in");
    EXPECT_EQ(ColumnWidth(3), u"");
    ExpectOneUndoBack();
}

TEST_F(ColumnWidthsDialogTest, OkWithoutChangesAndCancelChangeNothing) {
    OpenTable();
    // OK with nothing edited must not leave even an empty undo step, so Undo has nothing to take
    // back and returns false.
    Run([](HWND d) { SendMessageW(d, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(Canonical(), canonicalBefore_);
    EXPECT_FALSE(doc->Undo()) << "no undo step";
    Run([](HWND d) {
        SetDlgItemTextW(d, kColumnWidthEdit, u"4cm");
        // The new width is applied inside the dialog before Cancel, which shows that edits stay in
        // the dialog's own list until OK writes them to the form.
        dialog::Enter(d);
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(Canonical(), canonicalBefore_);
    EXPECT_FALSE(doc->Undo());
}

} // namespace
