// The frame on the sample forms: its children, their ids and places over sizes and view
// options, the view's pixels against the painter's band, the frame's commands (the
// posted first line, links, the corner button, unknown ids), closing, and the view flags
// and option changes.
#include "core/document/tests/xmlfixture.h"
#include "core/foundation/strtable.h"
#include "core/layout/boxes.h"
#include "core/layout/caret.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/view/openlink.h"
#include "core/view/tests/win39fixture.h"

#include <QDir>

namespace {

using namespace win39;

// Puts documents into real frame windows and checks them from outside: child rectangles, pixels,
// the messages that reach the host and the events the owner gets. SampleFrames runs its tests on
// each form SampleForms finds in the sample directory, while Frames uses small generated forms,
// often in a recording host that logs what the frame passes on. InstallMode and Hooks record the
// calls the selection mode receives. In an open frame an option is Put on the owner's document and
// then applied with ApplyOptionChange, and posted messages need PumpWindows before their effect
// can be checked. The last two tests need no frame.
std::vector<std::string> SampleForms() {
    std::vector<std::string> names;
    for (const QString& name : QDir(SAMPLE_FORMS_DIR).entryList({"*.fo"}, QDir::Files, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

// Lists the direct children in z-order; windows nested deeper are not included.
std::vector<HWND> Children(HWND frame) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(frame, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

class SampleFrames : public FrameTest, public ::testing::WithParamInterface<std::string> {};

struct Geometry {
    int width, height;
    bool noBars;
};

TEST_P(SampleFrames, ChildrenIdsAndPlacesFollowTheSizeAndTheScrollBarOption) {
    ASSERT_TRUE(LoadSample(GetParam()));
    ASSERT_NE(doc->FirstPage(), nullptr);
    // The bars' thickness is asked of the system, so the expected places hold under any display
    // setting.
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
    HWND frame = FrameInWidget(640, 480);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(GetParent(frame), host);
    const std::vector<HWND> children = Children(frame);
    ASSERT_EQ(children.size(), 4u);
    ViewWindow* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ClassOf(view->hwnd), u"VRNXMLVIEWCLASS");
    EXPECT_EQ(GetDlgCtrlID(view->hwnd), kViewControlId);
    EXPECT_EQ(ClassOf(view->corner), u"BUTTON");
    EXPECT_EQ(GetDlgCtrlID(view->corner), IDC_CORNER_BUTTON);
    EXPECT_EQ(ClassOf(view->vBar), u"SCROLLBAR");
    EXPECT_EQ(ClassOf(view->hBar), u"SCROLLBAR");
    for (HWND child : {view->corner, view->vBar, view->hBar})
        EXPECT_EQ(GetWindowLongPtrW(child, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(view));

    // All sizes are applied to the same frame in turn, so each layout also has to undo the one
    // before. At 640x480 the view ends at 640 minus the bar's width; at 800x600 without bars bw
    // and bh are 0 and the view fills the frame.
    for (const Geometry& g :
         {Geometry{640, 480, false}, Geometry{300, 200, false}, Geometry{1100, 900, false},
          Geometry{800, 600, true}, Geometry{120, 90, true}}) {
        SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height) +
                     (g.noBars ? " without bars" : ""));
        // A non-zero option 16 takes the scroll bars and the corner away.
        owner.document.Put(16, g.noBars ? 1 : 0);
        doc->ApplyOptionChange(16);
        ASSERT_TRUE(doc->ResizeFrameWindow(0, g.width, g.height));
        PumpWindows();
        const int bw = g.noBars ? 0 : bar, bh = g.noBars ? 0 : barHeight;
        const RECT viewRect = ChildRect(view->hwnd);
        EXPECT_EQ(viewRect.left, 0);
        EXPECT_EQ(viewRect.top, 0);
        EXPECT_EQ(viewRect.right, g.width - bw);
        EXPECT_EQ(viewRect.bottom, g.height - bh);
        const RECT vBar = ChildRect(view->vBar);
        EXPECT_EQ(vBar.left, g.width - bw);
        EXPECT_EQ(vBar.right - vBar.left, bw);
        EXPECT_EQ(vBar.bottom, g.height - bh);
        const RECT hBar = ChildRect(view->hBar);
        EXPECT_EQ(hBar.top, g.height - bh);
        EXPECT_EQ(hBar.right, g.width - bw);
        const RECT corner = ChildRect(view->corner);
        EXPECT_EQ(corner.left, g.width - bw);
        EXPECT_EQ(corner.top, g.height - bh);
        EXPECT_EQ(corner.right - corner.left, bw);
    }
}

TEST_P(SampleFrames, TheViewsPixelsAreThoseOfThePaintersBand) {
    ASSERT_TRUE(LoadSample(GetParam()));
    FrameInWidget(700, 560);
    ViewWindow* view = View();
    ASSERT_NE(view, nullptr);
    InvalidateRect(view->hwnd, nullptr, TRUE);
    // Paints at once instead of waiting for the message loop, so the pixels can be read on the
    // next line.
    UpdateWindow(view->hwnd);
    const std::vector<DWORD> painted = WindowPixels(view->hwnd);
    ASSERT_FALSE(painted.empty());
    // The paper shows.
    EXPECT_NE(std::count(painted.begin(), painted.end(), DWORD(0xFFFFFF)), 0);
    // Cleared, then the band painted straight by the painter.
    HDC dc = GetDC(view->hwnd);
    // The fill needs plain pixel coordinates from the window's corner. Saving and restoring keeps
    // this from leaking into the paint below, should the window's DC keep its mapping between
    // uses.
    SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    RECT client{};
    GetClientRect(view->hwnd, &client);
    // Wipes out the first picture. Whatever PaintView fails to draw stays black and differs from
    // the first picture wherever that was not black.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RestoreDC(dc, -1);
    ReleaseDC(view->hwnd, dc);
    // Set by hand because PaintView is called directly here and not through a paint message.
    view->paintState = kPaintFresh;
    PaintView(doc, view);
    EXPECT_EQ(WindowPixels(view->hwnd), painted);
}

TEST_P(SampleFrames, TheTreeLayoutWithoutFormShowsNoViewAndTheOthersShowIt) {
    ASSERT_TRUE(LoadSample(GetParam()));
    // Layouts 0 and 1 show the view alone, 3 and 4 add the tree and the splitter, and 5 shows the
    // tree without the view. Layout 2 is the preview, which has its own test further down.
    for (int layout : {0, 1, 3, 4, 5}) {
        SCOPED_TRACE(layout);
        owner.document.Put(2, layout);
        FrameInWidget(500, 400);
        EXPECT_EQ(View() == nullptr, layout == 5);
        EXPECT_EQ(doc->treeWindow != nullptr, layout >= 3);
        EXPECT_EQ(doc->splitterWindow != nullptr, layout == 3 || layout == 4);
        // The tree alone; or the view, its two bars and the corner, with tree and splitter.
        EXPECT_EQ(Children(doc->window).size(), layout == 5 ? 1u : layout >= 3 ? 6u : 4u);
        // Each layout starts without a view, so no window of the previous one can be counted.
        doc->DestroyView();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SampleFrames, ::testing::ValuesIn(SampleForms()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             // GoogleTest wants unique test names made of letters, digits and
                             // underscores, so the extension is cut off and other characters are
                             // replaced: "market-stall-application.fo" becomes
                             // "market_stall_application". The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (char c : info.param.substr(0, info.param.find('.')))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// ----- commands and messages of the frame

class Frames : public FrameTest {
protected:
    void LoadPages(int blocks) {
        FormSpec f;
        for (int i = 0; i < blocks; ++i)
            f.flow += "<fo:block font-size='12pt'>" + Words(12) + "</fo:block>";
        ASSERT_TRUE(LoadText(MakeForm(f)));
    }
    // Walks the box tree depth first and returns the first line, or null when the document has no
    // pages or no box is a line.
    LINE* FirstLineOf(DOC* d) {
        for (BLOCK* b = d->FirstPage(); b != nullptr;) {
            if (LINE* line = AsLine(b)) return line;
            if (b->FirstChild() != nullptr) {
                b = b->FirstChild();
                continue;
            }
            // Climbs past boxes that are the last of their siblings. Beyond the root b is null,
            // which ends the walk.
            while (b != nullptr && b->NextBox() == nullptr)
                b = b->Parent();
            b = b != nullptr ? b->NextBox() : nullptr;
        }
        return nullptr;
    }
};

TEST_F(Frames, UnknownCommandsReachTheHostAndContextCommandsTheModeFirst) {
    LoadPages(3);
    HWND frame = FrameInRecordingHost();
    InstallMode();
    // Both commands end at the host and return its answer, but only the context command is offered
    // to the mode as well, as number 1.
    EXPECT_EQ(SendMessageW(frame, WM_COMMAND, 12345, 77), kHostAnswer);
    EXPECT_EQ(SendMessageW(frame, WM_COMMAND, IDC_CONTEXT_COMMAND2, 0), kHostAnswer);
    std::vector<WPARAM> commands;
    for (const HostRecord& r : HostLog())
        if (r.msg == WM_COMMAND) commands.push_back(r.wParam);
    EXPECT_EQ(commands, (std::vector<WPARAM>{12345, IDC_CONTEXT_COMMAND2}));
    EXPECT_EQ(Hooks().log, (std::vector<std::string>{"RunContextCommand 1"}));
    // Back at zero: each message that raised the nesting has lowered it again.
    EXPECT_EQ(doc->messageNesting, 0);
}

TEST_F(Frames, TheCornerButtonFiresItsEventOnlyWhenClicked) {
    LoadPages(3);
    HWND frame = FrameInRecordingHost();
    // Drops what opening the frame may have fired, so that the counts below belong to the button
    // alone.
    owner.events.clear();
    // The notification code sits in the high word. Code 6 comes from the same button but is not
    // BN_CLICKED, which is 0, so a handler that looked only at the id would fire here.
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(IDC_CORNER_BUTTON, 6 /* focus */),
                 reinterpret_cast<LPARAM>(View()->corner));
    EXPECT_EQ(std::count(owner.events.begin(), owner.events.end(), DISPID(9)), 0);
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(IDC_CORNER_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(View()->corner));
    EXPECT_EQ(std::count(owner.events.begin(), owner.events.end(), DISPID(9)), 1);
    // The click also passes the focus on to the view, so that typing does not stay with the
    // button.
    EXPECT_EQ(GetFocus(), ViewHwnd());
}

TEST_F(Frames, PageCommandsGiveTheModeItsCommandCodes) {
    LoadPages(3);
    HWND frame = FrameInRecordingHost();
    InstallMode();
    // The hook is a lambda without captures, so it can reach the list only because this is static.
    // It keeps its contents between runs and has to be cleared.
    static std::vector<std::pair<int, intptr_t>> given;
    given.clear();
    CARETHOOKS hooks = CaretHooks();
    hooks.modeCommand = [](DOC*, SELOBJ*, void* argument, WORD code) {
        given.emplace_back(code, reinterpret_cast<intptr_t>(argument));
        return true;
    };
    // The former hooks are put back after the loop, or later tests would call this lambda.
    const CARETHOOKS kept = SetCaretHooks(hooks);
    // Twelve commands are sent and each answers 0, but only seven calls reach the mode. None of
    // the twelve goes on to the host.
    for (WORD id = 40007; id <= 40018; ++id)
        EXPECT_EQ(SendMessageW(frame, WM_COMMAND, id, 0), 0) << id;
    SetCaretHooks(kept);
    EXPECT_EQ(given, (std::vector<std::pair<int, intptr_t>>{
                         {33, 1}, {33, 1}, {33, 1}, {37, 0}, {33, 1}, {38, 0}, {34, 1}}));
    EXPECT_EQ(std::count_if(HostLog().begin(), HostLog().end(),
                            [](const HostRecord& r) { return r.msg == WM_COMMAND; }),
              0);
}

TEST_F(Frames, TheWorkersDocumentEventReachesTheHostAsAnUpdate) {
    LoadPages(1);
    HWND frame = FrameInRecordingHost();
    owner.events.clear();
    // Posted and not sent, so nothing happens before the pump runs.
    PostMessageW(frame, WM_FRAME_DOCEVENT, 0, 1);
    PumpWindows();
    EXPECT_EQ(std::count(owner.events.begin(), owner.events.end(), DISPID(1)), 1);
}

TEST_F(Frames, TheUpdateTimerStopsOnceTheUpdateIsDoneAndOtherTimersAreLeftAlone) {
    LoadPages(1);
    HWND frame = FrameInRecordingHost();
    constexpr UINT_PTR kOther = 99;
    // With a period of a minute neither timer fires by itself during the test; the WM_TIMER
    // messages are the ones sent below.
    ASSERT_EQ(SetTimer(frame, TIMER_VIEWUPDATE, 60000, nullptr), TIMER_VIEWUPDATE);
    ASSERT_EQ(SetTimer(frame, kOther, 60000, nullptr), kOther);
    EXPECT_EQ(SendMessageW(frame, WM_TIMER, kOther, 0), 1);
    EXPECT_EQ(SendMessageW(frame, WM_TIMER, TIMER_VIEWUPDATE, 0), 1);
    // KillTimer fails for a timer that no longer exists, so FALSE shows that the handler stopped
    // the update timer, and TRUE on the next line that the other one was still running.
    EXPECT_FALSE(KillTimer(frame, TIMER_VIEWUPDATE));
    EXPECT_TRUE(KillTimer(frame, kOther));
    EXPECT_EQ(doc->messageNesting, 0);
}

TEST_F(Frames, CloseLeavesTheHostsLoopRunning) {
    LoadPages(1);
    HWND frame = FrameInRecordingHost();
    constexpr UINT kLast = WM_USER + 77;
    PostMessageW(frame, WM_CLOSE, 0, 0);
    // The marker is posted behind the WM_CLOSE. GetMessageW returns 0 for WM_QUIT, which would end
    // the loop with reachedLast still false.
    PostMessageW(recordingHost, kLast, 0, 0);
    bool reachedLast = false;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        DispatchMessageW(&m);
        if (m.message == kLast) {
            reachedLast = true;
            break;
        }
    }
    EXPECT_TRUE(reachedLast);
    // The default handling of WM_CLOSE would destroy the window; the frame stays.
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_EQ(SendMessageW(frame, WM_CLOSE, 0, 0), 0);
}

TEST_F(Frames, OnlyALiveLineOfThisDocumentNamesWhereLayoutRestarts) {
    LoadPages(4);
    LINE* line = FirstLineOf(doc);
    ASSERT_NE(line, nullptr);
    // A line travels in a message as a packed handle and not as a pointer, so that the receiver
    // can check it before use and answer null for a value that names no line.
    const LPARAM live = LPARAM(BoxHandle(line).Pack());
    EXPECT_EQ(PostedLineStart(doc, live), line->GetItem());
    // Not a line: the page itself.
    EXPECT_EQ(PostedLineStart(doc, LPARAM(BoxHandle(doc->FirstPage()).Pack())), nullptr);
    // Forged values.
    for (LPARAM forged : {LPARAM(0), LPARAM(-1), LPARAM(0x12345678), LPARAM(live + 1),
                          LPARAM(live ^ (LPARAM(1) << 40))})
        EXPECT_EQ(PostedLineStart(doc, forged), nullptr) << forged;
    // Another document's live line is foreign.
    DOC* other = owner.Make();
    FormSpec f;
    f.flow = "<fo:block>" + Words(5) + "</fo:block>";
    ASSERT_TRUE(other->LoadDocument(_variant_t(Expand(MakeForm(f)).c_str())));
    // The line is alive in its own document, so it is refused here only because it belongs to
    // another one.
    EXPECT_EQ(PostedLineStart(doc, LPARAM(BoxHandle(FirstLineOf(other)).Pack())), nullptr);
    DocumentHost::Destroy(other);
    // Freed: the boxes went.
    doc->DiscardBoxes();
    // The very value accepted at the start is refused once its box is gone. That covers a line
    // freed between the posting and the handling of the message.
    EXPECT_EQ(PostedLineStart(doc, live), nullptr);
}

TEST_F(Frames, TheFirstLineCommandFormatsWhateverItCarries) {
    LoadPages(30);
    HWND frame = FrameInRecordingHost();
    const int pages = doc->PageCount();
    // With at least two pages, a layout that stopped after the first would show in the count.
    ASSERT_GE(pages, 2);
    LINE* line = FirstLineOf(doc);
    const LPARAM live = LPARAM(BoxHandle(line).Pack());
    // 0 and -1 name no line, yet the layout has to come out the same as for the live one, which
    // comes again at the end to show that the bad values left nothing behind.
    for (LPARAM value : {live, LPARAM(0), LPARAM(-1), live}) {
        PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDC_FORMAT_FROM_LINE, 9), value);
        PumpWindows();
        EXPECT_EQ(doc->PageCount(), pages);
        // No half-finished layout may be left once the messages are handled.
        EXPECT_FALSE(doc->HasFormatState());
    }
    doc->DiscardBoxes();
    // The boxes are gone, so the value is stale now, and the pages checked below can come only
    // from a new layout.
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDC_FORMAT_FROM_LINE, 9), live);
    PumpWindows();
    EXPECT_EQ(doc->PageCount(), pages); // a stale line: the whole sequence again
    EXPECT_NE(doc->FirstPage(), nullptr);
}

