// The view and frame procedures: their self-reordering tables, what reaches the document's
// mode and the host, input off, recovery from a failing handler (also inside a nested
// message loop), and messages that carry garbage or arrive after the view is gone.
#include "core/document/tests/xmlfixture.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/view/tests/win39fixture.h"

#include <stdexcept>

namespace {

using namespace win39;

// Built once by a lambda at static initialization: one 12pt block of forty words. LoadText passes
// it through Expand before the document reads it.
const std::string kSmallForm = [] {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'>" + Words(40) + "</fo:block>";
    return MakeForm(f);
}();

// ----- the table

std::array<HandlerEntry<int>, 4> FourEntries() {
    // The handlers do nothing, because the table test looks only at the order of the entries and
    // at whether Take finds one.
    auto none = [](HWND, int*, WPARAM, LPARAM) -> LRESULT { return 0; };
    return {{{WM_MOUSEMOVE, none}, {WM_KILLFOCUS, none}, {WM_ERASEBKGND, none}, {WM_PAINT, none}}};
}

// Take counts a hit and may swap the entry with its neighbour, so the order after each call
// follows from the counts alone. The asserts trace those counts from zero, and an added or removed
// Take changes each order after it.
TEST(DispatchTable, AnEntryMovesAheadOnlyWhenItWasHitMoreOftenThanTheOneBefore) {
    DispatchTable<int, 4> table(FourEntries());
    ASSERT_NE(table.Take(WM_PAINT), nullptr);
    // Its count 1 exceeds the erase entry's 0: one place ahead, no more.
    EXPECT_EQ(table.Order(),
              (std::vector<UINT>{WM_MOUSEMOVE, WM_KILLFOCUS, WM_PAINT, WM_ERASEBKGND}));
    // Paint now reaches counts 2 and 3. Each hit moves it one place, first past the focus entry
    // and then past the mouse entry, both still at 0, so it needs both calls to get to the front.
    table.Take(WM_PAINT);
    table.Take(WM_PAINT);
    EXPECT_EQ(table.Order(),
              (std::vector<UINT>{WM_PAINT, WM_MOUSEMOVE, WM_KILLFOCUS, WM_ERASEBKGND}));
    // The focus entry's count 1 beats the mouse entry's 0 but not paint's 3, so it stops second.
    // The erase entry then passes the mouse entry in the same way and stays behind the focus
    // entry, whose count 1 it only equals.
    table.Take(WM_KILLFOCUS);
    table.Take(WM_ERASEBKGND);
    EXPECT_EQ(table.Order(),
              (std::vector<UINT>{WM_PAINT, WM_KILLFOCUS, WM_ERASEBKGND, WM_MOUSEMOVE}));
    // The mouse entry reaches the count of the erase entry before it: equal stays.
    table.Take(WM_MOUSEMOVE);
    EXPECT_EQ(table.Order(),
              (std::vector<UINT>{WM_PAINT, WM_KILLFOCUS, WM_ERASEBKGND, WM_MOUSEMOVE}));
    // An id without an entry yields null and leaves the caller to choose what happens to the
    // message.
    EXPECT_EQ(table.Take(WM_CHAR), nullptr);
}

TEST(DispatchTable, TheProceduresStartInTheirDocumentedOrder) {
    // Size and membership are checked here rather than positions, since the positions shift with
    // the messages dispatched earlier in the same process.
    const std::vector<UINT> view = ViewDispatchOrder();
    ASSERT_EQ(view.size(), 25u);
    const std::vector<UINT> frame = FrameDispatchOrder();
    ASSERT_EQ(frame.size(), 13u);
    for (UINT id : {WM_MOUSEMOVE, WM_PAINT, WM_CREATE, WM_NOTIFY, WM_GETDLGCODE, WM_KEYUP})
        EXPECT_NE(std::find(view.begin(), view.end(), id), view.end()) << id;
    for (UINT id : {WM_COMMAND, WM_CLOSE, WM_TIMER, WM_SYSCOLORCHANGE, WM_ACTIVATE})
        EXPECT_NE(std::find(frame.begin(), frame.end(), id), frame.end()) << id;
}

// ----- the view procedure

class ViewWindows : public FrameTest {};

TEST_F(ViewWindows, FrequentMessagesDriftToTheFrontOfTheLiveTable) {
    ASSERT_TRUE(LoadText(kSmallForm));
    FrameInRecordingHost();
    // An entry climbs at most one place per hit, so in a table of 25 it may need 24 hits just to
    // travel. The remaining hits let its count exceed those the other messages gathered while the
    // window was created and shown.
    for (int i = 0; i < 400; ++i)
        SendMessageW(ViewHwnd(), WM_GETDLGCODE, 0, 0);
    EXPECT_EQ(ViewDispatchOrder().front(), UINT(WM_GETDLGCODE));
}

TEST_F(ViewWindows, UnknownMessagesGetDefaultProcessingBelowWmUserAndZeroAbove) {
    ASSERT_TRUE(LoadText(kSmallForm));
    FrameInRecordingHost();
    HWND view = ViewHwnd();
    // WM_SETTEXT is not in the table: the default procedure keeps the text.
    SendMessageW(view, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"kept"));
    WCHAR text[16] = {};
    GetWindowTextW(view, text, 16);
    EXPECT_EQ(std::u16string(text), u"kept");
    // An id above WM_USER that has no entry is answered with 0 by the procedure itself.
    EXPECT_EQ(SendMessageW(view, WM_USER + 0x123, 1, 2), 0);
    EXPECT_EQ(SendMessageW(view, WM_GETDLGCODE, 0, 0),
              DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS);
    EXPECT_EQ(SendMessageW(view, WM_INPUTLANGCHANGE, 0, 0), 1);
    // Frame and view find each other through a pair of private messages, each answering with the
    // other's window handle.
    EXPECT_EQ(SendMessageW(view, WM_VIEW_GETFRAMEHWND, 0, 0),
              reinterpret_cast<LRESULT>(doc->window));
    EXPECT_EQ(SendMessageW(doc->window, WM_FRAME_GETVIEWHWND, 0, 0),
              reinterpret_cast<LRESULT>(view));
}

