// The element selection on a real view of a small form, driven by the host's XPaths and by
// key, mouse and menu messages sent to the view's window: the selection and its highlight,
// the arrow and keypad keys, delete and cut refused for table cells, nested unwraps, rename
// through the input box, replacing the content, collapse and expand, the drag-source marks,
// the attribute and property changes, and bad input that must leave the form as it was.
// Each command is one undo step back to the form before.
#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/layoutlinks.h"
#include "core/document/tests/canonicalxml.h"
#include "core/document/tests/xmlfixture.h"
#include "core/interaction/attributes.h"
#include "core/interaction/dragsource.h"
#include "core/interaction/elementmarks.h"
#include "core/interaction/elementselection.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/modes.h"
#include "core/data/schemasources.h"
#include "core/data/schematree.h"
#include "core/interaction/tests/elementfixture.h"
#include "core/interaction/textmode.h"
#include "core/layout/chelement.h"
#include "core/layout/drawing.h"
#include "core/view/tests/win39fixture.h"
#include "platform/win32/user_internal.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

namespace {

using namespace win39;
using namespace elementtests;

// ----- selecting

TEST_F(ElementSelectionTest, TheHostsXPathSelectsHighlightsAndTellsTheCount) {
    Open();
    // The pixels are taken before anything is selected, so the later comparison can only succeed
    // if the selection itself changed what the window shows.
    const std::vector<DWORD> plain = WindowPixels(ViewHwnd());
    SELELEMENTS* mode = Select(u"//fo:block[@id='a'] | //fo:block[@id='e']");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(Ids(), "a,e");
    EXPECT_EQ(mode->View(), View());
    EXPECT_TRUE(Selected(u"//fo:block[@id='a']"));
    EXPECT_FALSE(Selected(u"//fo:block[@id='b']"));
    EXPECT_NE(WindowPixels(ViewHwnd()), plain) << "the selection is drawn highlighted";
    // Selecting again tells the host the count.
    mode->AttachView(View(), false);
    // The selection changes while the mode is detached from the view. Attaching it again is what
    // brings out the status text, which is why the count is read only after the second AttachView.
    // The union holds a, e and the table, hence 3.
    EXPECT_TRUE(mode->SelectByXPath(u"//fo:block[@id='a'] | //fo:block[@id='e'] | //fo:table"));
    mode->AttachView(View(), true);
    ASSERT_FALSE(StatusTexts().empty());
    EXPECT_EQ(StatusTexts().back(), u"Selected elements: 3");

    // Ending the selection clears the highlight and puts the caret at the first element.
    Key(VK_ESCAPE);
    // The escape character goes to the window as a message of its own after the key. From here on
    // the local mode pointer is not used: the mode is expected to have ended, so Mode() is asked
    // afresh.
    SendMessageW(ViewHwnd(), WM_CHAR, 27, 0);
    PumpWindows();
    EXPECT_EQ(Mode(), nullptr);
    EXPECT_TRUE(IsTextModeObject(doc->CurrentMode()));
    EXPECT_FALSE(Selected(u"//fo:block[@id='a']"));
}

struct ArrowCase {
    const char* name;
    const WCHAR* start;
    WPARAM key;
    bool shift;
    const char* ids;
    // Index of the current element within the selection, not within the form. Shift+Right from b
    // selects b,c and moves the index to 1. Shift+Left selects a,b and the index stays 0, although
    // the list now begins with a.
    LONG current;
};
class ArrowKeys : public ElementSelectionTest, public ::testing::WithParamInterface<ArrowCase> {};

// Each case starts from one selected element, sends one key to the window, and compares both the
// ids and the current index. The index is needed because the ids alone cannot tell whether an
// extending key also moved the current element.
TEST_P(ArrowKeys, MoveToSiblingParentOrChildOrExtend) {
    Open();
    const ArrowCase& c = GetParam();
    ASSERT_NE(Select(c.start), nullptr);
    if (c.shift)
        ShiftKey(c.key);
    else
        Key(c.key);
    // The mode is fetched again instead of keeping the pointer from Select, since a key may end
    // the mode, as Right does on an empty selection.
    ASSERT_NE(Mode(), nullptr);
    EXPECT_EQ(Ids(), c.ids);
    EXPECT_EQ(Mode()->CurrentIndex(), c.current);
}
// Three cases expect the start element back: Down on b, Left on i and Left on a. There the key
// finds no element to go to and must neither empty the selection nor end the mode. Up from d and
// Down from c show that d is nested in c, which the delete and unwrap tests rely on. The last
// argument turns the case name into the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Keys, ArrowKeys,
    ::testing::Values(ArrowCase{"RightToNextSibling", u"//*[@id='b']", VK_RIGHT, false, "c", 0},
                      ArrowCase{"LeftToPreviousSibling", u"//*[@id='b']", VK_LEFT, false, "a", 0},
                      ArrowCase{"UpToParent", u"//*[@id='d']", VK_UP, false, "c", 0},
                      ArrowCase{"DownToFirstChild", u"//*[@id='c']", VK_DOWN, false, "d", 0},
                      ArrowCase{"DownStopsAtText", u"//*[@id='b']", VK_DOWN, false, "b", 0},
                      ArrowCase{"LeftStopsAtText", u"//*[@id='i']", VK_LEFT, false, "i", 0},
                      ArrowCase{"LeftStopsAtFirst", u"//*[@id='a']", VK_LEFT, false, "a", 0},
                      ArrowCase{"ShiftRightAddsAndMoves", u"//*[@id='b']", VK_RIGHT, true, "b,c",
                                1},
                      ArrowCase{"ShiftLeftAddsAndStays", u"//*[@id='b']", VK_LEFT, true, "a,b", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With two elements the valid indexes are 0 and 1. Subtract at 0 stays at 0, the first Add moves
// to 1 and the second Add stays at 1. KeyDown answers true even where the index cannot move, so
// the key counts as handled.
TEST_F(ElementSelectionTest, KeypadKeysAtTheEndsAreHandledAndChangeNothing) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='a'] | //*[@id='b']");
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->KeyDown(VK_SUBTRACT, 0));
    EXPECT_EQ(mode->CurrentIndex(), 0);
    EXPECT_TRUE(mode->KeyDown(VK_ADD, 0));
    EXPECT_EQ(mode->CurrentIndex(), 1);
    EXPECT_TRUE(mode->KeyDown(VK_ADD, 0));
    EXPECT_EQ(mode->CurrentIndex(), 1);
    EXPECT_TRUE(Selected(u"//*[@id='a']")) << "the highlight is back after each step";
}