TEST_F(Frames, ALinkRecordIsFreedByTheHandlerAndForgedValuesFindNothing) {
    LoadPages(1);
    HWND frame = FrameInRecordingHost();
    // Empty targets: the owner follows nothing, the records are still the handler's to free.
    for (bool reload : {false, true}) {
        ASSERT_TRUE(PostOpenLink(doc, u"", reload));
        EXPECT_EQ(PendingOpenLinks(), 1u);
        PumpWindows();
        EXPECT_EQ(PendingOpenLinks(), 0u); // taken and freed
    }
    // Forged values, and a record taken already, are left alone.
    ASSERT_TRUE(PostOpenLink(doc, u""));
    // 0 names no record, so nothing is taken and the posted link stays pending. Its own command is
    // ahead of the forged ones in the queue, so the pump takes the real record first and the
    // others then find nothing.
    EXPECT_EQ(TakeOpenLink(0), nullptr);
    for (LPARAM forged : {LPARAM(0x7FFFFFF0), LPARAM(-1), LPARAM(0)})
        PostMessageW(frame, WM_COMMAND, IDC_OPEN_LINK, forged);
    PumpWindows();
    EXPECT_EQ(PendingOpenLinks(), 0u);
    // A frame without a document still frees what was posted to it.
    EXPECT_FALSE(PostOpenLink(nullptr, u"none.xml"));
}