TEST_F(ViewWindows, TheModeHearsTheViewsPrivateMessagesAndControls) {
    ASSERT_TRUE(LoadText(kSmallForm));
    FrameInRecordingHost();
    HWND view = ViewHwnd();
    // Without a mode the query is answered yes.
    EXPECT_EQ(SendMessageW(view, WM_VIEW_MODEQUERY, 0, 0), 1);
    // From here on the mode answers the query, and its false turns the 1 seen above into 0.
    InstallMode();
    Hooks().query = false;
    EXPECT_EQ(SendMessageW(view, WM_VIEW_MODEQUERY, 0, 0), 0);
    SendMessageW(view, WM_VIEW_MODENOTIFY1, 7, 0);
    // The lParam arrives at the mode as a flag: 5 is logged as on, and the 0 of the next message
    // as off.
    SendMessageW(view, WM_VIEW_MODENOTIFY2, 8, 5);
    SendMessageW(view, WM_VIEW_MODENOTIFY2, 9, 0);
    Hooks().childAnswer = false;
    // The low word names the control and the high word is the notification code, so 0x301 is
    // logged as 769. The mode's false comes back as 0; the host would have answered kHostAnswer.
    EXPECT_EQ(SendMessageW(view, WM_COMMAND, MAKEWPARAM(kFieldEditorControlId, 0x301), 0), 0);
    // A notification carries its code in the header instead, and 0x302 is logged as 770 through
    // the same ChildNotify.
    NMHDR header{view, 0, 0x302};
    SendMessageW(view, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    SendMessageW(view, WM_NOTIFY, 0, 0); // no header: nothing to tell
    EXPECT_EQ(Hooks().log,
              (std::vector<std::string>{"ViewNotify1 7", "ViewNotify2 8 on", "ViewNotify2 9 off",
                                        "ChildNotify 769", "ChildNotify 770"}));
}

TEST_F(ViewWindows, CommandsOfOtherControlsGoOnThroughTheFrameToTheHost) {
    ASSERT_TRUE(LoadText(kSmallForm));
    FrameInRecordingHost();
    // The id 31337 fits into the low word, so the notification code is 0. Getting kHostAnswer back
    // shows that the host's result travels unchanged through both procedures to the sender.
    EXPECT_EQ(SendMessageW(ViewHwnd(), WM_COMMAND, 31337, 5), kHostAnswer);
    ASSERT_FALSE(HostLog().empty());
    EXPECT_EQ(HostLog().back().msg, UINT(WM_COMMAND));
    EXPECT_EQ(HostLog().back().wParam, WPARAM(31337));
    EXPECT_EQ(HostLog().back().lParam, LPARAM(5));
}

TEST_F(ViewWindows, FocusGainFiresTheFocusedEventAndActivatesTheSelection) {
    ASSERT_TRUE(LoadText(kSmallForm));
    FrameInRecordingHost();
    InstallMode();
    // Loading and creating the frame may have fired events already, so the list is emptied to let
    // only the focus change satisfy the search below.
    owner.events.clear();
    SendMessageW(ViewHwnd(), WM_SETFOCUS, 0, 0);
    EXPECT_NE(std::find(owner.events.begin(), owner.events.end(), DISPID(12)), owner.events.end());
    // The state flag follows the focus: it is set on the gain and cleared on the loss, while the
    // mode hears phase 1 and then phase 0.
    EXPECT_TRUE(doc->TestStateFlags(kDocState2));
    // Losing it to a window outside the view: phase 0.
    SendMessageW(ViewHwnd(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(host), 0);
    EXPECT_FALSE(doc->TestStateFlags(kDocState2));
    EXPECT_EQ(Hooks().log, (std::vector<std::string>{"ViewChanged 1", "ViewChanged 0"}));
}

TEST_F(ViewWindows, WithInputOffClicksGoToTheHostAndKeysAreSwallowed) {
    ASSERT_TRUE(LoadText(kSmallForm));
    FrameInRecordingHost();
    View()->SetFlags(kViewInputOff, true);
    // Cleared after the flag is set, so that only the three messages below can be found in the
    // log.
    HostLog().clear();
    // The view answers 1 itself for all three, whether the message is handed to the host or
    // dropped.
    EXPECT_EQ(SendMessageW(ViewHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 12)), 1);
    EXPECT_EQ(SendMessageW(ViewHwnd(), WM_KEYDOWN, VK_DOWN, 0), 1);
    EXPECT_EQ(SendMessageW(ViewHwnd(), WM_SETFOCUS, 0, 0), 1);
    // The queue is emptied before the log is read, so a message that was posted to the host counts
    // as well as one that was sent.
    PumpWindows();
    std::vector<UINT> reached;
    // The host also gets messages of no interest here. The filter keeps just the three kinds sent
    // above, in order of arrival, and the missing WM_KEYDOWN shows that the key was swallowed.
    for (const HostRecord& r : HostLog())
        if (r.msg == WM_LBUTTONDOWN || r.msg == WM_KEYDOWN || r.msg == WM_SETFOCUS)
            reached.push_back(r.msg);
    EXPECT_EQ(reached, (std::vector<UINT>{WM_LBUTTONDOWN, WM_SETFOCUS}));
    // Input off also means that the click takes no capture, the focus message moves no focus and
    // the document's flag stays clear.
    EXPECT_NE(GetCapture(), ViewHwnd());
    EXPECT_NE(GetFocus(), ViewHwnd());
    EXPECT_FALSE(doc->TestStateFlags(kDocState2));
}

// ----- recovery

TEST_F(ViewWindows, AFailingHandlerEndsTheModeAndFormatsTheDocumentAgain) {
    ASSERT_TRUE(LoadText(kSmallForm));
    FrameInRecordingHost();
    InstallMode();
    Hooks().notify1 = [](WPARAM) { throw std::runtime_error("handler failed"); };
    // The pages are thrown away first, so that finding a page at the end proves a new formatting
    // rather than the one made at loading.
    doc->DiscardBoxes();
    ASSERT_EQ(doc->FirstPage(), nullptr);
    // The exception ends inside the procedure: the sender sees a plain 0, one recovery is counted
    // and the nesting count is back at 0.
    EXPECT_EQ(SendMessageW(ViewHwnd(), WM_VIEW_MODENOTIFY1, 1, 0), 0);
    EXPECT_EQ(doc->recoveryCount, 1);
    EXPECT_EQ(doc->messageNesting, 0);
    // The failing mode is gone; the stack started again with the document's default mode.
    EXPECT_NE(std::find(Hooks().log.begin(), Hooks().log.end(), "deleted"), Hooks().log.end());
    EXPECT_EQ(dynamic_cast<RecordingMode*>(doc->CurrentMode()), nullptr);
    EXPECT_NE(doc->FirstPage(), nullptr);
}

TEST_F(ViewWindows, AFailureInANestedLoopReachesTheOuterProcedureWhichAloneFormatsAgain) {
    ASSERT_TRUE(LoadText(kSmallForm));
    FrameInRecordingHost();
    InstallMode();
    // The defaults are the opposite of what is expected, so the test fails if the catch block
    // below is never reached.
    struct Seen {
        bool reachedOuter = false;
        bool pagesWhenCaught = true;
        int nestingWhenCaught = -1;
    };
    // The hook captures nothing and reaches these objects as statics. They are assigned separately
    // from their declarations because a static initializer runs once, while the test may be
    // repeated in one process.
    static Seen seen;
    seen = Seen();
    static DOC* theDoc;
    theDoc = doc;
    static HWND view;
    view = ViewHwnd();
    // The outer message runs a tracking loop; the message it pumps fails.
    Hooks().notify1 = [](WPARAM value) {
        // Value 1 is the outer message and value 2 the one it pumps. The same hook serves both,
        // and only the second throws.
        if (value == 2) throw std::runtime_error("inner handler failed");
        // Posted rather than sent, so that it is the loop below that fetches it and enters the
        // view procedure a second time. GetMessageW then has something to return, and the throw is
        // what ends the loop.
        PostMessageW(view, WM_VIEW_MODENOTIFY1, 2, 0);
        try {
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0)
                DispatchMessageW(&m);
        } catch (...) {
            // By now the inner procedure has recovered and taken back its own nesting count. The 1
            // that remains belongs to the outer message, which is still running.
            seen.reachedOuter = true;
            seen.pagesWhenCaught = theDoc->FirstPage() != nullptr;
            seen.nestingWhenCaught = theDoc->messageNesting;
            // Thrown on, so that the outer procedure fails as well. That gives the second
            // recovery, and with the nesting back at 0 the pages are made again.
            throw;
        }
    };
    doc->DiscardBoxes();
    EXPECT_EQ(SendMessageW(view, WM_VIEW_MODENOTIFY1, 1, 0), 0);
    EXPECT_TRUE(seen.reachedOuter);
    EXPECT_FALSE(seen.pagesWhenCaught); // the inner procedure did not format
    EXPECT_EQ(seen.nestingWhenCaught, 1);
    EXPECT_EQ(doc->recoveryCount, 2);
    EXPECT_EQ(doc->messageNesting, 0);
    EXPECT_NE(doc->FirstPage(), nullptr); // the outermost did
    EXPECT_TRUE(IsWindow(view));
}