TEST_F(ElementSelectionTest, CtrlClickOnAMarkAddsItsElement) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='a']");
    ASSERT_NE(mode, nullptr);
    // A mark belongs to the layout, not to the form, so the DOM node has to be mapped to its
    // layout element before a hot spot can be made from that element's item identity.
    CHELEMENT* mark = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//*[@id='e']"));
    ASSERT_NE(mark, nullptr);
    ACTIVERECT spot;
    spot.kind = HotSpotKind::Element;
    spot.item = ItemIdentity(doc, mark);
    // Ctrl is held down in the platform's key state, not passed to the click, so it stays in force
    // for every call until it is released below.
    platform::user::SetKeyDown(VK_CONTROL, true);
    EXPECT_EQ(mode->Click(spot, POINT{0, 0}), 5);
    EXPECT_TRUE(mode->ClickOnHotSpot(spot, POINT{0, 0}));
    EXPECT_EQ(Ids(), "a,e");
    // The same click is repeated with Ctrl up: now the clicked element replaces the selection, so
    // a,e becomes e. Releasing the key here also keeps it from staying down for later tests.
    platform::user::SetKeyDown(VK_CONTROL, false);
    EXPECT_TRUE(mode->ClickOnHotSpot(spot, POINT{0, 0}));
    EXPECT_EQ(Ids(), "e");
}

// ----- the commands

TEST_F(ElementSelectionTest, DeleteIsOneUndoStep) {
    // The selection names a and c only. That d is gone too follows from its place inside c, while
    // e, which was not selected, must survive.
    Open();
    ASSERT_NE(Select(u"//*[@id='a'] | //*[@id='c']"), nullptr);
    Key(VK_DELETE);
    EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@id='a']"));
    EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@id='d']"));
    EXPECT_TRUE(SelectSingle(doc->dom, u"//*[@id='e']"));
    ExpectOneUndoBack();
}

