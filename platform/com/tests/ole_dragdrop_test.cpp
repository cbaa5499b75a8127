/*
 * Runs drags through DoDragDrop with a recording drop target and source, and checks the order of
 * calls, the key states and the final effect. Most drags are scripted: a platform drag hook feeds
 * positions and key states into the session, which asks the source whether to go on and calls the
 * target under the point. Other tests send Qt drag events straight to the widget behind the window
 * and expect the same target calls. The fixture needs OLE started before it registers the target,
 * and it takes back the registration and the hook after each test, as both outlive a single drag.
 */
#include "platform/com/tests/ole_sample/sample_source.h"
#include "platform/win32/tests/user_test_support.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A drop target as a view window has one: Control turns a move into a copy; every call
// is recorded.
struct Target final : IDropTarget {
    struct Call {
        std::string what;
        DWORD keys;
        POINTL point;
    };
    std::vector<Call> calls;
    std::vector<std::u16string> dropped; // the text of each drop
    // Starts at 1 for the test's own hold, and reaching 0 deletes nothing, as targets are fixture
    // members or locals. A registration adds one.
    int references = 1;
    // Runs at the end of Drop, when the text has been read and the effect written, so it may
    // revoke the target or destroy the window. It is skipped when empty.
    std::function<void()> onDrop;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDropTarget) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    // With copy and move allowed, the left button alone gives move, and the button with Control
    // gives copy. With only copy allowed the result is copy, with or without Control.
    static DWORD EffectFor(DWORD keys, DWORD allowed) {
        return !(keys & MK_CONTROL) && (allowed & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE
                                                                   : DROPEFFECT_COPY;
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD keys, POINTL point,
                                        DWORD* effect) override {
        // The effect comes in as the set of allowed effects and goes out as the one chosen, so it
        // has to be read before it is overwritten.
        calls.push_back({"enter", keys, point});
        *effect = EffectFor(keys, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override {
        calls.push_back({"over", keys, point});
        *effect = EffectFor(keys, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        // DragLeave brings neither keys nor a position, so both are recorded as zero.
        calls.push_back({"leave", 0, {}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override {
        calls.push_back({"drop", keys, point});
        FORMATETC format{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            // The block is read up to its terminator, which the data source has to include. The
            // string is copied before the unlock and release end the life of the pointer.
            dropped.push_back(static_cast<const char16_t*>(GlobalLock(medium.hGlobal)));
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        *effect = EffectFor(keys, *effect);
        if (onDrop) onDrop();
        return S_OK;
    }
    std::vector<std::string> What() const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            out.push_back(c.what);
        return out;
    }
};

// The source of the editor's drags: Escape cancels, releasing the button drops.
struct Source final : IDropSource {
    // One entry for each GiveFeedback call, in order, which shows the effect reported to the
    // source at each step.
    std::vector<DWORD> feedback;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The source is a member of the fixture, so the counts are fixed and nothing is deleted
    // through them.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        // Escape is tested first, so it cancels even in a step where the button is up as well.
        if (escape) return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
        feedback.push_back(effect);
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
};

// One step of a scripted drag: a position in screen coordinates, as In returns it, and the keys
// and buttons held at that moment. A step without MK_LBUTTON is the release of the button.
struct Move {
    POINT at;
    DWORD keys;
    bool escape = false;
};

class DragDrop : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first: without OLE on the thread RegisterDragDrop fails with
        // CO_E_NOTINITIALIZED.
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        registered_ = Window(100, 100);
        // The windows are 200 wide, so one covers x from 100 to 300 and the other from 400 to 600;
        // no point lies in both.
        plain_ = Window(400, 100);
        ASSERT_EQ(RegisterDragDrop(registered_, &target_), S_OK);
        data_ = new olesample::SampleSource(
            static_cast<CLIPFORMAT>(RegisterClipboardFormatW(u"VrnXML")),
            olesample::PayloadOf(u"<clpb>x</clpb>"), u"dragged");
    }
    void TearDown() override {
        // The result is not checked, because some tests have already revoked this window.
        RevokeDragDrop(registered_);
        // The hook stays set after a drag and may refer to locals of the test, so it must not
        // survive into the next one.
        SetPlatformDragHook({});
        DestroyWindow(registered_);
        DestroyWindow(plain_);
        data_->Release();
        OleUninitialize();
        // The count is back at 1 only if the registration has given up its reference.
        EXPECT_EQ(target_.references, 1);
    }
    static HWND Window(int x, int y) {
        HWND hwnd = CreateWindowExW(0, usertest::RecordingClass(), u"view", WS_POPUP | WS_VISIBLE,
                                    x, y, 200, 100, nullptr, nullptr, nullptr, nullptr);
        usertest::Pump();
        return hwnd;
    }
    static POINT In(HWND hwnd, int x, int y) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }
    // Runs a drag whose hook makes the moves in order.
    HRESULT Drag(std::vector<Move> moves, DWORD* effect,
                 DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE) {
        // The moves are captured by copy, because the hook stays installed after this call
        // returns. Step returns false once the drag is over, and the remaining moves are then left
        // out.
        SetPlatformDragHook([moves](PlatformDragSession& session) {
            for (const Move& m : moves)
                if (!session.Step(m.at, m.keys, m.escape)) break;
        });
        return DoDragDrop(data_, &source_, allowed, effect);
    }

    Target target_;
    Source source_;
    IDataObject* data_ = nullptr;
    HWND registered_ = nullptr;
    HWND plain_ = nullptr;
};

} // namespace

TEST_F(DragDrop, EnterOversAndDropInOrderWithKeyStates) {
    POINT a = In(registered_, 10, 10), b = In(registered_, 50, 20), c = In(registered_, 60, 30);
    DWORD effect = 0;
    // The first step enters, the next two move over the window, and the fourth, with the button
    // up, drops. Control is still held at the drop, so the final effect is copy.
    EXPECT_EQ(
        Drag({{a, MK_LBUTTON}, {b, MK_LBUTTON}, {c, MK_LBUTTON | MK_CONTROL}, {c, MK_CONTROL}},
             &effect),
        DRAGDROP_S_DROP);
    EXPECT_EQ(target_.What(), (std::vector<std::string>{"enter", "over", "over", "drop"}));
    EXPECT_EQ(target_.calls[0].keys, static_cast<DWORD>(MK_LBUTTON));
    EXPECT_EQ(target_.calls[2].keys, static_cast<DWORD>(MK_LBUTTON | MK_CONTROL));
    EXPECT_EQ(target_.calls[1].point.x, b.x);
    EXPECT_EQ(target_.calls[1].point.y, b.y);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY)); // Control turned the move into a copy
    // Four steps give three entries: the step that drops asks for no feedback.
    EXPECT_EQ(source_.feedback,
              (std::vector<DWORD>{DROPEFFECT_MOVE, DROPEFFECT_MOVE, DROPEFFECT_COPY}));
    EXPECT_EQ(target_.dropped, std::vector<std::u16string>{u"dragged"});

    // Without Control the move stays a move.
    target_.calls.clear();
    EXPECT_EQ(Drag({{a, MK_LBUTTON}, {a, 0}}, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
    // Effects are limited to the allowed ones.
    EXPECT_EQ(Drag({{a, MK_LBUTTON}, {a, 0}}, &effect, DROPEFFECT_COPY), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
}

TEST_F(DragDrop, EscapeCancels) {
    POINT a = In(registered_, 10, 10);
    // Starts as move, so the check for none shows that a cancelled drag writes the effect.
    DWORD effect = DROPEFFECT_MOVE;
    EXPECT_EQ(Drag({{a, MK_LBUTTON}, {a, MK_LBUTTON, true}}, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(target_.What(), (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(DragDrop, UnregisteredWindowTakesNothing) {
    POINT p = In(plain_, 10, 10);
    DWORD effect = DROPEFFECT_MOVE;
    // The source answers the release with a drop, but with no target under the point the drag
    // still ends as cancelled.
    EXPECT_EQ(Drag({{p, MK_LBUTTON}, {p, 0}}, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(source_.feedback, std::vector<DWORD>{DROPEFFECT_NONE});
    EXPECT_TRUE(target_.calls.empty());

    // Leaving a target for an unregistered window tells the target.
    POINT in = In(registered_, 5, 5);
    // The step onto the plain window sends the leave, and the release there reaches no target, so
    // the calls end with it.
    EXPECT_EQ(Drag({{in, MK_LBUTTON}, {p, MK_LBUTTON}, {p, 0}}, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(target_.What(), (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(DragDrop, ChildWithoutTargetUsesItsParents) {
    HWND child = CreateWindowExW(0, usertest::RecordingClass(), u"child", WS_CHILD | WS_VISIBLE, 20,
                                 20, 50, 50, registered_, nullptr, nullptr, nullptr);
    usertest::Pump();
    // This is (25, 25) in the parent. The child has no registration of its own, so the search for
    // a target has to go up to its parent.
    POINT p = In(child, 5, 5);
    DWORD effect = 0;
    EXPECT_EQ(Drag({{p, MK_LBUTTON}, {p, 0}}, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(target_.What(), (std::vector<std::string>{"enter", "drop"}));
    DestroyWindow(child);
}

TEST_F(DragDrop, NothingArrivesAfterRevoke) {
    POINT a = In(registered_, 10, 10);
    DWORD effect = DROPEFFECT_MOVE;
    // Drag cannot revoke between two steps, so this test installs its own hook. Neither the later
    // move nor the release may reach the target, and not even a leave is sent.
    SetPlatformDragHook([&](PlatformDragSession& session) {
        session.Step(a, MK_LBUTTON, false);
        RevokeDragDrop(registered_);
        session.Step(a, MK_LBUTTON, false);
        session.Step(a, 0, false);
    });
    EXPECT_EQ(DoDragDrop(data_, &source_, DROPEFFECT_MOVE, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(target_.What(), std::vector<std::string>{"enter"});
}

TEST_F(DragDrop, TargetDestroyingItsWindowInDropEndsCleanly) {
    HWND doomed = Window(100, 300);
    Target target;
    ASSERT_EQ(RegisterDragDrop(doomed, &target), S_OK);
    target.onDrop = [&] {
        RevokeDragDrop(doomed);
        DestroyWindow(doomed);
    };
    POINT p = In(doomed, 10, 10);
    DWORD effect = 0;
    // The third move comes after the drop has destroyed the window and must have no effect. The
    // effect is still move, since Drop writes it before running onDrop.
    EXPECT_EQ(Drag({{p, MK_LBUTTON}, {p, 0}, {p, MK_LBUTTON}}, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
    EXPECT_FALSE(IsWindow(doomed));
    EXPECT_EQ(target.references, 1);
}

TEST_F(DragDrop, UnfinishedHookCancels) {
    POINT a = In(registered_, 10, 10);
    DWORD effect = 0;
    // The hook returns with the button still held, so the drag has no outcome of its own: it is
    // cancelled, and the target gets a leave to match its enter.
    EXPECT_EQ(Drag({{a, MK_LBUTTON}}, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(target_.What(), (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(DoDragDrop(nullptr, &source_, DROPEFFECT_COPY, &effect), E_INVALIDARG);
}

TEST_F(DragDrop, RegistrationErrors) {
    Target other;
    EXPECT_EQ(RegisterDragDrop(registered_, &other), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(RegisterDragDrop(nullptr, &other), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(RegisterDragDrop(plain_, nullptr), E_INVALIDARG);
    EXPECT_EQ(RevokeDragDrop(plain_), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(target_.references, 2); // held while registered
    // A refused registration must not keep a reference.
    EXPECT_EQ(other.references, 1);

    // Without OLE on the thread nothing registers.
    OleUninitialize();
    EXPECT_EQ(RegisterDragDrop(plain_, &other), CO_E_NOTINITIALIZED);
    // Started again so that OleUninitialize in TearDown has a call to match.
    OleInitialize(nullptr);
}

TEST_F(DragDrop, QtDropEventReachesTheTarget) {
    QWidget* widget = WidgetFromHwnd(registered_);
    ASSERT_NE(widget, nullptr);
    QMimeData mime;
    mime.setText(QStringLiteral("from Qt"));
    // Control with the left button gives copy here, while the drop below comes without modifiers
    // and gives move, so each event must be judged by its own key state.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::ControlModifier);
    QApplication::sendEvent(widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(12, 12), Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton,
                    Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
    EXPECT_EQ(target_.What(), (std::vector<std::string>{"enter", "drop"}));
    EXPECT_EQ(target_.calls[0].keys, static_cast<DWORD>(MK_LBUTTON | MK_CONTROL));
    // Qt gives the position relative to the widget, while the target has to receive it in screen
    // coordinates.
    POINT expected = In(registered_, 12, 12);
    EXPECT_EQ(target_.calls[1].point.x, expected.x);
    EXPECT_EQ(target_.dropped, std::vector<std::u16string>{u"from Qt"});
    // The window's own message for dropped files does not come.
    usertest::Pump();
    EXPECT_TRUE(usertest::MessagesOf(registered_, {WM_DROPFILES}).empty());
}

TEST(ExternalLocks, HoldAReferencePerLock) {
    Target target;
    // The count goes from 1 to 2 with the lock and back to 1 with the unlock; a second unlock
    // finds no lock and must leave it at 1.
    EXPECT_EQ(CoLockObjectExternal(&target, TRUE, FALSE), S_OK);
    EXPECT_EQ(target.references, 2);
    EXPECT_EQ(CoLockObjectExternal(&target, FALSE, TRUE), S_OK);
    EXPECT_EQ(target.references, 1);
    EXPECT_EQ(CoLockObjectExternal(&target, FALSE, TRUE), S_OK); // no lock: nothing released
    EXPECT_EQ(target.references, 1);
    EXPECT_EQ(CoLockObjectExternal(nullptr, TRUE, FALSE), E_INVALIDARG);
}

TEST_F(DragDrop, WithoutAHookQtRunsTheDrag) {
    // The offscreen platform has no pointer: Qt's drag ends at once without a drop.
    DWORD effect = DROPEFFECT_MOVE;
    // No hook is set at this point, because TearDown clears the one each test leaves behind.
    HRESULT hr = DoDragDrop(data_, &source_, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    EXPECT_TRUE(hr == DRAGDROP_S_CANCEL || hr == DRAGDROP_S_DROP);
    if (hr == DRAGDROP_S_CANCEL) {
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    }
}

TEST_F(DragDrop, QtDragMovesAndLeavesReachTheTarget) {
    QWidget* widget = WidgetFromHwnd(registered_);
    ASSERT_NE(widget, nullptr);
    QMimeData mime;
    mime.setText(QStringLiteral("moving"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    QDragMoveEvent move(QPoint(30, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::ControlModifier);
    QApplication::sendEvent(widget, &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction); // Control turns the move into a copy
    QDragLeaveEvent leave;
    QApplication::sendEvent(widget, &leave);
    EXPECT_EQ(target_.What(), (std::vector<std::string>{"enter", "over", "leave"}));
    POINT expected = In(registered_, 30, 20);
    EXPECT_EQ(target_.calls[1].point.x, expected.x);
    EXPECT_EQ(target_.calls[1].point.y, expected.y);
    EXPECT_EQ(target_.calls[1].keys, static_cast<DWORD>(MK_LBUTTON | MK_CONTROL));

    // After RevokeDragDrop a Qt drag over the window no longer reaches the target.
    ASSERT_EQ(RevokeDragDrop(registered_), S_OK);
    QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &again);
    // Still the enter, over and leave from before the target was revoked.
    EXPECT_EQ(target_.calls.size(), 3u);
}
