// Dragging selections out of a form through the scripted drag loop: a move deletes the
// source in one undo step, a copy and a cancelled or failed drag leave the form as it was
// (no fm:ddsource wrapper and no drag mark survives any of them), and the drop source's and
// the clipboard checks' answers.
#include "core/document/tests/canonicalxml.h"
#include "core/interaction/datasource.h"
#include "core/interaction/dragdrop.h"
#include "core/interaction/droptarget.h"
#include "core/interaction/tests/elementfixture.h"
#include "core/view/commands.h"
#include "platform/com/oledata.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace elementtests;

// The text "Alpha" of block a selected.
void SelectAlpha(DOC* doc) {
    PositionRecord from;
    from.Name(SelectSingle(doc->dom, u"//*[@id='a']"));
    from.kind = PositionRecord::kInside;
    PositionRecord to = from;
    // "Alpha" is the first five characters of "Alpha words", so count 5 is the place before the
    // space; the move test later expects " words", with that space, to remain.
    to.count = 5;
    ASSERT_TRUE(MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&from), 0, false));
    // The order matters: the first call puts the caret at the start with its last argument false,
    // and this one passes true to extend from there to the end of "Alpha".
    ASSERT_TRUE(MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&to), 0, true));
    // A failing ASSERT returns from this helper only, not from the test that called it, so a test
    // goes on after a failed selection and reports further failures of its own.
    ASSERT_TRUE(doc->HasTextSelection());
}

// What the scripted drag loop does with the drag it is given.
struct DragEnd {
    // Becomes the last part of the generated test name, so it must be unique among the rows and
    // hold only letters, digits and underscores.
    const char* name;
    HRESULT result;  // DRAGDROP_S_DROP or DRAGDROP_S_CANCEL (or a failure)
    DWORD effect;    // what the target took
    bool sourceGoes; // the dragged content leaves the form
};

// Runs each test once for every DragEnd row. The hook stands in for the platform's drag loop and
// calls Finish at once without a Step, so no target takes part and what changes in the form is the
// work of the source side alone.
class SelectionDrag : public ElementSelectionTest, public ::testing::WithParamInterface<DragEnd> {
protected:
    void SetUp() override {
        ElementSelectionTest::SetUp();
        // The real drag of the core, not the counting one of the fixture.
        TEXTMODEHOOKS hooks;
        // The base SetUp has already saved the earlier hooks and set its counting one, so this
        // must follow it. The base TearDown puts the saved hooks back, which is why nothing here
        // undoes this call.
        hooks.startTextDrag = RunSelectionDrag;
        SetTextModeHooks(hooks);
        // Copied so that the lambda holds its own row and needs nothing from the parameter when
        // the drag runs.
        const DragEnd end = GetParam();
        previous_ = SetPlatformDragHook([this, end](PlatformDragSession& session) {
            DOC* source = doc;
            // Recorded during the drag, when the form must count as the source; ExpectNoMarks
            // later requires the same question to answer no.
            sawDragSource_ = IsDragSource(source);
            int kind = 0;
            // The kind is looked at only if there is data at all. Kind 3 is also the answer the
            // ClipboardData test expects for a Unicode text block.
            offeredText_ = ClipboardHasData(session.Data(), &kind, nullptr) && kind == 3;
            session.Finish(end.result, end.effect);
        });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it is taken out before the fixture is torn
        // down.
        SetPlatformDragHook(previous_);
        ElementSelectionTest::TearDown();
    }
    void ExpectNoMarks() {
        // Both queries search the whole document, so a mark left on an element outside the dragged
        // ones is found as well. The second compares the local name and so needs no namespace
        // prefix.
        EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@smaz]"));
        EXPECT_FALSE(SelectSingle(doc->dom, u"//*[local-name()='ddsource']"));
        EXPECT_FALSE(IsDragSource(doc));
    }

    bool sawDragSource_ = false;
    bool offeredText_ = false;