// ----- hostile input

TEST_F(ViewWindows, PrivateMessagesWithGarbageParametersAreAnsweredQuietly) {
    ASSERT_TRUE(LoadText(kSmallForm));
    FrameInRecordingHost();
    // The values cover null, a tiny number, all bits set, a 32-bit value with its top bit set and
    // a number as large as a 47-bit address. Each is used as both wParam and lParam.
    const LPARAM garbage[] = {0, 1, -1, LPARAM(0xDEADBEEF), LPARAM(0x7FFFFFFFFFFFLL)};
    const UINT viewIds[] = {
        WM_VIEW_DRAGSTEP,     WM_VIEW_MODENOTIFY1, WM_VIEW_MODENOTIFY2, WM_VIEW_MODEQUERY,
        WM_VIEW_GETFRAMEHWND, WM_VIEW_HOVERTIP,    WM_VIEW_HOVERCURSOR, WM_NOTIFY,
        WM_DROPFILES,         WM_CTLCOLOREDIT,     WM_SETCURSOR};
    // The find dialog's id is handed out by the system at run time, so it is registered here like
    // any other user of the message would do.
    const UINT frameIds[] = {WM_FRAME_REFRESHVIEW,
                             WM_FRAME_DOCEVENT,
                             0x0411,
                             WM_FRAME_RELAYOUT,
                             WM_FRAME_GETVIEWHWND,
                             WM_FRAME_SPELLRESULTS,
                             RegisterWindowMessageW(u"commdlg_FindReplace"),
                             WM_NOTIFY,
                             WM_TIMER};
    for (LPARAM value : garbage) {
        // WM_NOTIFY passes a pointer to a header and WM_CTLCOLOREDIT passes handles by the
        // system's contract, so arbitrary numbers are not sent in them.
        for (UINT id : viewIds)
            if (id != WM_NOTIFY && id != WM_CTLCOLOREDIT)
                SendMessageW(ViewHwnd(), id, WPARAM(value), value);
        for (UINT id : frameIds)
            if (id != WM_NOTIFY) SendMessageW(doc->window, id, WPARAM(value), value);
        // The commands are posted, so they run from the queue in PumpWindows, after all the
        // messages sent directly.
        PostMessageW(doc->window, WM_COMMAND, IDC_FORMAT_FROM_LINE, value);
        PostMessageW(doc->window, WM_COMMAND, IDC_OPEN_LINK, value);
    }
    PumpWindows();
    EXPECT_TRUE(IsWindow(doc->window));
    EXPECT_EQ(doc->messageNesting, 0);
    // A count of 0 shows that the handlers coped with the values themselves and did not throw and
    // recover.
    EXPECT_EQ(doc->recoveryCount, 0);
}

