// The view update: deferred requests coalesced on the frame's timer into one refresh, the
// immediate update waiting while a button is held or updates are locked, event 1 with its
// pending argument, one background validation run per unchecked state, and messages and
// timers that arrive after the view went.
#include "core/view/tests/upd39fixture.h"

#include "core/automation/events.h"
#include "core/data/schemacache.h"
#include "core/document/selections.h"
#include "core/document/tests/xmlfixture.h"
#include "core/document/xmlerrors.h"
#include "core/layout/caret.h"
#include "core/view/tooltip.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Builds on the frame fixture with a one-block form and a count of the update events the owner has
// recorded. Tests that compare this count clear owner.events first, so that what loading and
// showing raised does not add to it.
class ViewUpdateTest : public ViewFrameTest {
protected:
    void LoadAndShow() {
        FormSpec form;
        form.flow = "<fo:block>" + Words(40) + "</fo:block>";
        ASSERT_TRUE(Load(MakeForm(form)));
        ShowView();
    }
    int UpdateEvents() const {
        return int(std::count(owner.events.begin(), owner.events.end(), kEventUpdateDialog));
    }
};

// Three deferred requests, the middle one asking for a refresh, must end in a single timer run 300
// ms after the last of them.
TEST_F(ViewUpdateTest, ThreeDeferredUpdatesGiveOneRefresh300msAfterTheLast) {
    LoadAndShow();
    RefreshCountingMode* mode = InstallCountingMode();
    doc->UpdateView(view.get(), false, false);
    const UINT_PTR first = doc->timerWord;
    EXPECT_NE(first, 0u);
    // The middle request passes true and the third passes false, yet pendingRefresh is still 1
    // after the third: a later request without a refresh does not take back an earlier one.
    doc->UpdateView(view.get(), true, false);
    // Without this gap the test could not tell a restarted timer from one still running since the
    // first request. That one would be due about 200 ms after the third request, short of the 290
    // ms checked below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto third = std::chrono::steady_clock::now();
    EXPECT_FALSE(doc->UpdateView(view.get(), false, false));
    EXPECT_EQ(doc->pendingRefresh, 1) << "the requests add up";
    EXPECT_EQ(mode->refreshes, 0);
    ASSERT_TRUE(PumpUntil([&] { return mode->refreshes > 0; }));
    // Ten milliseconds under the nominal 300 leave room for the timer's granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - third, std::chrono::milliseconds(290));
    EXPECT_EQ(timerRuns, 1);
    EXPECT_EQ(doc->pendingRefresh, 0);
    EXPECT_EQ(doc->timerWord, 0u);
    // The frame killed its timer: nothing runs again.
    PumpUntil([] { return false; }, 450);
    // The 450 ms of pumping are longer than one timer period, so a timer that was still set would
    // have raised this to 2.
    EXPECT_EQ(timerRuns, 1);
    EXPECT_EQ(mode->refreshes, 1);
}

// A state that holds updates back, given as the function that switches it on and off. The setter
// takes no document, so the state is shared and has to be switched off again before the test ends.
struct Holdback {
    const char* name;
    void (*set)(bool);
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const Holdback& c, std::ostream* out) {
    *out << c.name;
}

class ViewUpdateHoldback : public ViewUpdateTest, public ::testing::WithParamInterface<Holdback> {};

TEST_P(ViewUpdateHoldback, AnImmediateUpdateWaitsUntilReleased) {
    LoadAndShow();
    RefreshCountingMode* mode = InstallCountingMode();
    GetParam().set(true);
    // The answer is kept and checked after the release, so the second update below differs from
    // this one in the held state alone.
    const bool held = doc->UpdateView(view.get(), true, true);
    GetParam().set(false);
    EXPECT_FALSE(held);
    EXPECT_EQ(mode->refreshes, 0);
    EXPECT_TRUE(doc->UpdateView(view.get(), true, true));
    EXPECT_EQ(mode->refreshes, 1);
}