private:
    PlatformDragHook previous_;
};

TEST_P(SelectionDrag, ElementsLeaveOnlyWithAMove) {
    Open();
    // Blocks b and e are not neighbours, c stands between them, so a move has to delete in two
    // places and a single undo has to bring both back.
    SELELEMENTS* mode = Select(u"//*[@id='b'] | //*[@id='e']");
    ASSERT_NE(mode, nullptr);
    // The scripted drag runs to its end inside this call, so the two flags and the form can be
    // checked right after it.
    StartTextDrag(mode);
    EXPECT_TRUE(sawDragSource_);
    EXPECT_TRUE(offeredText_);
    ExpectNoMarks();
    if (GetParam().sourceGoes) {
        EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@id='b']"));
        EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@id='e']"));
        ExpectOneUndoBack();
    } else {
        EXPECT_EQ(Canonical(), canonicalBefore_);
    }
}

TEST_P(SelectionDrag, TextLeavesOnlyWithAMoveAndKeepsNoWrapper) {
    Open();
    SelectAlpha(doc);
    ASSERT_TRUE(IsTextModeObject(doc->CurrentMode()));
    StartTextDrag(doc->CurrentMode());
    ExpectNoMarks();
    // Brings the DOM up to date with the edited text before it is read; the undo check below then
    // also shows that this call adds no undo step of its own.
    doc->SyncTextToDom();
    const std::u16string text = NodeText(SelectSingle(doc->dom, u"//*[@id='a']"));
    if (GetParam().sourceGoes) {
        // "Alpha words" without its first five characters: the space stays behind.
        EXPECT_EQ(text, u" words");
        ExpectOneUndoBack();
    } else {
        EXPECT_EQ(text, u"Alpha words");
        EXPECT_EQ(Canonical(), canonicalBefore_);
    }
}

// Four rows and two tests give eight runs, named like
// Ends/SelectionDrag.ElementsLeaveOnlyWithAMove/Move. Only a drop that ends as a move may take the
// source away; a copy also ends with DRAGDROP_S_DROP, so the result code alone does not decide it.
INSTANTIATE_TEST_SUITE_P(Ends, SelectionDrag,
                         ::testing::Values(DragEnd{"Move", DRAGDROP_S_DROP, DROPEFFECT_MOVE, true},
                                           DragEnd{"Copy", DRAGDROP_S_DROP, DROPEFFECT_COPY, false},
                                           DragEnd{"Cancelled", DRAGDROP_S_CANCEL, DROPEFFECT_NONE,
                                                   false},
                                           DragEnd{"Failed", E_FAIL, DROPEFFECT_NONE, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- drops into a view

class DropIntoView : public ElementSelectionTest {
protected:
    // OLE is started before the base SetUp and stopped after the base TearDown, so a view made in
    // between lives wholly inside it. Keep the two orders mirrored.
    void SetUp() override {
        // Views register as drop targets in a thread where OLE runs.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ElementSelectionTest::SetUp();
        TEXTMODEHOOKS hooks;
        hooks.startTextDrag = RunSelectionDrag;
        SetTextModeHooks(hooks);
    }
    void TearDown() override {
        // Filled by DragTo. A test that sets its own hook leaves this default-constructed, and
        // handing it back takes that hook out.
        SetPlatformDragHook(previous_);
        ElementSelectionTest::TearDown();
        OleUninitialize();
    }
    // The drag goes to the start of an element's text and drops there (Control held: a
    // copy; escape: cancelled before the drop).
    void DragTo(const WCHAR* xpath, int32_t offset, DWORD keys, bool escape = false) {
        CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
        ASSERT_NE(element, nullptr);
        // The point is worked out before the drag, from the layout as it is now. CaretClientPoint
        // answers in client pixels while the session takes screen points, hence the conversion.
        POINT to = CaretClientPoint(doc, element->FirstTextInElement(), offset);
        ClientToScreen(ViewHwnd(), &to);
        // Captured by value because the lambda runs after this method has returned.
        previous_ = SetPlatformDragHook([to, keys, escape](PlatformDragSession& session) {
            session.Step(to, MK_LBUTTON | keys, false);
            session.Step(to, MK_LBUTTON | keys, false);
            // The left button is missing from the keys here, which reads as its release and so as
            // the drop. Control stays in the keys, so a copy is still a copy at that moment.
            session.Step(to, keys, escape);
        });
    }
    // Joins the text of the flow's direct children, each followed by a bar. The untouched form
    // gives "Alpha words|Bravo inner text|Delta|Echo|Cell|": block d counts within c, and the
    // table shows as its cell's text.
    std::string Texts() {
        doc->SyncTextToDom();
        std::string texts;
        for (const IXMLDOMNodePtr& block : SelectAll(doc->dom, u"//fo:flow/*"))
            texts += Narrow(NodeText(block)) + "|";
        return texts;
    }

private:
    PlatformDragHook previous_;
};

TEST_F(DropIntoView, ElementsMoveWithinTheFormInOneStep) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='a']");
    // No Control key, so the drop is a move.
    DragTo(u"//*[@id='e']", 0, 0);
    StartTextDrag(mode);
    EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@smaz]"));
    // One block a, now just before Echo (at the drop place), not first any more.
    EXPECT_EQ(SelectAll(doc->dom, u"//fo:block[@id='a']").size(), 1u) << Texts();
    EXPECT_EQ(Texts(), "Bravo inner text|Delta|Alpha words|Echo|Cell|");
    ExpectOneUndoBack();
}