TEST_F(ViewWindows, MessagesAfterTheViewIsDestroyedFindNothing) {
    ASSERT_TRUE(LoadText(kSmallForm));
    HWND frame = FrameInRecordingHost();
    HWND view = ViewHwnd();
    // Queued before the windows go.
    PostMessageW(view, WM_PAINT, 0, 0);
    PostMessageW(view, WM_VIEW_MODENOTIFY1, 1, 0);
    PostMessageW(frame, WM_COMMAND, IDC_FORMAT_FROM_LINE, 0);
    PostMessageW(frame, WM_TIMER, TIMER_VIEWUPDATE, 0);
    PostMessageW(frame, WM_FRAME_REFRESHVIEW, 0, 0);
    // Destroying the view takes both windows and clears both pointers in the document. The
    // messages queued above then have no window to arrive at.
    doc->DestroyView();
    EXPECT_EQ(doc->window, nullptr);
    EXPECT_EQ(doc->viewWindow, nullptr);
    EXPECT_FALSE(IsWindow(view));
    EXPECT_FALSE(IsWindow(frame));
    PumpWindows();
    // Sent straight to the procedures, as a stale handle would.
    EXPECT_EQ(rapViewWndProc(view, WM_VIEW_MODEQUERY, 0, 0), 0);
    // Without a document the frame still answers a timer with 1, while the request for the view's
    // handle gives 0.
    EXPECT_EQ(viewFrameWndProc(frame, WM_TIMER, TIMER_VIEWUPDATE, 0), 1);
    EXPECT_EQ(viewFrameWndProc(frame, WM_FRAME_GETVIEWHWND, 0, 0), 0);
    // A document gone while its windows live (nobody destroyed them): they see no document.
    ASSERT_TRUE(FrameWindow::Create(doc, host));
    // The handles and the view object are kept in locals because the document, the only way to
    // them, is about to go.
    HWND lateFrame = doc->window;
    HWND lateView = ViewHwnd();
    ViewWindow* lateObject = View();
    // The document is cut loose from its windows by hand, so that destroying it leaves them
    // standing.
    doc->window = nullptr;
    doc->SetView(nullptr);
    DocumentHost::Destroy(doc);
    // TearDown asks whether this document is alive and must not be given the destroyed one.
    doc = nullptr;
    EXPECT_EQ(SendMessageW(lateFrame, WM_TIMER, TIMER_VIEWUPDATE, 0), 1);
    EXPECT_EQ(SendMessageW(lateFrame, WM_FRAME_GETVIEWHWND, 0, 0), 0);
    // The corner button's command goes on to the host when there is no document to act on it.
    EXPECT_EQ(SendMessageW(lateFrame, WM_COMMAND, IDC_CORNER_BUTTON, 0), kHostAnswer);
    EXPECT_EQ(SendMessageW(lateView, WM_VIEW_MODEQUERY, 0, 0), 0);
    EXPECT_EQ(SendMessageW(lateView, WM_VIEW_GETFRAMEHWND, 0, 0), 0);
    // The whole view is marked for painting and UpdateWindow delivers the paint at once, so
    // drawing without a document is exercised too.
    InvalidateRect(lateView, nullptr, TRUE);
    UpdateWindow(lateView);
    // The object is taken off the window before it is deleted, since destroying the windows sends
    // further messages. Its document pointer is cleared first because that document no longer
    // exists.
    SetWindowLongPtrW(lateView, GWLP_USERDATA, 0);
    lateObject->document = nullptr;
    delete lateObject;
    DestroyWindow(lateFrame);
}

} // namespace