// One table cell is enough to refuse the whole selection: e can be deleted on its own, as another
// test does, but here it has to stay as well. The clipboard is emptied first, so text found there
// later can only come from this test.
TEST_F(ElementSelectionTest, ATableCellRefusesDeleteAndCutButCutStillCopies) {
    Open();
    QGuiApplication::clipboard()->clear();
    SELELEMENTS* mode = Select(u"//*[@id='e'] | //fo:table-cell");
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->CanDelete());
    EXPECT_FALSE(mode->CanCut());
    EXPECT_TRUE(mode->CanCopy());
    EXPECT_FALSE(mode->Delete());
    // Cut answers true although CanCut is false, because the copying half still takes place. Its
    // result therefore does not tell whether anything was removed, and the form has to be compared
    // separately.
    EXPECT_TRUE(mode->Cut());
    EXPECT_EQ(Canonical(), canonicalBefore_);
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.contains("Echo")) << text.toStdString();
    EXPECT_TRUE(text.contains("table-cell")) << text.toStdString();
    EXPECT_FALSE(text.contains("clpb")) << "the text has no envelope";
}

TEST_F(ElementSelectionTest, NestedUnwrapsHandleTheLaterElementFirst) {
    Open();
    // c encloses d and both are to lose their tags. Working from the later element back means d is
    // unwrapped while c is still in place around it.
    SELELEMENTS* mode = Select(u"//*[@id='c'] | //*[@id='d']");
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(mode->RemoveContainerTags());
    EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@id='c']"));
    EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@id='d']"));
    // The document's text is brought into the DOM before NodeText reads it. Delta, the text inside
    // the two removed elements, has to be found in the flow afterwards.
    doc->SyncTextToDom();
    EXPECT_NE(Narrow(NodeText(SelectSingle(doc->dom, u"//fo:flow"))).find("Delta"),
              std::string::npos);
    ExpectOneUndoBack();
}

TEST_F(ElementSelectionTest, RenameFromTheMenuAsksForAQualifiedName) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='e']");
    ASSERT_NE(mode, nullptr);
    // The scripted menu answers with the entry that leads to the rename box. No dialog answer is
    // set yet, so the first ContextMenu call runs into a cancelled box.
    Script().menuCommand = 40006;

    // Cancelled, then a name that is no qualified name: nothing changes.
    mode->ContextMenu(ACTIVERECT{}, View(), POINT{10, 10}, 0);
    Script().answerDialog = true;
    Script().dialogText = u"1 bad:name";
    ASSERT_NE(Mode(), nullptr);
    // Both rounds must get as far as the dialog, which the two counters confirm. Without them an
    // unchanged form could also mean that the menu entry was never carried out.
    Mode()->ContextMenu(ACTIVERECT{}, View(), POINT{10, 10}, 0);
    EXPECT_EQ(Script().menus, 2);
    EXPECT_EQ(Script().dialogs, 2);
    EXPECT_EQ(Canonical(), canonicalBefore_);

    // The box is still set to be answered, so only the text changes for the third round. The
    // renamed element has to keep its content and its place directly under the flow, which the
    // XPath tests together.
    Script().dialogText = u"fo:inline";
    Mode()->ContextMenu(ACTIVERECT{}, View(), POINT{10, 10}, 0);
    EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//fo:flow/fo:inline")), u"Echo");
    ExpectOneUndoBack();
}

TEST_F(ElementSelectionTest, ContextMenuDeleteAndCopyEntries) {
    Open();
    Select(u"//*[@id='a']");
    // The command stays scripted until it is changed, but only ContextMenu shows a menu. The
    // RunContextCommand calls further down pass their index directly and do not depend on it.
    Script().menuCommand = 40003;
    Mode()->ContextMenu(ACTIVERECT{}, View(), POINT{10, 10}, 0);
    EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@id='a']"));
    ExpectOneUndoBack();
    // Indexes 0 and 1 (insert, split) reach the mode and do nothing.
    Select(u"//*[@id='b']");
    EXPECT_EQ(Mode()->RunContextCommand(View(), 0), 0);
    EXPECT_EQ(Mode()->RunContextCommand(View(), 1), 0);
    EXPECT_EQ(Canonical(), canonicalBefore_);
}

TEST_F(ElementSelectionTest, ReplaceContentIsOneUndoStep) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='a'] | //*[@id='e']");
    // The fragment mixes plain text with an element and declares the fo prefix itself, so it can
    // be parsed on its own. Both selected elements receive the full content, and a single undo
    // must restore both.
    ASSERT_TRUE(mode->ReplaceContent(u"New <fo:inline xmlns:fo='http://www.w3.org/1999/XSL/Format'>"
                                     u"part</fo:inline>"));
    doc->SyncTextToDom();
    EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//*[@id='a']")), u"New part");
    EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//*[@id='e']")), u"New part");
    ExpectOneUndoBack();
}