TEST_F(DropIntoView, TheDropCaretShowsWhereADropWouldLandAndLeavesNoTrace) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='a']");
    // Client points on the caret at a place in Echo and in the dragged Alpha.
    const auto caretAt = [this](const WCHAR* xpath, int32_t offset) {
        CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
        return element != nullptr ? CaretClientPoint(doc, element->FirstTextInElement(), offset)
                                  : POINT{-1, -1};
    };
    const POINT echo = caretAt(u"//*[@id='e']", 2), alpha = caretAt(u"//*[@id='a']", 2);
    int width = 0, height = 0;
    DWORD* raw = nullptr;
    ASSERT_TRUE(GetWindowImagePixels(ViewHwnd(), &width, &height, &raw));
    // Both points are used as indexes into the pixel arrays, so they must lie inside the image
    // before any pixel is read.
    for (POINT p : {echo, alpha})
        ASSERT_TRUE(p.x >= 0 && p.x < width && p.y >= 0 && p.y < height);
    // Pixels are stored row by row: with a width of 100, the point (3, 2) is at 2 * 100 + 3 = 203.
    const auto index = [width](POINT p) { return size_t(p.y) * size_t(width) + size_t(p.x); };
    // Takes the point by value, so echo and alpha stay in client pixels for the index.
    const auto screen = [this](POINT p) {
        ClientToScreen(ViewHwnd(), &p);
        return p;
    };
    std::vector<DWORD> plain, overEcho, overAlpha;
    // Capturing by reference works because StartTextDrag below runs the hook while these locals
    // still exist.
    SetPlatformDragHook([&](PlatformDragSession& session) {
        // Taken before the first step, so it shows the view without a drop caret and serves as the
        // measure for the later images.
        plain = WindowPixels(ViewHwnd());
        session.Step(screen(echo), MK_LBUTTON, false);
        session.Step(screen(echo), MK_LBUTTON, false);
        overEcho = WindowPixels(ViewHwnd());
        // Over the dragged element itself a drop is refused: no caret there.
        session.Step(screen(alpha), MK_LBUTTON, false);
        overAlpha = WindowPixels(ViewHwnd());
        // Escape with the button still held ends the drag without a drop, so the form must come
        // out unchanged.
        session.Step(screen(alpha), MK_LBUTTON, true);
    });
    StartTextDrag(mode);
    // Fails here if the hook never ran, before the empty arrays are indexed.
    ASSERT_FALSE(plain.empty());
    // The caret is drawn by inverting the 24 colour bits, so white 0xFFFFFF turns to 0x000000.
    // Inverting again restores the pixel, which is what the erased checks rely on.
    EXPECT_EQ(overEcho[index(echo)], plain[index(echo)] ^ 0xFFFFFFu) << "the caret in Echo";
    EXPECT_EQ(overEcho[index(alpha)], plain[index(alpha)]);
    EXPECT_EQ(overAlpha[index(echo)], plain[index(echo)]) << "erased when the place changed";
    EXPECT_EQ(overAlpha[index(alpha)], plain[index(alpha)]) << "none on the dragged element";
    EXPECT_EQ(WindowPixels(ViewHwnd())[index(echo)], plain[index(echo)]) << "erased at the end";
    EXPECT_EQ(Canonical(), canonicalBefore_);
}