TEST_F(Frames, SizesFromNothingToTheLargestAreLaidOut) {
    LoadPages(3);
    HWND frame = FrameInRecordingHost(0, 0);
    ASSERT_NE(ViewHwnd(), nullptr);
    // Sizes 0 and 1 leave no room for the bars, so the view's size has to stop at zero instead of
    // going negative. 32767 is the largest signed 16-bit value, and the 17 after it makes the
    // frame shrink as well as grow.
    for (int size : {0, 1, 32767, 17}) {
        EXPECT_TRUE(doc->ResizeFrameWindow(0, size, size));
        PumpWindows();
        RECT client{};
        GetClientRect(frame, &client);
        EXPECT_EQ(client.right, size);
        RECT viewRect = ChildRect(ViewHwnd());
        EXPECT_GE(viewRect.right - viewRect.left, 0);
        EXPECT_GE(viewRect.bottom - viewRect.top, 0);
    }
}

TEST_F(Frames, ANewSizeCentresANarrowPageAndReappliesTheZoomLater) {
    LoadPages(20);
    HWND frame = FrameInRecordingHost(1400, 600);
    SendMessageW(frame, WM_FRAME_REFRESHVIEW, 0, 0);
    ViewWindow* v = View();
    // Two preconditions: the first refresh has been done, and the page is narrower than the view,
    // as otherwise there is nothing to centre.
    ASSERT_FALSE(v->TestOptions(kViewFirstResetPending));
    ASSERT_LT(v->PageWidth(), v->clientWidth);
    doc->ClearFlags(kDocReapplyZoom);
    // Clearing the flag and the position first means that both results can come only from the new
    // size.
    v->scrollX = 0;
    ASSERT_TRUE(doc->ResizeFrameWindow(0, 1300, 600));
    // The position is negative for a narrow page, which leaves a margin on the left: a page 800
    // wide in a view of 1280 would give (800 - 1280) / 2 = -240.
    EXPECT_EQ(v->scrollX, (v->PageWidth() - v->clientWidth) / 2);
    EXPECT_TRUE(doc->TestFlags(kDocReapplyZoom));
    // With the preview open only the bars follow the new size.
    owner.document.Put(2, 2);
    doc->ApplyOptionChange(2);
    ASSERT_TRUE(doc->IsStateFlag8());
    // Cleared once more, so that finding it still clear shows the resize left the zoom alone.
    doc->ClearFlags(kDocReapplyZoom);
    ASSERT_TRUE(doc->ResizeFrameWindow(0, 1200, 600));
    EXPECT_FALSE(doc->TestFlags(kDocReapplyZoom));
}