TEST_F(ElementSelectionTest, CollapseAndExpandChangeTheLayoutNotTheForm) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='c']");
    CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//*[@id='c']"));
    ASSERT_NE(element, nullptr);
    const std::vector<DWORD> open = WindowPixels(ViewHwnd());
    ASSERT_TRUE(mode->CollapseAll());
    Repaint();
    // The layout element is looked up again from the DOM node after the collapse and after the
    // expand. The pointer from before may belong to a layout that has since been rebuilt, whereas
    // the node stays valid because the form does not change.
    element = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//*[@id='c']"));
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->IsCollapsed());
    EXPECT_NE(WindowPixels(ViewHwnd()), open);
    ASSERT_TRUE(mode->Expand(-1));
    element = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//*[@id='c']"));
    ASSERT_NE(element, nullptr);
    EXPECT_FALSE(element->IsCollapsed());
    EXPECT_EQ(Canonical(), canonicalBefore_);
}

TEST_F(ElementSelectionTest, DragSourceMarksReplaceOldOnes) {
    Open();
    IXMLDOMElementPtr old(SelectSingle(doc->dom, u"//*[@id='a']"));
    // Element a is given a mark as if left by an earlier drag. It is not part of the new
    // selection, so the mark must be gone at the end, or the XPath of the new source would have
    // more to find than the two selected elements.
    old->setAttribute(_bstr_t(u"smaz"), _variant_t(u"101"));
    SELELEMENTS* mode = Select(u"//*[@id='b'] | //*[@id='e']");
    // The caller owns the returned source, so it goes into a unique_ptr at once.
    std::unique_ptr<DRAGSOURCE> source(mode->MarkDragSource());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->kind, 1);
    // The source describes its elements by an XPath instead of pointers. Running that path over
    // the form must give exactly the two selected elements.
    EXPECT_EQ(SelectAll(doc->dom, source->xpath.c_str()).size(), 2u);
    EXPECT_EQ(Attribute(u"//*[@id='a']", u"smaz"), u"");
}

TEST_F(ElementSelectionTest, TheDragStartsOnTheTwelfthMove) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='a']");
    // The point is the same in every call, so it is the number of moves that counts and not the
    // distance. Calls one to eleven answer 0, and the twelfth answers 2 and starts the one drag.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(mode->DragStart(View(), POINT{5, 5}), 0) << i;
    EXPECT_EQ(mode->DragStart(View(), POINT{5, 5}), 2);
    EXPECT_EQ(Script().drags, 1);
}

// ----- attributes and properties