INSTANTIATE_TEST_SUITE_P(Holdbacks, ViewUpdateHoldback,
                         ::testing::Values(Holdback{"ButtonHeld", SetViewButtonHeld},
                                           Holdback{"Busy", SetXmlBusy}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewUpdateTest, WhileALoadErrorIsShownTheViewIsNotUpdated) {
    LoadAndShow();
    // The hook's lambda captures nothing, so it reaches the document and the tally through
    // statics. They outlive a run and are therefore set afresh each time.
    static DOC* shown = nullptr;
    static int answers = 0;
    shown = doc;
    answers = 0;
    const PLATFORM_MESSAGEBOX_HOOK previous =
        PlatformSetMessageBoxHook([](HWND, LPCWSTR, LPCWSTR, UINT) {
            // A refused update adds 1 and one that runs adds 10. A total of 1 therefore means
            // exactly one box with a refusal inside it; two refused boxes would give 2.
            answers += shown->UpdateView(shown->viewWindow, true, true) ? 10 : 1;
            return IDOK;
        });
    EXPECT_FALSE(doc->LoadDocument(_variant_t(u"<broken")));
    PlatformSetMessageBoxHook(previous);
    EXPECT_EQ(answers, 1) << "one box, and the update inside it refused";
    EXPECT_FALSE(IsXmlBusy());
}

// The refresh argument is false throughout, so the event does not depend on a refresh being asked
// for. An update that fires it resets the pending argument to 0, while a suppressed one leaves
// both the count and the argument as they were.
TEST_F(ViewUpdateTest, AnImmediateUpdateFiresEvent1WithItsPendingArgument) {
    LoadAndShow();
    owner.events.clear();
    doc->pendingEventArgument = 4;
    EXPECT_TRUE(doc->UpdateView(view.get(), false, true));
    EXPECT_EQ(UpdateEvents(), 1);
    EXPECT_EQ(doc->pendingEventArgument, 0);
    // Suppressed: the argument waits for a later update.
    doc->SetFlags(kDocNoUpdateEvent);
    doc->pendingEventArgument = 2;
    EXPECT_TRUE(doc->UpdateView(view.get(), false, true));
    EXPECT_EQ(UpdateEvents(), 1);
    EXPECT_EQ(doc->pendingEventArgument, 2);
}

TEST_F(ViewUpdateTest, WithoutAModeTheDefaultOneIsInstalledAndAPendingRelayoutRuns) {
    LoadAndShow();
    int resets = 0;
    // The lambda has no captures, so this static pointer leads it to the local counter. It is set
    // again on each run because the local's address may differ.
    static int* counter = nullptr;
    counter = &resets;
    CARETHOOKS hooks;
    hooks.resetModeStack = [](DOC*) { ++*counter; };
    const CARETHOOKS previous = SetCaretHooks(hooks);
    doc->SetFlags(kDocRelayoutPending);
    EXPECT_TRUE(doc->UpdateView(view.get(), true, true));
    SetCaretHooks(previous);
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(doc->TestFlags(kDocRelayoutPending));
}

TEST_F(ViewUpdateTest, TheTextModeMakesItsCaretAgainWhileTheViewHasTheFocus) {
    LoadAndShow();
    doc->SetCurrentMode(new SELCOMMONTEXT(doc, nullptr));
    static int carets = 0;
    carets = 0;
    CARETHOOKS hooks;
    // A call that shows the caret counts 1 and one that does not counts 100, so the final 1 stands
    // for a single call with show set.
    hooks.createCaret = [](DOC*, bool show) { carets += show ? 1 : 100; };
    const CARETHOOKS previous = SetCaretHooks(hooks);
    doc->UpdateView(view.get(), false, true);
    const int unfocused = carets;
    doc->SetStateFlag(kDocState2, true);
    doc->UpdateView(view.get(), false, true);
    SetCaretHooks(previous);
    EXPECT_EQ(unfocused, 0);
    EXPECT_EQ(carets, 1);
}

// A qualified order element holding one xs:int count. The document that LoadOrder loads, with a
// count of 12, is valid against it.
constexpr const char* kOrderSchema =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:order' "
    "xmlns='urn:order' elementFormDefault='qualified'><xs:element name='order'><xs:complexType>"
    "<xs:sequence><xs:element name='count' type='xs:int'/></xs:sequence></xs:complexType>"
    "</xs:element></xs:schema>";

class BackgroundValidationTest : public ViewUpdateTest {
protected:
    // Puts the schema into the shared collection under its namespace, sets option 5, then loads a
    // matching document. The schemaLocation value is a namespace followed by a location, the pair
    // form XML Schema defines.
    void LoadOrder(bool option5) {
        IXMLDOMSchemaCollectionPtr collection = SchemaCollection();
        ASSERT_TRUE(collection);
        IXMLDOMDocument2Ptr schema = LoadDoc(kOrderSchema);
        collection->add(_bstr_t(u"urn:order"),
                        _variant_t(static_cast<IDispatch*>(schema.GetInterfacePtr())));
        owner.document.Put(5, option5 ? 1 : 0);
        ASSERT_TRUE(Load("<order xmlns='urn:order'><count>12</count></order>"));
        doc->schemaLocation = _bstr_t(u"urn:order order.xsd");
        ShowView();
    }
};

TEST_F(BackgroundValidationTest, OneRunPerUncheckedStateWithOption5) {
    LoadOrder(true);
    ASSERT_EQ(doc->ValidationState(), 0);
    EXPECT_TRUE(doc->UpdateView(view.get(), false, true));
    EXPECT_TRUE(doc->TestFlags(kDocValidating));
    const HANDLE worker = doc->workerThread;
    // Needed before the comparison below: two null handles would be equal as well and would prove
    // nothing about a second run.
    ASSERT_NE(worker, nullptr);
    // A second update while it runs starts none.
    EXPECT_TRUE(doc->UpdateView(view.get(), false, true));
    EXPECT_EQ(doc->workerThread, worker);
    // The two updates above may have raised events of their own, so the list is emptied to leave
    // just the one that the result brings.
    owner.events.clear();
    // The worker's result arrives as a message to the frame, whose procedure passes it to
    // OnValidationResult. It therefore takes effect on this thread, while messages are pumped.
    ASSERT_TRUE(PumpUntil([&] { return docEvents > 0; }));
    EXPECT_EQ(docEvents, 1);
    EXPECT_FALSE(doc->TestFlags(kDocValidating));
    EXPECT_EQ(doc->GetValidationState(), 3) << "valid";
    EXPECT_EQ(UpdateEvents(), 1) << "the host hears of the result";
    // Checked: later updates start nothing.
    EXPECT_TRUE(doc->UpdateView(view.get(), false, true));
    EXPECT_FALSE(doc->TestFlags(kDocValidating));
}

TEST_F(BackgroundValidationTest, WithoutOption5NothingIsValidated) {
    LoadOrder(false);
    EXPECT_TRUE(doc->UpdateView(view.get(), false, true));
    EXPECT_FALSE(doc->TestFlags(kDocValidating));
    EXPECT_EQ(doc->workerThread, nullptr);
}

TEST_F(ViewUpdateTest, MessagesAndTimersAfterTheViewWentDoNoHarm) {
    LoadAndShow();
    // Leaves a deferred request waiting on the frame's timer when the view and then the frame go
    // away.
    doc->UpdateView(view.get(), true, false);
    // Read now because resetting the view deletes the object that holds the handle.
    HWND viewWindow = view->hwnd;
    view.reset();
    DestroyWindow(frame);
    doc->window = nullptr;
    // What the idle thread and the worker may still have posted.
    PostMessageW(viewWindow, WM_VIEW_HOVERTIP, 0, 0);
    PostMessageW(viewWindow, WM_VIEW_HOVERCURSOR, 0, 0);
    PostMessageW(frame, WM_FRAME_DOCEVENT, 0, 1);
    // Longer than the 300 ms delay, so a timer that had outlived its window would show up in
    // timerRuns.
    PumpUntil([] { return false; }, 400);
    // Messages posted to a destroyed window are not delivered, so the handlers are also called
    // directly with the dead handle.
    OnViewHoverTip(viewWindow, nullptr);
    OnViewHoverCursor(viewWindow, nullptr);
    // Without a frame a deferred request only waits for the next immediate update.
    EXPECT_FALSE(doc->UpdateView(nullptr, true, false));
    EXPECT_EQ(doc->timerWord, 0u);
    EXPECT_TRUE(doc->UpdateView(nullptr, true, true));
    EXPECT_EQ(timerRuns, 0);
}

} // namespace