TEST_F(Frames, TheSplitterSharesTheFrameAndADragBelowATenthClosesTheTree) {
    LoadPages(2);
    HWND frame = FrameInRecordingHost(500, 400);
    // A tree beside the form (the tree view itself comes later: any window stands in).
    HWND tree = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, frame,
                                nullptr, nullptr, nullptr);
    HWND splitter =
        CreateWindowExW(0, kSplitterClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 400, frame,
                        reinterpret_cast<HMENU>(INT_PTR(kSplitterControlId)), CoreModule(), doc);
    ASSERT_NE(splitter, nullptr);
    // The document is told of both windows by hand, as they were created here and not by a layout
    // option; LayoutFrame then places them.
    doc->treeWindow = tree;
    doc->splitterWindow = splitter;
    struct Drag {
        int toX; // in the frame's client coordinates
        bool treeStays;
        int viewLeft;
    };
    // The frame is 500 wide. Dragging to 200 gives a ratio of 0.4: the tree stays, the splitter
    // takes 5 pixels and the view starts at 205. Dragging to 25 gives 0.05, below a tenth, so the
    // tree is closed and the view starts at 0.
    for (const Drag& drag : {Drag{200, true, 205}, Drag{25, false, 0}}) {
        SCOPED_TRACE(drag.toX);
        doc->LayoutFrame(-1, -1);
        const RECT before = ChildRect(splitter);
        SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 10));
        // The capture keeps the mouse messages coming when the pointer leaves the narrow splitter,
        // and it has to be given up when the button is released.
        EXPECT_EQ(GetCapture(), splitter);
        // Mouse positions are relative to the splitter, so the target is converted from the
        // frame's coordinates. The second drag goes from 200 to 25, which is -175; the cast to
        // short keeps the sign in the 16-bit half of the LPARAM. The 2 pixels at which the
        // splitter was grabbed do not enter the ratio.
        const int x = drag.toX - before.left;
        SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(short(x), 10));
        SendMessageW(splitter, WM_LBUTTONUP, 0, MAKELPARAM(short(x), 10));
        EXPECT_NE(GetCapture(), splitter);
        EXPECT_DOUBLE_EQ(doc->splitRatio, drag.toX / 500.0);
        EXPECT_EQ(IsWindow(tree) != 0, drag.treeStays);
        EXPECT_EQ(doc->treeWindow != nullptr, drag.treeStays);
        EXPECT_EQ(ChildRect(ViewHwnd()).left, drag.viewLeft);
        if (drag.treeStays) {
            EXPECT_EQ(ChildRect(tree).right, drag.viewLeft - 5);
            EXPECT_EQ(ChildRect(splitter).left, drag.viewLeft - 5);
        }
    }
    EXPECT_EQ(SendMessageW(frame, WM_SYSCOLORCHANGE, 0, 0), 0);
}