struct PropertyCase {
    const char* name;
    // Numeric codes for the property and the side. In the cases below kind 1 is the border width,
    // 3 the margin and 4 the padding. Side 9 means left and right together, and sides 4 and 5 both
    // mean all sides.
    LONG kind, side;
    const WCHAR* value;
    std::vector<std::pair<std::u16string, std::u16string>> expected; // attribute, value
    // Used only as zero or not zero: above zero, one undo must bring the form back, and at zero
    // the form must not have changed at all.
    int changes;
};
class Properties : public ElementSelectionTest,
                   public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(Properties, SideCodesChangeTheirAttributesInOneStep) {
    Open();
    const PropertyCase& c = GetParam();
    IXMLDOMElementPtr target(SelectSingle(doc->dom, u"//*[@id='a']"));
    // Old values are planted so that a case can show them being cleared. An attribute that was
    // never there would read as empty in any event and prove nothing.
    for (const WCHAR* name : {u"margin", u"margin-left", u"border-width"})
        target->setAttribute(_bstr_t(name), _variant_t(u"9pt"));
    // The baseline is taken again because the attributes above were written straight into the DOM.
    // Undo has to lead back to the form with those values, not to the form as it was opened.
    canonicalBefore_ = Canonical();
    SELELEMENTS* mode = Select(u"//*[@id='a']");
    // The element modes answer true for any selection, whatever the codes.
    EXPECT_TRUE(mode->ApplyProperty(c.kind, c.side, SysAllocString(c.value)));
    for (const auto& [name, value] : c.expected)
        EXPECT_EQ(Attribute(u"//*[@id='a']", name.c_str()), value) << Narrow(name);
    if (c.changes > 0) ExpectOneUndoBack();
    EXPECT_EQ(Canonical(), canonicalBefore_);
}
// Kind 1 with side 9 writes border-left-width and border-right-width and removes the planted
// border-width of 9pt, which makes three changes. An empty value with kind 3 and side 5 clears the
// margin together with its single sides. Unknown codes leave the planted 9pt standing.
INSTANTIATE_TEST_SUITE_P(
    Sides, Properties,
    ::testing::Values(PropertyCase{"WidthLeftAndRight",
                                   1,
                                   9,
                                   u"1pt",
                                   {{u"border-width", u""},
                                    {u"border-left-width", u"1pt"},
                                    {u"border-right-width", u"1pt"}},
                                   3},
                      PropertyCase{"MarginAllSidesCleared",
                                   3,
                                   5,
                                   u"",
                                   {{u"margin-left", u""}, {u"margin-top", u""}, {u"margin", u""}},
                                   5},
                      PropertyCase{"PaddingAllSides", 4, 4, u"2mm", {{u"padding", u"2mm"}}, 1},
                      PropertyCase{
                          "PaddingAllSidesCodeFive", 4, 5, u"2mm", {{u"padding", u"2mm"}}, 1},
                      PropertyCase{"UnknownKind", 7, 1, u"1pt", {{u"margin", u"9pt"}}, 0},
                      PropertyCase{"UnknownSide", 1, 7, u"1pt", {{u"border-width", u"9pt"}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Kinds run from 0 to 4: style, width, color, margin, padding. Sides 4 and 5 both give the name
// without a side, such as margin or border-width. A code outside the table gives an empty name,
// and so does side 9, which stands for two attributes and has no single name.
TEST(BorderPropertyNames, CoverEveryKindAndSide) {
    EXPECT_EQ(BorderPropertyName(0, 0), u"border-left-style");
    EXPECT_EQ(BorderPropertyName(2, 3), u"border-bottom-color");
    EXPECT_EQ(BorderPropertyName(3, 4), u"margin");
    EXPECT_EQ(BorderPropertyName(1, 5), u"border-width");
    EXPECT_EQ(BorderPropertyName(4, 1), u"padding-top");
    EXPECT_EQ(BorderPropertyName(5, 0), u"");
    EXPECT_EQ(BorderPropertyName(0, 9), u"");
    EXPECT_EQ(BorderPropertyName(-1, 0), u"");
}

TEST_F(ElementSelectionTest, ThreeElementsGetThreeChangesAndNoProgress) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='a'] | //*[@id='b'] | //*[@id='e']");
    // Progress events may already have been sent while the form was opened and selected, so only
    // those after this count are examined.
    const size_t before = owner.Sink().CallsOf(kEventProgress).size();
    // Detach hands over the raw VARIANT and leaves the temporary wrapper empty, so the wrapper's
    // destructor does not free the string that was just passed on.
    ASSERT_TRUE(mode->SetAttribute(SysAllocString(u"color"), _variant_t(u"red").Detach()));
    for (const WCHAR* id : {u"//*[@id='a']", u"//*[@id='b']", u"//*[@id='e']"})
        EXPECT_EQ(Attribute(id, u"color"), u"red");
    // Only the closing report (no count) may reach the host.
    const auto calls = owner.Sink().CallsOf(kEventProgress);
    for (size_t i = before; i < calls.size(); ++i)
        for (const VARIANT& arg : calls[i].args)
            EXPECT_EQ(arg.vt == VT_UINT ? arg.uintVal : 0u, 0u);
    ExpectOneUndoBack();
}

// ----- bad input

struct BadXPathCase {
    const char* name;
    const WCHAR* xpath;
};
class BadXPaths : public ElementSelectionTest,
                  public ::testing::WithParamInterface<BadXPathCase> {};

TEST_P(BadXPaths, LeaveTheSelectionAsItWas) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='b']");
    ASSERT_NE(mode, nullptr);
    mode->AttachView(View(), false);
    // The answer is deliberately not examined: what matters is that b is still selected
    // afterwards. The inputs cover paths that cannot be evaluated and paths that find nodes other
    // than elements.
    mode->SelectByXPath(GetParam().xpath);
    mode->AttachView(View(), true);
    EXPECT_EQ(Ids(), "b");
    // Delete runs first, so Canonical is taken after it. If Delete answers true, the form must
    // really have changed, which shows that the kept selection is still in working order.
    EXPECT_FALSE(mode->Delete() && Canonical() == canonicalBefore_);
}
INSTANTIATE_TEST_SUITE_P(Host, BadXPaths,
                         ::testing::Values(BadXPathCase{"DoesNotParse", u"//fo:block[@@"},
                                           BadXPathCase{"Attributes", u"//@id"},
                                           BadXPathCase{"Text", u"//text()"},
                                           BadXPathCase{"NamespaceNodes", u"//namespace::*"},
                                           BadXPathCase{"UnknownPrefix", u"//zz:block"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElementSelectionTest, AnEmptySelectionDoesNothing) {
    Open();
    // A path that can be evaluated but matches nothing still gives a mode, with a count of zero.
    // The commands therefore have to cope with having no element at all.
    SELELEMENTS* mode = Select(u"//fo:nothing");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Count(), 0);
    EXPECT_FALSE(mode->Delete());
    EXPECT_FALSE(mode->Copy());
    EXPECT_FALSE(mode->Rename(u"fo:block"));
    EXPECT_FALSE(mode->CollapseAll());
    // This is the one situation in which ApplyProperty answers false. With at least one element
    // selected it answers true even for unknown codes.
    EXPECT_FALSE(mode->ApplyProperty(1, 0, SysAllocString(u"1pt")));
    EXPECT_EQ(Canonical(), canonicalBefore_);
    // A command without a current element ends the mode.
    Key(VK_RIGHT);
    EXPECT_EQ(Mode(), nullptr);
}

TEST_F(ElementSelectionTest, NamesThatAreNotQualifiedNamesAreRefused) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='e']");
    // The names fail in different ways: empty, starting with a digit, containing a space, having
    // two colons, having nothing before the colon, and containing markup characters.
    for (const WCHAR* name : {u"", u"1a", u"a b", u"a:b:c", u":a", u"<x>"})
        EXPECT_FALSE(mode->Rename(name)) << Narrow(name);
    // The command answers true although its name is refused, so only the comparison of the form
    // shows that nothing was renamed.
    EXPECT_TRUE(mode->ApplyElementCommand(SysAllocString(u"a b"), 4));
    EXPECT_EQ(Canonical(), canonicalBefore_);
}

