// The XML tree beside the form on a real frame offscreen: lazy expansion and collapse
// re-reading the DOM, the children and image rules, the events with the node's XPath,
// rename and delete refused, changes folded in at the next view update, the working
// attribute never saved and forged values of it naming nothing, and a very wide element.
#include "core/automation/events.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/view/tests/view39fixture.h"
#include "core/view/tests/win39fixture.h"
#include "core/view/xmltree.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace win39;

// A static behind a function, because the selection hook captures nothing and needs a place to
// write to. SetUp empties it for each test.
std::vector<std::u16string>& SelectedPaths() {
    static std::vector<std::u16string> paths;
    return paths;
}

class XmlTreeTest : public FrameTest {
protected:
    // The base class makes the document first. Then a set of edit services with only
    // selectElements filled in replaces the current one, so that a selection made by the tree is
    // recorded as an XPath. The former set is kept for TearDown.
    void SetUp() override {
        FrameTest::SetUp();
        EDITSERVICES services;
        services.selectElements = [](DOC*, const WCHAR* xpath) {
            SelectedPaths().emplace_back(xpath);
        };
        previous_ = SetEditServices(services);
        SelectedPaths().clear();
    }
    // The services and the node source are global, so they are put back before the base class
    // destroys the document, and a later test does not inherit them.
    void TearDown() override {
        SetEditServices(previous_);
        SetTreeCurrentNodeSource(nullptr);
        FrameTest::TearDown();
    }
    // The form in a frame with the tree beside the pages.
    void Show(const std::string& flow) {
        // A failing assert in this helper leaves only the helper, not the test that called it, so
        // tests go on with a null tree in that case.
        FormSpec form;
        form.regions = false;
        form.flow = flow;
        ASSERT_TRUE(LoadText(MakeForm(form)));
        // Set before the frame is created, since the tree window is expected to exist as soon as
        // FrameInWidget returns.
        owner.document.Put(2, 3);
        FrameInWidget(900, 600);
        ASSERT_NE(doc->treeWindow, nullptr);
        tree = dynamic_cast<XMLTREEVIEW*>(W_TreeView::Of(doc->treeWindow));
        ASSERT_NE(tree, nullptr);
    }
    HWND Control() const { return doc->treeWindow; }
    HTREEITEM Next(UINT relation, HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(Control(), TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM Root() { return Next(TVGN_ROOT, nullptr); }
    // The names of the nodes of an item's child items.
    std::vector<std::u16string> Children(HTREEITEM item) {
        std::vector<std::u16string> names;
        for (HTREEITEM c = Next(TVGN_CHILD, item); c != nullptr; c = Next(TVGN_NEXT, c)) {
            // An item without a record is listed as a question mark, so it shows up in a failed
            // comparison instead of being passed over.
            TreeNodeRecord* record = tree->RecordOfItem(c);
            names.push_back(record != nullptr ? NodeName(record->node) : u"?");
        }
        return names;
    }
    HTREEITEM ChildNamed(HTREEITEM item, const std::u16string& name) {
        // Gives the first match among the items that exist now. Children of an item not yet
        // expanded have no items, so the result is null for them as for an unknown name.
        for (HTREEITEM c = Next(TVGN_CHILD, item); c != nullptr; c = Next(TVGN_NEXT, c))
            if (TreeNodeRecord* r = tree->RecordOfItem(c);
                r != nullptr && NodeName(r->node) == name)
                return c;
        return nullptr;
    }
    void Expand(HTREEITEM item, UINT how = TVE_EXPAND) {
        SendMessageW(Control(), TVM_EXPAND, how, reinterpret_cast<LPARAM>(item));
    }
    // The user's click on the item's button.
    void ClickButton(HTREEITEM item) {
        // TVM_GETITEMRECT uses one buffer both ways: it reads the item's handle from the first
        // bytes of the RECT and then overwrites it with the rectangle. The handle is copied in
        // bytewise because the RECT is not of its type.
        RECT r{};
        std::memcpy(&r, &item, sizeof item);
        ASSERT_TRUE(SendMessageW(Control(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
        const int y = (r.top + r.bottom) / 2;
        // Starting at the left edge of the label, the loop goes left pixel by pixel until the hit
        // test reports the button of this very item. This needs no knowledge of the indent or the
        // icon width, and an item without a button ends in the failure below.
        for (int x = r.left; x >= 0; --x) {
            TVHITTESTINFO hit{{x, y}, 0, nullptr};
            SendMessageW(Control(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if ((hit.flags & TVHT_ONITEMBUTTON) == 0 || hit.hItem != item) continue;
            SendMessageW(Control(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            SendMessageW(Control(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
            return;
        }
        ADD_FAILURE() << "no button";
    }
    void SelectItem(HTREEITEM item) {
        SendMessageW(Control(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    }
    // The item of the flow's n-th block (0-based), its ancestors expanded.
    HTREEITEM Block(int n) {
        // Items come into being only when their parent is expanded, so each level is opened before
        // the next is looked up. The root is already open.
        HTREEITEM sequence = ChildNamed(Root(), u"fo:page-sequence");
        Expand(sequence);
        HTREEITEM flow = ChildNamed(sequence, u"fo:flow");
        Expand(flow);
        HTREEITEM block = Next(TVGN_CHILD, flow);
        // For n = 2 this steps twice and ends on the third block. An n past the last block gives
        // null.
        while (block != nullptr && n-- > 0)
            block = Next(TVGN_NEXT, block);
        return block;
    }
    // Text held by the document is written to the DOM first, so a change not yet synchronized
    // would show in the comparison too.
    std::string DomText() {
        doc->SyncTextToDom();
        return Narrow(NodeXml(doc->dom));
    }

    // Set by Show and not owned here: the object belongs to the tree window and is looked up from
    // its handle.
    XMLTREEVIEW* tree = nullptr;
    EDITSERVICES previous_;
};

// The three blocks differ in what decides their display: block 0 has text and two attributes,
// block 1 a third attribute, block 2 an element child. Tests address them by these positions
// through Block.
const char* kBlocks = "<fo:block a='1' b='2'>only text</fo:block>"
                      "<fo:block a='1' b='2' c='3'>text and attributes</fo:block>"
                      "<fo:block>with <fo:inline>an inline</fo:inline></fo:block>";

TEST_F(XmlTreeTest, TheRootShowsExpandedAndChildrenComeAndGoWithExpansion) {
    Show(kBlocks);
    EXPECT_EQ(Children(Root()),
              (std::vector<std::u16string>{u"fo:layout-master-set", u"fo:page-sequence"}));
    // The three records are the root and its two children. The number is kept to compare with the
    // count after collapsing.
    const size_t shown = tree->RecordCount();
    EXPECT_EQ(shown, 3u) << "nothing below the root's children exists yet";
    HTREEITEM block = Block(2);
    ASSERT_NE(block, nullptr);
    Expand(block);
    // The block also holds the text before the inline, yet only the element appears as a child
    // item.
    EXPECT_EQ(Children(block), (std::vector<std::u16string>{u"fo:inline"}));
    HTREEITEM sequence = ChildNamed(Root(), u"fo:page-sequence");
    // Flow, blocks and inline were all opened below this item by now, so one click has to remove
    // several levels of records.
    ClickButton(sequence);
    EXPECT_TRUE(Children(sequence).empty());
    EXPECT_EQ(tree->RecordCount(), shown) << "collapsing freed the records below";
    // A new element of the DOM is read at the next expansion.
    IXMLDOMNodePtr flow = Select(doc->dom, u"//fo:flow");
    IXMLDOMElementPtr added = doc->CreateElementNS(u"fo:block");
    IXMLDOMNodePtr appended;
    // Appended directly to the DOM while the branch is collapsed, so the tree can learn of the
    // element only by reading the children again.
    ASSERT_EQ(flow->appendChild(added, &appended), S_OK);
    Expand(sequence);
    HTREEITEM flowItem = ChildNamed(sequence, u"fo:flow");
    Expand(flowItem);
    // The three blocks of kBlocks and the one appended.
    EXPECT_EQ(Children(flowItem).size(), 4u);
}

TEST_F(XmlTreeTest, TheImageListHoldsTheFourIcons) {
    Show(kBlocks);
    auto images =
        reinterpret_cast<HIMAGELIST>(SendMessageW(Control(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), 4);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
}

// One row of the display rules. The name becomes the test's suffix, and children is the yes-or-no
// flag for the button, not a count.
struct DispCase {
    const char* name;
    int block; // the flow's block, -1 the root element
    int children;
    int image;
};

// Found by the test framework through the argument's type, so that failures show the case's name
// instead of its raw bytes.
void PrintTo(const DispCase& c, std::ostream* out) {
    *out << c.name;
}

class DisplayRules : public XmlTreeTest, public ::testing::WithParamInterface<DispCase> {};

TEST_P(DisplayRules, ChildrenFlagAndImage) {
    const DispCase& c = GetParam();
    Show(kBlocks);
    HTREEITEM item = c.block < 0 ? Root() : Block(c.block);
    TreeNodeRecord* record = tree->RecordOfItem(item);
    ASSERT_NE(record, nullptr);
    // The request is filled in as the control would fill it and handed straight to the tree. Its
    // lParam carries the id of the record, and the mask asks for the button flag and both images.
    NMTVDISPINFOW info{};
    info.hdr = {Control(), 0, TVN_GETDISPINFOW};
    info.item.mask = TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    info.item.hItem = item;
    info.item.lParam = LPARAM(record->id);
    tree->GetDispInfo(&info);
    EXPECT_EQ(info.item.cChildren, c.children);
    EXPECT_EQ(info.item.iImage, c.image);
    EXPECT_EQ(info.item.iSelectedImage, c.image);
}

// Images: 0 root, 1 element with element children, 2 any other element.
INSTANTIATE_TEST_SUITE_P(
    Nodes, DisplayRules,
    ::testing::Values(DispCase{"TextAndTwoAttributesHasNoButton", 0, 0, 2},
                      DispCase{"ThreeAttributesGiveAButton", 1, 1, 2},
                      DispCase{"AnElementChildGivesAButtonAndTheFolder", 2, 1, 1},
                      DispCase{"TheRootElementHasTheRootIcon", -1, 1, 0}),
    [](const ::testing::TestParamInfo<DispCase>& info) { return std::string(info.param.name); });

// Each input should fire one event, so the expected ids stand in the order of the actions: double
// click 104, Enter 110, right click 106.
TEST_F(XmlTreeTest, SelectionSelectsTheNodeAndTheMouseAndEnterFireEventsWithItsXPath) {
    Show(kBlocks);
    HTREEITEM block = Block(2);
    SelectItem(block);
    const std::u16string path = GetNodeXPath(tree->RecordOfItem(block)->node).Text();
    ASSERT_FALSE(SelectedPaths().empty());
    EXPECT_EQ(SelectedPaths().back(), path);
    EXPECT_EQ(XmlTreeSelectedXPath(doc), path);

    // Emptied after the selection, so that only events of the mouse and the Enter key are
    // examined.
    owner.Sink().Clear();
    // The click's position is 0,0 and not on the block, yet the path expected below is the
    // block's: the event is about the selected item.
    SendMessageW(Control(), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    SendMessageW(Control(), WM_KEYDOWN, VK_RETURN, 0);
    RECT r{};
    std::memcpy(&r, &block, sizeof block);
    ASSERT_TRUE(SendMessageW(Control(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    // The selection is moved away first, otherwise the block would still be selected and the right
    // click would prove nothing.
    SelectItem(Root());
    SendMessageW(Control(), WM_RBUTTONDOWN, MK_RBUTTON,
                 MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_EQ(Next(TVGN_CARET, nullptr), block) << "the right click selects the item hit";
    std::vector<DISPID> ids;
    for (const RecordingSink::Call& call : owner.Sink().Calls()) {
        // Events with id 1 are left out of the comparison; every other one must carry a type and
        // the node's XPath.
        if (call.id == 1) continue;
        ids.push_back(call.id);
        ASSERT_EQ(call.args.size(), 2u);
        EXPECT_EQ(UINT(_variant_t(call.args[0])), ActiveRectTypeOf(35)) << "a node with children";
        EXPECT_EQ(BstrText(_bstr_t(call.args[1])), path);
    }
    EXPECT_EQ(ids, (std::vector<DISPID>{104, 110, 106}));
}

TEST_F(XmlTreeTest, RenameAndDeleteAreRefusedWithABeepAndTheDocumentStaysAsItWas) {
    Show(kBlocks);
    HTREEITEM block = Block(0);
    SelectItem(block);
    const std::string before = DomText();
    // Together with the DOM text this shows that nothing was changed, not even by a change that
    // was taken back.
    const DWORD changes = doc->ChangeCount();
    view39::BeepCounter beeps;
    SendMessageW(Control(), WM_KEYDOWN, VK_F2, 0);
    HWND edit = reinterpret_cast<HWND>(SendMessageW(Control(), TVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr) << "F2 edits the label";
    // The label's edit window asks for all keys, so Enter and Escape reach it instead of being
    // used by a dialog around it.
    EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
    SetWindowTextW(edit, u"fo:renamed");
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    // The count runs on: ending the edit with Enter gives the first beep, Delete the second.
    EXPECT_EQ(beeps.count, 1);
    SendMessageW(Control(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(beeps.count, 2);
    // Whatever the keys may have left in the queue is carried out before the tree and the DOM are
    // compared.
    PumpWindows();
    EXPECT_EQ(tree->RecordOfItem(block) != nullptr, true) << "the item stays";
    EXPECT_EQ(NodeName(tree->RecordOfItem(block)->node), u"fo:block");
    EXPECT_EQ(DomText(), before);
    EXPECT_EQ(doc->ChangeCount(), changes);
}

TEST_F(XmlTreeTest, ADragShowsTheModulesCursorAndTheDropIsRefused) {
    Show(kBlocks);
    HTREEITEM first = Block(0), second = Block(2);
    // Returns the middle of the label packed as a mouse message's lParam, with the item handle
    // passed in the RECT as in ClickButton.
    auto centre = [this](HTREEITEM item) {
        RECT r{};
        std::memcpy(&r, &item, sizeof item);
        SendMessageW(Control(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    const std::string before = DomText();
    view39::BeepCounter beeps;
    SendMessageW(Control(), WM_LBUTTONDOWN, MK_LBUTTON, centre(first));
    const LPARAM from = centre(first);
    // The pointer moves by 4 and 3 pixels a step, up to 16 and 12 in all, because a press becomes
    // a drag only after the mouse has left a small distance around it.
    for (int step = 1; step <= 4; ++step)
        SendMessageW(Control(), WM_MOUSEMOVE, MK_LBUTTON,
                     MAKELPARAM(LOWORD(from) + 4 * step, HIWORD(from) + 3 * step));
    ASSERT_EQ(GetCapture(), Control()) << "the drag began";
    EXPECT_EQ(GetCursor(), LoadCursorW(CoreModule(), MAKEINTRESOURCEW(2009)));
    // The drop lands on another block, a real target, so the refusal is not due to missing an
    // item. Releasing the button also gives the capture back.
    SendMessageW(Control(), WM_MOUSEMOVE, MK_LBUTTON, centre(second));
    SendMessageW(Control(), WM_LBUTTONUP, 0, centre(second));
    EXPECT_NE(GetCapture(), Control());
    EXPECT_EQ(beeps.count, 1) << "the move is refused";
    EXPECT_EQ(DomText(), before);
}

TEST_F(XmlTreeTest, AChangedElementIsBroughtUpToDateAtTheNextViewUpdate) {
    Show(kBlocks);
    HTREEITEM block = Block(2);
    Expand(block);
    ASSERT_EQ(Children(block).size(), 1u);
    IXMLDOMNodePtr inline_ = Select(doc->dom, u"//fo:inline");
    {
        // The scope closes the undo group before the tree hears of the change.
        UndoGroupScope group(doc, "DeleteUs", true);
        ASSERT_TRUE(doc->DeleteNode(inline_));
    }
    // The element marked is the parent whose children changed, as the inline itself is gone from
    // the DOM. Marking only notes the element, and its items are read again in UpdateView.
    XmlTreeMarkChanged(Control(), tree->RecordOfItem(block)->node);
    EXPECT_EQ(Children(block).size(), 1u) << "not before the update";
    doc->UpdateView(View(), false, true);
    EXPECT_TRUE(Children(block).empty());
}

TEST_F(XmlTreeTest, TheCurrentModesNodeIsSelectedAtTheUpdate) {
    Show(kBlocks);
    HTREEITEM block = Block(1);
    // Static because the callback captures nothing. It is set to null at the end so that the node
    // is not held beyond the test.
    static IXMLDOMNodePtr current;
    current = tree->RecordOfItem(block)->node;
    SetTreeCurrentNodeSource([](DOC*) { return current; });
    doc->UpdateView(View(), false, true);
    EXPECT_EQ(Next(TVGN_CARET, nullptr), block);
    current = nullptr;
}

TEST_F(XmlTreeTest, TheWorkingAttributeIsNeverSavedAndForgedValuesNameNothing) {
    Show(kBlocks);
    HTREEITEM block = Block(0);
    TreeNodeRecord* record = tree->RecordOfItem(block);
    ASSERT_NE(record, nullptr);
    // The tree puts its working attribute on the element of a record it shows, here the first
    // block.
    EXPECT_FALSE(AttributeText(record->node, u"vti").empty());
    // A host writes the ids of live records, and others, onto other elements.
    IXMLDOMElementPtr other = Select(doc->dom, u"//fo:layout-master-set/*");
    const std::u16string live = AttributeText(record->node, u"vti");
    // The first value belongs to a live record, but one of a different node, so the lookup must
    // compare the node too. 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, and the
    // last value has twenty digits and exceeds 64 bits.
    for (const std::u16string& forged :
         {live, std::u16string(u"0"), std::u16string(u"-1"), std::u16string(u"4294967297"),
          std::u16string(u"abc"), std::u16string(u"99999999999999999999")}) {
        ASSERT_TRUE(doc->SetAttribute(other, u"vti", _variant_t(forged.c_str())));
        EXPECT_EQ(tree->RecordOfNode(other), nullptr);
        XmlTreeMarkChanged(Control(), other);
    }
    doc->UpdateView(View(), false, true);
    // The marks made through the forged values have not disturbed the record whose id was copied.
    EXPECT_NE(tree->RecordOfItem(block), nullptr);

    // The process id in the name keeps test runs at the same time from writing the same file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("xmltree-" + std::to_string(getpid()) + ".fo");
    doc->filePath = _variant_t(path.u16string().c_str());
    ASSERT_EQ(doc->SaveDocument(false, false), S_OK);
    std::ifstream in(path);
    std::stringstream saved;
    saved << in.rdbuf();
    std::filesystem::remove(path);
    // Checked first, since the absence of the attribute would mean nothing in an empty file.
    EXPECT_NE(saved.str().find("fo:block"), std::string::npos);
    EXPECT_EQ(saved.str().find("vti"), std::string::npos);
}

TEST_F(XmlTreeTest, AFormArrivingWithWorkingAttributesShowsItsOwnRecords) {
    // The values in the form may equal ids the tree hands out itself, so what arrived in the file
    // must not decide which record a node gets.
    Show("<fo:block vti='1'>one</fo:block><fo:block vti='2'>two</fo:block>");
    HTREEITEM first = Block(0);
    TreeNodeRecord* record = tree->RecordOfItem(first);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(tree->RecordOfNode(record->node), record);
    // Goes up to the flow and over all its blocks: from item to record to node and back must end
    // at the same record.
    for (HTREEITEM c = Next(TVGN_CHILD, Next(TVGN_PARENT, first)); c; c = Next(TVGN_NEXT, c))
        EXPECT_EQ(tree->RecordOfNode(tree->RecordOfItem(c)->node), tree->RecordOfItem(c));
}

TEST_F(XmlTreeTest, AnElementWithFiftyThousandChildrenExpandsAndCollapses) {
    std::string flow = "<fo:block>";
    for (int i = 0; i < 50000; ++i)
        flow += "<fo:inline/>";
    Show(flow + "</fo:block>");
    // The clock starts after Show, so building and loading the form is not counted, while
    // expanding, walking the children and collapsing are. The limit is wide and catches only work
    // that grows far faster than the number of children.
    const auto start = std::chrono::steady_clock::now();
    HTREEITEM block = Block(0);
    Expand(block);
    EXPECT_EQ(Children(block).size(), 50000u);
    ClickButton(block);
    EXPECT_TRUE(Children(block).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(XmlTreeTest, ClosingTheTreeTakesItsWorkingAttributesAlong) {
    Show(kBlocks);
    // Called only for the branches it opens on the way, which put working attributes on elements
    // deeper in the form.
    Block(1);
    ASSERT_FALSE(SelectAll(doc->dom, u"//*[@vti]").empty());
    DestroyWindow(doc->treeWindow);
    // The window was destroyed directly, so the document's handle is cleared by hand before
    // TearDown works with the document.
    doc->treeWindow = nullptr;
    EXPECT_TRUE(SelectAll(doc->dom, u"//*[@vti]").empty());
}

} // namespace