TEST_F(Frames, TheFramesFocusGoesOnToTheView) {
    LoadPages(1);
    HWND frame = FrameInRecordingHost();
    SetFocus(frame);
    PumpWindows();
    EXPECT_EQ(GetFocus(), ViewHwnd());
}

// ----- view flags and options

TEST_F(Frames, ViewFlagsAreTheOptionsAndSettingTheSameFlagsChangesNothing) {
    LoadPages(2);
    FrameInRecordingHost();
    owner.document.Put(1, 16);
    owner.document.Put(19, 1);
    owner.document.Put(3, 0);
    owner.document.Put(4, 1);
    owner.document.Put(5, 1);
    // Option 1 supplies the view mode bit, 0x10 here, and option 19 gives 0x02. Options 4 and 5
    // account for 0x08 and 0x20. Option 3 is off, so 0x04 is missing.
    const DWORD flags = doc->GetViewFlags();
    EXPECT_EQ(flags, DWORD(0x10 | 0x02 | 0x08 | 0x20));
    EXPECT_TRUE(doc->SetViewFlags(flags));
    EXPECT_EQ(doc->GetViewFlags(), flags);
    // Margins on, page view: options 3 and 1 of the document's own set.
    EXPECT_TRUE(doc->SetViewFlags(0x01 | 0x02 | 0x04));
    EXPECT_EQ(owner.document.Get(3), 1);
    EXPECT_EQ(owner.document.Get(1), 1);
    EXPECT_EQ(owner.document.Get(19), 1);
    // The combination of both view modes is ignored; spelling and validation stay.
    EXPECT_TRUE(doc->SetViewFlags(0x11));
    EXPECT_EQ(owner.document.Get(1), 1);
    EXPECT_EQ(owner.document.Get(4), 1);
    // The 0x02 bit was absent, so this option goes off even though the view mode part of the same
    // call was ignored.
    EXPECT_EQ(owner.document.Get(19), 0);
}