TEST_F(ElementSelectionTest, NodesTakenOutOfTheFormAreLeftAlone) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='e']");
    ASSERT_TRUE(mode->Delete());
    // The selection still holds the node that left the tree: every command passes it by.
    const std::string without = Canonical();
    // Delete and Copy must answer false because no element is left in the form to work on. For the
    // four calls after them only the form is compared, not the result.
    EXPECT_FALSE(mode->Delete());
    EXPECT_FALSE(mode->Copy());
    mode->Rename(u"fo:inline");
    mode->ReplaceContent(u"x");
    mode->RemoveContainerTags();
    mode->ApplyProperty(1, 5, SysAllocString(u"1pt"));
    EXPECT_EQ(Canonical(), without);
    // A single undo has to restore the form from before the delete. That also shows that the
    // commands which passed the node by added no undo steps of their own.
    ExpectOneUndoBack();
}

// ----- the element marks

// A hot spot of a kind over an element's start item.
ACTIVERECT MarkOf(DOC* doc, const WCHAR* xpath, HotSpotKind kind) {
    // The XPath must match an element that has a layout; the result is used without a check. The
    // spot keeps the item's identity and not a pointer, so it can be resolved again after the
    // layout has changed.
    CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
    ACTIVERECT spot;
    spot.kind = kind;
    spot.item = ItemIdentity(doc, element);
    return spot;
}

TEST_F(ElementSelectionTest, ClickingAMarkSelectsItsElementOrMarksItsRange) {
    Open();
    const ACTIVERECT mark = MarkOf(doc, u"//*[@id='c']", HotSpotKind::Element);
    // CreateMode only builds the mode and hands it to the caller, who has to delete it. The count
    // of 1 shows that a mark selects its own element and not the nested d as well.
    std::unique_ptr<SELOBJ> mode(HotSpot::CreateMode(mark, doc, true));
    auto* selection = dynamic_cast<SELELEMENTS*>(mode.get());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->Count(), 1);
    EXPECT_EQ(AttributeText(selection->Item(0), u"id"), u"c");

    // The range mark moves from one element to the next.
    HotSpot::Action(MarkOf(doc, u"//*[@id='a']", HotSpotKind::Element), doc, POINT{});
    HotSpot::Action(mark, doc, POINT{});
    EXPECT_FALSE(Selected(u"//*[@id='a']"));
    EXPECT_TRUE(Selected(u"//*[@id='c']"));
    EXPECT_TRUE(Selected(u"//*[@id='d']")) << "the range runs to the element's end";
    EXPECT_FALSE(Selected(u"//*[@id='e']"));
}