TEST_F(DropIntoView, ADropAtABlocksVeryStartLandsBeforeItsFirstCharacter) {
    Open();
    SelectAlpha(doc);
    // Offset 0 of e borders on the end of d, so the test checks both blocks: the text must join
    // "Echo" and leave "Delta" alone.
    DragTo(u"//*[@id='e']", 0, MK_CONTROL);
    StartTextDrag(doc->CurrentMode());
    doc->SyncTextToDom();
    EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//*[@id='e']")), u"AlphaEcho") << Texts();
    EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//*[@id='d']")), u"Delta") << Texts();
}

TEST_F(DropIntoView, TextCopiedWithControlLeavesNoWrapper) {
    Open();
    SelectAlpha(doc);
    // Offset 2 is inside the word, between "Ec" and "ho".
    DragTo(u"//*[@id='e']", 2, MK_CONTROL);
    StartTextDrag(doc->CurrentMode());
    EXPECT_FALSE(SelectSingle(doc->dom, u"//*[local-name()='ddsource']"));
    doc->SyncTextToDom();
    EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//*[@id='a']")), u"Alpha words");
    // The copy went in beside "Echo"; the source stayed.
    const std::string flow = Narrow(NodeText(SelectSingle(doc->dom, u"//fo:flow")));
    // The search starts at "Delta", so the source's own "Alpha", which stands earlier in the flow,
    // cannot satisfy it. If "Delta" is missing, the start is npos and the check fails too.
    EXPECT_NE(flow.find("Alpha", flow.find("Delta")), std::string::npos) << flow;
    ExpectOneUndoBack();
}

TEST_F(DropIntoView, ADropOnTheDraggedElementsIsRefused) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='c']");
    // Block d is a child of the dragged c, so this drop would put c inside itself.
    DragTo(u"//*[@id='d']", 1, 0);
    StartTextDrag(mode);
    EXPECT_EQ(Canonical(), canonicalBefore_);
    EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@smaz]"));
}

TEST_F(DropIntoView, EscapeEndsTheDragWithNothingChanged) {
    Open();
    SELELEMENTS* mode = Select(u"//*[@id='a']");
    // The same drag as in the move test apart from the escape, so an unchanged form is due to the
    // escape.
    DragTo(u"//*[@id='e']", 0, 0, true);
    StartTextDrag(mode);
    EXPECT_EQ(Canonical(), canonicalBefore_);
    // The mode that served the drag must be gone from the top of the mode stack.
    EXPECT_TRUE(dynamic_cast<DRAGSELOBJ*>(doc->CurrentMode()) == nullptr);
}