TEST_F(Frames, TheScrollBarOptionLaysTheFrameOutAgain) {
    LoadPages(2);
    HWND frame = FrameInRecordingHost(400, 300);
    // The frame keeps its size in this test, so one reading serves both checks and only the width
    // of the bar changes the view.
    RECT client{};
    GetClientRect(frame, &client);
    owner.document.Put(16, 1);
    doc->ApplyOptionChange(16);
    EXPECT_EQ(ChildRect(ViewHwnd()).right, client.right);
    owner.document.Put(16, 0);
    doc->ApplyOptionChange(16);
    EXPECT_EQ(ChildRect(ViewHwnd()).right, client.right - GetSystemMetrics(SM_CXVSCROLL));
}

TEST_F(Frames, TheMultiPagePreviewOpensOnceThenFillsTheFrameAndClosesBackToTheView) {
    LoadPages(20);
    HWND frame = FrameInRecordingHost(400, 300);
    owner.document.Put(2, 2);
    doc->ApplyOptionChange(2);
    ASSERT_TRUE(doc->IsStateFlag8());
    HWND preview = doc->layout->previewWindow;
    ASSERT_NE(preview, nullptr);
    // Asked again while open: the frame is laid out around the preview.
    doc->ApplyOptionChange(2);
    // The same handle as before: asking again must not create a second preview.
    EXPECT_EQ(doc->layout->previewWindow, preview);
    RECT client{};
    GetClientRect(frame, &client);
    EXPECT_EQ(ChildRect(preview).right, client.right);
    // The view is only hidden behind the preview and not destroyed, so it can be shown again
    // later. The preview window is destroyed when it closes.
    EXPECT_FALSE(IsWindowVisible(ViewHwnd()));
    owner.document.Put(2, 1);
    doc->ApplyOptionChange(2);
    EXPECT_FALSE(doc->IsStateFlag8());
    EXPECT_FALSE(IsWindow(preview));
    EXPECT_TRUE(IsWindowVisible(ViewHwnd()));
}

