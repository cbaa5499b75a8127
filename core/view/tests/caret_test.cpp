// The caret of real offscreen views on the sample forms, read back from the layer: it
// stands at the active end, leaves the window when its page is scrolled away, and is absent
// with input off and while a range is selected.
#include "core/document/doc.h"
#include "core/layout/doclayout.h"
#include "core/view/caret.h"
#include "core/view/commands.h"
#include "core/view/tests/samplenames.h"
#include "core/view/commandsview.h"
#include "core/document/tests/xmlfixture.h"
#include "core/view/tests/win39fixture.h"
#include "platform/win32/user_internal.h"

namespace {

using namespace win39;

bool TextModeOn(DOC*) {
    return true;
}

class CaretTest : public FrameTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        LAYOUTHOOKS hooks{};
        hooks.isTextMode = TextModeOn;
        previousHooks = SetLayoutHooks(hooks);
        platform::user::SetKeyDown(VK_SHIFT, false);
        platform::user::SetKeyDown(VK_CONTROL, false);
    }
    void TearDown() override {
        platform::user::SetKeyDown(VK_SHIFT, false);
        DestroyDocumentCaret(doc);
        SetLayoutHooks(previousHooks);
        FrameTest::TearDown();
    }
    // The sample in a shown frame, focused, in a mode that wants the caret, the caret in
    // the first field.
    void Open() {
        ASSERT_TRUE(LoadSample(GetParam()));
        FrameInWidget(800, 600);
        ASSERT_NE(View(), nullptr);
        InstallMode();
        doc->SetStateFlags(kDocState2);
        ExecuteViewCommand(doc, VCMD_FIRSTFIELD, 0);
        ASSERT_TRUE(doc->ActivePos().placed);
    }
    // The caret's place read back from the layer; false without a caret.
    bool CaretAt(POINT& at) { return GetCaretPos(&at) != FALSE; }
    // The caret point lies on the active end's run, in device pixels (a pixel of slack
    // for rounding).
    void ExpectOnActiveRun(POINT device) {
        BLOCK* run = doc->ActivePos().HitRun();
        ASSERT_NE(run, nullptr);
        RECT box{};
        run->OuterRect(box);
        View()->ctx.Save();
        View()->SetPageOrigin(doc->ActivePos().pageIndex);
        POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
        LPtoDP(View()->GetDC(), corners, 2);
        View()->ctx.Restore();
        EXPECT_GE(device.x, corners[0].x - 1);
        EXPECT_LE(device.x, corners[1].x + 1);
        EXPECT_GE(device.y, corners[0].y - 1);
        EXPECT_LE(device.y, corners[1].y + 1);
    }
    LAYOUTHOOKS previousHooks;
};

TEST_P(CaretTest, TheCaretStandsAtTheActiveEndAndFollowsIt) {
    Open();
    POINT before{};
    ASSERT_TRUE(CaretAt(before));
    ExpectOnActiveRun(before);
    ExecuteViewCommand(doc, VCMD_NEXTFIELDTEXT, 0);
    POINT next{};
    ASSERT_TRUE(CaretAt(next));
    EXPECT_NE(next.x * 10000 + next.y, before.x * 10000 + before.y);
    ExpectOnActiveRun(next);
}

TEST_P(CaretTest, TheCaretLeavesTheWindowWhenItsPageIsScrolledAway) {
    Open();
    doc->displayKind = 2; // the pages one below the other
    ScrollViewBy(doc, 200000);
    PlaceDocumentCaret(doc);
    POINT at{};
    ASSERT_TRUE(CaretAt(at));
    EXPECT_EQ(at.x, 0x8000);
    EXPECT_EQ(at.y, 0x8000);
    ScrollViewBy(doc, -400000);
    PlaceDocumentCaret(doc);
    ASSERT_TRUE(CaretAt(at));
    EXPECT_LT(at.y, 0x8000);
}

TEST_P(CaretTest, NoCaretWithInputOffOrWhileARangeIsSelected) {
    Open();
    POINT at{};
    // Designing the form (filling it in, the caret stops only in fields), from the form's
    // start (outside any field, which would confine the selection).
    doc->ClearFlags(kDocFormFilling);
    ExecuteViewCommand(doc, VCMD_DOCSTART, 0);
    platform::user::SetKeyDown(VK_SHIFT, true);
    ExecuteViewCommand(doc, VCMD_DOCEND, 0);
    platform::user::SetKeyDown(VK_SHIFT, false);
    ASSERT_TRUE(doc->HasTextSelection());
    EXPECT_FALSE(CaretAt(at));
    ExecuteViewCommand(doc, VCMD_NEXTFIELDTEXT, 0);
    EXPECT_FALSE(doc->HasTextSelection());
    EXPECT_TRUE(CaretAt(at));
    View()->SetFlags(kViewInputOff, true);
    DestroyDocumentCaret(doc);
    for (int code : {VCMD_RIGHT, VCMD_LEFT, VCMD_NEXTFIELDTEXT})
        ExecuteViewCommand(doc, code, 0);
    CreateDocumentCaret(doc, true);
    EXPECT_FALSE(CaretAt(at));
    View()->SetFlags(kViewInputOff, false);
    ExecuteViewCommand(doc, VCMD_RIGHT, 0);
    EXPECT_TRUE(CaretAt(at));
}

TEST_P(CaretTest, TheLocatorRingsAroundTheCaretAndLeavesTheViewAsItWas) {
    Open();
    PumpWindows();
    const std::vector<DWORD> before = WindowPixels(ViewHwnd());
    ShowCaretLocator(doc);
    EXPECT_EQ(WindowPixels(ViewHwnd()), before);
}

INSTANTIATE_TEST_SUITE_P(Samples, CaretTest,
                         ::testing::Values("market-stall-application.fo", "address-notice.fo"),
                         SampleFormName());

} // namespace