TEST_F(ElementSelectionTest, DoubleClickOnAMarkTogglesCollapseUnlessItMayNot) {
    Open();
    const ACTIVERECT mark = MarkOf(doc, u"//*[@id='c']", HotSpotKind::Element);
    HotSpot::DoubleClickAction(mark, doc);
    // The element is resolved from the mark again after each double click instead of being kept,
    // because collapsing may rebuild the layout.
    CHELEMENT* element = ElementMark::ElementOf(mark, doc);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->IsCollapsed());
    HotSpot::DoubleClickAction(mark, doc);
    element = ElementMark::ElementOf(mark, doc);
    ASSERT_NE(element, nullptr);
    EXPECT_FALSE(element->IsCollapsed());
    // The structural flag is what forbids the collapse. The element is expanded at this point, so
    // a double click that ignored the flag would show up as a collapsed element.
    element->SetFlags(kItemStructural);
    HotSpot::DoubleClickAction(mark, doc);
    EXPECT_FALSE(ElementMark::ElementOf(mark, doc)->IsCollapsed());
    EXPECT_EQ(Canonical(), canonicalBefore_);
}

TEST_F(ElementSelectionTest, TheExpandSignTogglesThroughAnElementSelection) {
    Open();
    const ACTIVERECT sign = MarkOf(doc, u"//*[@id='c']", HotSpotKind::ExpandSign);
    HotSpot::Action(sign, doc, POINT{});
    ASSERT_NE(Mode(), nullptr);
    EXPECT_EQ(Ids(), "c");
    // The spot is made anew from the DOM node after each toggle, so the test does not depend on
    // the earlier item surviving the collapse.
    const ACTIVERECT again = MarkOf(doc, u"//*[@id='c']", HotSpotKind::ExpandSign);
    ASSERT_NE(ElementMark::ElementOf(again, doc), nullptr);
    EXPECT_TRUE(ElementMark::ElementOf(again, doc)->IsCollapsed());
    HotSpot::Action(again, doc, POINT{});
    const ACTIVERECT open = MarkOf(doc, u"//*[@id='c']", HotSpotKind::ExpandSign);
    EXPECT_FALSE(ElementMark::ElementOf(open, doc)->IsCollapsed());
}

TEST_F(ElementSelectionTest, MarkEventsCarryTheXPathAndStaleMarksVeto) {
    Open();
    const ACTIVERECT mark = MarkOf(doc, u"//*[@id='e']", HotSpotKind::Element);
    HotSpot::HoverChanged(mark, View(), true);
    HotSpot::HoverChanged(mark, View(), false);
    const auto arrived = owner.Sink().CallsOf(kEventMouseArrived);
    ASSERT_EQ(arrived.size(), 1u);
    ASSERT_EQ(owner.Sink().CallsOf(kEventMouseLeave).size(), 1u);
    bool named = false;
    // The arguments are searched by type, without relying on their order. The XPath has to name e
    // as the fourth block.
    for (const VARIANT& arg : arrived[0].args)
        named |= arg.vt == VT_BSTR &&
                 std::u16string(arg.bstrVal).find(u"fo:block[4]") != std::u16string::npos;
    EXPECT_TRUE(named);

    ACTIVERECT stale = mark;
    stale.item = 0x7FFFFFF0; // no item has this identity
    // A false answer is the veto. Each of the calls that follow has to find out for itself that
    // the item is gone and then do nothing.
    EXPECT_FALSE(HotSpot::Event(stale, doc, 103));
    EXPECT_EQ(HotSpot::CreateMode(stale, doc, true), nullptr);
    HotSpot::Action(stale, doc, POINT{});
    HotSpot::DoubleClickAction(stale, doc);
    EXPECT_EQ(Canonical(), canonicalBefore_);
}

TEST_F(ElementSelectionTest, HoverRepaintsOnlyTheMarks) {
    Open();
    const ACTIVERECT mark = MarkOf(doc, u"//*[@id='e']", HotSpotKind::Element);
    CHELEMENT* echo = ElementMark::ElementOf(mark, doc);
    CHELEMENT* alpha = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//*[@id='a']"));
    ASSERT_NE(echo, nullptr);
    ASSERT_NE(alpha, nullptr);
    const POINT onEcho = CaretClientPoint(doc, echo->FirstTextInElement(), 1);
    const POINT onAlpha = CaretClientPoint(doc, alpha->FirstTextInElement(), 1);
    for (bool entering : {true, false}) {
        // Repaint leaves the window with nothing to paint, so the update rectangle read after
        // HoverChanged comes from the hover alone. This is done for entering and for leaving,
        // since both have to redraw the marks.
        Repaint();
        RECT update{};
        ASSERT_FALSE(GetUpdateRect(ViewHwnd(), &update, FALSE)) << "nothing left to paint";
        HotSpot::HoverChanged(mark, View(), entering);
        ASSERT_TRUE(GetUpdateRect(ViewHwnd(), &update, FALSE)) << entering;
        // Echo's line holds both its marks; Alpha's line is left alone.
        EXPECT_TRUE(update.top <= onEcho.y && onEcho.y < update.bottom) << entering;
        // The update rectangle encloses everything that is to be painted. A repaint of the whole
        // window would therefore contain Alpha's point and fail here.
        EXPECT_FALSE(PtInRect(&update, onAlpha)) << entering;
    }
}