// A data object that offers the given blocks, each under its format.
class OfferedData final : public IDataObject {
public:
    // Copies the bytes, so the caller's buffer may go afterwards. A size of 0 still offers the
    // format, with an empty block. If a format is offered twice, Find returns the first.
    void Offer(CLIPFORMAT format, const void* bytes, size_t size) {
        blocks_.emplace_back(format, std::string(static_cast<const char*>(bytes), size));
    }
    // On an unknown interface the out pointer is set to null, as COM requires, and no reference is
    // added.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        *object = riid == IUnknown::iid || riid == IDataObject::iid ? this : nullptr;
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Only counts and never deletes, because the tests keep these objects on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        const std::string* bytes = Find(format);
        if (bytes == nullptr) return DV_E_FORMATETC;
        // Each call makes a new block, which passes to the caller; the cleared medium has no
        // pUnkForRelease, so ReleaseStgMedium frees the block itself.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes->size());
        if (block == nullptr) return E_OUTOFMEMORY;
        // With no bytes there is nothing to copy, and locking a moveable block of size zero need
        // not give a pointer.
        if (!bytes->empty()) {
            std::memcpy(GlobalLock(block), bytes->data(), bytes->size());
            GlobalUnlock(block);
        }
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override {
        return DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // S_FALSE is a success code, so a caller has to compare with S_OK; SUCCEEDED would accept
        // a missing format.
        return Find(format) != nullptr ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // There is no list of formats to walk through, so a target has to ask for each format it can
    // use.
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

    // The 1 stands for the test's own hold on the object. If it reads 1 again after a drop, every
    // reference the target took has been given back.
    ULONG references = 1;

private:
    const std::string* Find(const FORMATETC* format) const {
        // tymed is a bit mask, so a request that allows other media besides a global block still
        // matches.
        if (format == nullptr || (format->tymed & TYMED_HGLOBAL) == 0) return nullptr;
        for (const auto& [offered, bytes] : blocks_)
            if (offered == format->cfFormat) return &bytes;
        return nullptr;
    }
    std::vector<std::pair<CLIPFORMAT, std::string>> blocks_;
};

void OfferUnicode(OfferedData& data, CLIPFORMAT format, const std::u16string& text) {
    // The size is in bytes and includes the closing zero: "Hi " has three characters, so (3 + 1) *
    // 2 = 8 bytes.
    data.Offer(format, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

// The standard clipboard format of a list of files.
constexpr CLIPFORMAT kFileList = 15;

TEST_F(ElementSelectionTest, AFileListIsRefusedWithTheNoDropEffect) {
    Open();
    OfferedData files;
    files.Offer(kFileList, "", 0);
    auto* target = new CDropTarget(doc, View());
    target->AddRef();
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // Refusing is not an error at this stage: the call returns S_OK and the refusal shows in the
    // effect alone. Only Drop answers E_FAIL.
    EXPECT_EQ(target->DragEnter(&files, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    // The effect goes in and out, so it is set to a copy again before each call to prove that the
    // target itself writes the refusal.
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->DragOver(MK_LBUTTON, POINTL{12, 12}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->Drop(&files, 0, POINTL{12, 12}, &effect), E_FAIL);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(files.references, 1u) << "the target holds nothing after the drop";
    EXPECT_EQ(Canonical(), canonicalBefore_);
    target->Release();
}

// Data objects dropped on the start of Echo through the view's drop target.
TEST_F(ElementSelectionTest, DroppedDataOfEveryShapeIsTakenOrRefusedWhole) {
    struct Case {
        const char* name;
        std::function<void(OfferedData&)> offer;
        // Whether Drop returns S_OK and leaves the copy effect; otherwise the effect must become
        // none.
        bool taken;
        std::u16string echo; // Echo's text after the drop
    };
    // Not well-formed, as the block is still open when clpb closes. Offered under both formats, it
    // is expected to arrive as plain text, tags included, in front of "Echo".
    const std::u16string damaged = u"<clpb><fo:block xmlns:fo='x'>open</clpb>";
    // The rows run in turn on one open form, so each has to leave it as it was. The size given for
    // the ANSI text, 4, is its three characters and the closing zero.
    const Case cases[] = {
        {"nothing offered", [](OfferedData&) {}, false, u"Echo"},
        {"Unicode text only", [](OfferedData& d) { OfferUnicode(d, CF_UNICODETEXT, u"Hi "); }, true,
         u"Hi Echo"},
        {"ANSI text only", [](OfferedData& d) { d.Offer(CF_TEXT, "Lo ", 4); }, true, u"Lo Echo"},
        // Nothing is pasted, and nothing is lost by the source of a move either.
        {"an empty text block", [](OfferedData& d) { d.Offer(CF_UNICODETEXT, "", 0); }, true,
         u"Echo"},
        {"a private format whose fragment does not parse",
         [&](OfferedData& d) {
             OfferUnicode(d, VrnXmlClipboardFormat(), damaged);
             OfferUnicode(d, CF_UNICODETEXT, damaged);
         },
         true, damaged + u"Echo"},
        {"text too large to paste",
         [](OfferedData& d) {
             // 17 * 1024 * 1024 is 17,825,792 characters, about 34 MB in two-byte units. It is
             // built only when this row's offer runs.
             const std::u16string huge(17u * 1024 * 1024, u'x');
             OfferUnicode(d, CF_UNICODETEXT, huge);
         },
         false, u"Echo"},
    };
    Open();
    for (const Case& c : cases) {
        OfferedData data;
        c.offer(data);
        // Looked up anew for each row, because the row before may have changed the text and undone
        // it.
        CHELEMENT* echo = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//*[@id='e']"));
        ASSERT_NE(echo, nullptr) << c.name;
        POINT at = CaretClientPoint(doc, echo->FirstTextInElement(), 0);
        ClientToScreen(ViewHwnd(), &at);
        auto* target = new CDropTarget(doc, View());
        target->AddRef();
        DWORD effect = DROPEFFECT_COPY;
        target->DragEnter(&data, MK_LBUTTON, POINTL{at.x, at.y}, &effect);
        effect = DROPEFFECT_COPY;
        target->DragOver(MK_LBUTTON, POINTL{at.x, at.y}, &effect);
        effect = DROPEFFECT_COPY;
        const HRESULT dropped = target->Drop(&data, 0, POINTL{at.x, at.y}, &effect);
        target->Release();
        EXPECT_EQ(dropped == S_OK, c.taken) << c.name;
        EXPECT_EQ(effect, DWORD(c.taken ? DROPEFFECT_COPY : DROPEFFECT_NONE)) << c.name;
        EXPECT_EQ(data.references, 1u) << c.name << ": the target holds nothing after the drop";
        doc->SyncTextToDom();
        EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//*[@id='e']")), c.echo) << c.name;
        // The empty text block is taken but changes nothing, so there may be no step to undo even
        // after a drop that succeeded.
        if (c.taken && doc->CanUndo()) {
            ASSERT_TRUE(doc->Undo()) << c.name;
        }
        // If anything can still be undone here, the drop took more than one step or a refused drop
        // left one behind.
        EXPECT_FALSE(doc->CanUndo()) << c.name << ": one step at most";
        EXPECT_EQ(Canonical(), canonicalBefore_) << c.name;
        EXPECT_EQ(dynamic_cast<DRAGSELOBJ*>(doc->CurrentMode()), nullptr) << c.name;
    }
}

// A drag mode that records the scroll amounts of each step.
class RecordingDrag : public DRAGSELOBJ {
public:
    using DRAGSELOBJ::DRAGSELOBJ;
    // Keeps just the latest amounts, so a test reads dx and dy right after the call it is
    // interested in.
    bool DragStep(int, int, int, int horizontal, int vertical) override {
        dx = horizontal;
        dy = vertical;
        return true;
    }
    int dx = 0, dy = 0;
};

TEST_F(ElementSelectionTest, AutoScrollWaitsNearTheEdgesAndRunsFasterVertically) {
    Open();
    RECT client{};
    GetClientRect(ViewHwnd(), &client);
    POINT corner{client.right - 9, client.bottom - 9}; // nine pixels into both margins
    ClientToScreen(ViewHwnd(), &corner);
    // The mode is not deleted here: it goes on the mode stack and is finished by EndMode at the
    // end. The fixture's TearDown compares the number of live modes, so leaving out EndMode would
    // be noticed.
    auto* drag = new RecordingDrag(doc, corner);
    PushMode(doc, drag);
    EXPECT_TRUE(DragAutoScroll(drag, corner));
    EXPECT_EQ(drag->flags & DRAGSELOBJ::kAutoScrolling, 0u) << "not at once";
    // Stops the test before the division below could divide by zero.
    ASSERT_NE(drag->dx, 0);
    // The vertical amount should be about twice the horizontal one: 8 against 4 gives 2.0, and
    // results from 1.75 to 2.25 pass.
    EXPECT_NEAR(double(std::abs(drag->dy)) / std::abs(drag->dx), 2.0, 0.25);
    // Well over the 10 ms wait, so a coarse timer does not spoil the next check.
    Sleep(30);
    DragAutoScroll(drag, corner);
    EXPECT_NE(drag->flags & DRAGSELOBJ::kAutoScrolling, 0u) << "after more than 10 ms";
    POINT middle{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    ClientToScreen(ViewHwnd(), &middle);
    // Away from the margins the step gets zero amounts and the scrolling flag is cleared again.
    DragAutoScroll(drag, middle);
    EXPECT_EQ(drag->dx, 0);
    EXPECT_EQ(drag->dy, 0);
    EXPECT_EQ(drag->flags & DRAGSELOBJ::kAutoScrolling, 0u);
    drag->EndMode();
}

TEST(DropSource, EscapeCancelsAndTheButtonGoingUpDrops) {
    auto* source = new CDropSource;
    // Escape wins even though the button is still down.
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_MOVE), DRAGDROP_S_USEDEFAULTCURSORS);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(source->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    // QueryInterface added one reference and the Release above gave it back, so this drops the
    // last one and the source must not be used afterwards.
    EXPECT_EQ(source->Release(), 0u);
}

TEST(DropEffects, ControlCopiesAndMovesNeedPermission) {
    EXPECT_EQ(DropEffectFor(MK_LBUTTON, DROPEFFECT_COPY | DROPEFFECT_MOVE), DWORD(DROPEFFECT_MOVE));
    EXPECT_EQ(DropEffectFor(MK_LBUTTON | MK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_MOVE),
              DWORD(DROPEFFECT_COPY));
    // Without Control a move is preferred, but here the source permits only a copy, so a copy is
    // the answer.
    EXPECT_EQ(DropEffectFor(MK_LBUTTON, DROPEFFECT_COPY), DWORD(DROPEFFECT_COPY));
}

TEST(ClipboardData, TextKindsAndNoData) {
    // The payload has 14 characters, 15 with the closing zero, which makes 30 bytes and fits in
    // 32.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 32);
    auto* text = static_cast<WCHAR*>(GlobalLock(block));
    const std::u16string payload = u"<clpb>x</clpb>";
    std::copy(payload.begin(), payload.end(), text);
    text[payload.size()] = 0;
    GlobalUnlock(block);
    auto* data = new CDataSource(block);
    data->AddRef();
    int kind = 0;
    FORMATETC format{};
    EXPECT_TRUE(ClipboardHasData(data, &kind, &format));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(format.cfFormat, CLIPFORMAT(CF_UNICODETEXT));
    data->Release();
    // A null data object counts as no data. The kind, still 3 from the check above, must be set
    // back to 0, and the format pointer may be null.
    EXPECT_FALSE(ClipboardHasData(nullptr, &kind, nullptr));
    EXPECT_EQ(kind, 0);
}

} // namespace