// ----- what the mode is given, and the hot spots' client

TEST_F(Frames, TheModeHearsOfScrollsAndZoomsBeforeTheyHappenAndOfADragsEnd) {
    LoadPages(80);
    HWND frame = FrameInRecordingHost(400, 300);
    // With a single page, going to another page below would prove nothing.
    ASSERT_GT(doc->PageCount(), 1);
    InstallMode();
    const int32_t top = View()->VerticalPos();
    SendMessageW(frame, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_GT(View()->VerticalPos(), top);
    // The mode hears the view's own scroll codes and not the system's: line down arrives as 5 with
    // value 0, and this thumb track as 7 with the thumb's position. The end of the scroll comes as
    // OnScroll, without a BeforeScroll.
    SendMessageW(frame, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 0);
    SendMessageW(frame, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    EXPECT_FALSE(ScrollActionFlag());
    // The value goes as 16 bits.
    View()->ScrollCommand(kScrollGoToPage, 0x10000 + 1);
    // The view works with the full 0x10001 and stops at the last page, while the mode hears
    // 0x10001 cut to 16 bits, which is 1.
    EXPECT_EQ(View()->pageIndex, std::min(doc->PageCount() - 1, 0x10001));
    EXPECT_EQ(Hooks().log, (std::vector<std::string>{"BeforeScroll 0 5 0", "BeforeScroll 0 7 7",
                                                     "OnScroll 1", "BeforeScroll 0 13 1"}));
    // A zoom of the active view: the selection steps aside, the mode hears the zoom's mode
    // and kind, and the selection comes back.
    SendMessageW(ViewHwnd(), WM_SETFOCUS, 0, 0);
    // The selection takes part in a zoom only in the active view, so the focus message has to have
    // set this state first.
    ASSERT_TRUE(doc->TestStateFlags(kDocState2));
    // Removes the entries of the scrolls and of the focus change, leaving only those of the zoom
    // to compare.
    Hooks().log.clear();
    EXPECT_TRUE(View()->SetZoom(1, kZoomPercent, 200));
    EXPECT_LT(View()->twipsStep, 1440);
    EXPECT_EQ(Hooks().log, (std::vector<std::string>{
                               "ViewChanged 2", "BeforeScroll 1 1 " + std::to_string(kZoomPercent),
                               "ViewChanged 1"}));
}

TEST(ModeSlots, TheBaseModeAnswersAsTheViewExpects) {
    // A mode that overrides nothing must not stand in the way, so the yes-or-no slots answer true
    // and a context command gives 0.
    SELOBJ mode(nullptr, nullptr);
    EXPECT_TRUE(mode.BeforeScroll(0, SB_LINEDOWN, 3));
    EXPECT_TRUE(mode.ChildNotify(nullptr, nullptr, 0x301));
    EXPECT_TRUE(mode.ViewQuery());
    EXPECT_EQ(mode.RunContextCommand(nullptr, 1), 0);
}

TEST(HotSpotClient, ScrollsMoveTheHotSpotsAndLargeOnesOrAnEmptyClientDropThem) {
    ACTIVERECTS spots;
    spots.SetClient(RECT{0, 0, 200, 100});
    spots.Register(RECT{10, 10, 30, 20}, ACTRUN(nullptr));
    spots.Register(RECT{10, 80, 30, 95}, ACTFRAME(nullptr));
    const auto kindAt = [&](int x, int y) {
        // A miss is reported as Outside, so one comparison covers both the hit and its kind.
        ACTIVERECT found;
        return spots.AtCell(POINT{x, y}, found) ? found.kind : HotSpotKind::Outside;
    };
    // The frame's spot moves from 80..95 to 75..90 and the run's from 10..20 to 5..15, so 76 and 6
    // hit only if the spots moved along.
    spots.ScrollY(-5);
    EXPECT_EQ(kindAt(15, 76), HotSpotKind::Frame);
    EXPECT_EQ(kindAt(15, 6), HotSpotKind::Run);
    // The run's spot would now lie at -15..-5 and is gone, while the frame's is at 55..70, where
    // 56 still hits.
    spots.ScrollY(-20); // the first goes above the client
    EXPECT_EQ(kindAt(15, 56), HotSpotKind::Frame);
    EXPECT_EQ(kindAt(15, 0), HotSpotKind::Outside);
    // The frame's spot moves from 10..30 to 25..45 across: 26 is inside it now, and 12, inside
    // before, is not.
    spots.ScrollX(15);
    EXPECT_EQ(kindAt(26, 56), HotSpotKind::Frame);
    EXPECT_EQ(kindAt(12, 56), HotSpotKind::Outside);
    // The frame's spot starts at 55, below the new height of 40.
    spots.SetClient(RECT{0, 0, 200, 40}); // the rest lies below a smaller client
    EXPECT_EQ(kindAt(26, 56), HotSpotKind::Outside);
    spots.Register(RECT{10, 10, 30, 20}, ACTRUN(nullptr));
    // The distance equals the client's height, so no spot can remain inside and the records are
    // dropped.
    spots.ScrollY(40);
    EXPECT_FALSE(spots.HasRecords());
    spots.Register(RECT{10, 10, 30, 20}, ACTRUN(nullptr));
    spots.SetClient(RECT{});
    EXPECT_FALSE(spots.HasRecords());
}

} // namespace