TEST_F(ElementSelectionTest, ElementNameMenuWithoutAllowedNamesShowsNothing) {
    Open();
    // The form has no schema: no names are offered and no menu is shown.
    Script().menuCommand = 100;
    // A menu would have been answered with the scripted command, so the empty result together with
    // the menu count of 0 shows that none came up. A null node and an element from an unknown
    // namespace must end the same way.
    EXPECT_EQ(ElementContextMenu(doc, SelectSingle(doc->dom, u"//*[@id='a']"), false), u"");
    EXPECT_EQ(ElementContextMenu(doc, nullptr, false), u"");
    IXMLDOMDocument2Ptr other = LoadDoc("<x:a xmlns:x='urn:unknown'><x:b/></x:a>");
    EXPECT_EQ(ElementContextMenu(doc, SelectSingle(other, u"/*/*"), true), u"");
    EXPECT_EQ(Script().menus, 0);
}

// A menu hook that reads the offered names and picks the second.
std::vector<std::u16string>& OfferedNames() {
    // The hook is a plain function and cannot capture anything, so the names it reads are kept in
    // a static that the test can reach.
    static std::vector<std::u16string> names;
    return names;
}
UINT PickSecondName(HMENU menu, UINT, int, int, HWND) {
    // Emptied on each call, so the list describes the latest menu only. If it is still empty, the
    // hook was never called.
    OfferedNames().clear();
    for (int i = 0, count = GetMenuItemCount(menu); i < count; ++i) {
        WCHAR text[64] = {};
        GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
        OfferedNames().emplace_back(text);
    }
    return 101; // the second item's command
}

TEST_F(ElementSelectionTest, ElementNameMenuListsWhatTheSchemaAllows) {
    Open();
    // A schema of its own: a list of one or more items, an item holding a name or a number.
    const std::u16string ns = u"urn:test:element-menu";
    const std::string schema =
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:test:"
        "element-menu' xmlns='urn:test:element-menu' elementFormDefault='qualified'>"
        "<xs:element name='list'><xs:complexType><xs:sequence>"
        "<xs:element name='item' maxOccurs='unbounded'><xs:complexType><xs:choice>"
        "<xs:element name='name' type='xs:string'/><xs:element name='number' type='xs:int'/>"
        "</xs:choice></xs:complexType></xs:element>"
        "</xs:sequence></xs:complexType></xs:element></xs:schema>";
    IXMLDOMSchemaCollectionPtr collection;
    AddSchemaToCollection(collection, _variant_t(Wide(schema).c_str()));
    IXMLDOMSchemaCollection2Ptr schemas(collection);
    ISchemaPtr compiled;
    ASSERT_TRUE(schemas);
    // The compiled schema is fetched back from the collection by its namespace, and RegisterSchema
    // then makes it known under that same name. This has to happen before the menu is asked for,
    // as without a schema no names are offered.
    schemas->getSchema(_bstr_t(ns.c_str()), &compiled);
    ASSERT_TRUE(compiled);
    RegisterSchema(compiled, ns.c_str());
    IXMLDOMDocument2Ptr data = LoadDoc("<list xmlns='urn:test:element-menu'><item/></list>",
                                       u"xmlns:m='urn:test:element-menu'");
    IXMLDOMNodePtr item = SelectSingle(data, u"/m:list/m:item");
    ASSERT_TRUE(item);

    // One name allowed next to the item: no menu, the name.
    PlatformSetPopupMenuHook(PickSecondName);
    EXPECT_EQ(ElementContextMenu(doc, item, true), u"item");
    EXPECT_TRUE(OfferedNames().empty()) << "no menu for one name";
    // Inside the item, two: the menu lists both and answers the one chosen.
    EXPECT_EQ(ElementContextMenu(doc, item, false), u"number");
    EXPECT_EQ(OfferedNames(), (std::vector<std::u16string>{u"name", u"number"}));
}

} // namespace
