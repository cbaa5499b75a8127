// The mode stack on real frames over the sample form: pushing and ending modes, the
// default mode a document's state asks for, the key table every mode shares, Escape as a
// key and as a character (one press ends a pushed mode), Insert and the overwrite option,
// a read-only document in the plain base mode, attaching to the view, and hostile input
// (Escape storms, a mode ended in its own handler, a zero-size view). Every mode made here
// is counted, so each test also checks that each one was destroyed exactly once.
#include "core/document/selections.h"
#include "core/document/tests/xmlfixture.h"
#include "core/interaction/modes.h"
#include "core/view/commands.h"
#include "core/view/tests/win39fixture.h"
#include "core/view/viewinput.h"
#include "platform/win32/user_internal.h"

#include <typeinfo>

namespace {

using namespace win39;

struct ModeLog {
    int live = 0;      // counted modes alive
    int destroyed = 0; // counted modes destroyed
    std::vector<std::string> lines;
};
ModeLog& Modes() {
    static ModeLog log;
    return log;
}

// A mode with the base's behaviour that counts itself and notes what it is asked.
class CountedMode : public SELOBJ {
public:
    CountedMode(DOC* doc, std::string name) : SELOBJ(doc), name(std::move(name)) { ++Modes().live; }
    ~CountedMode() override {
        --Modes().live;
        ++Modes().destroyed;
    }
    bool Command(int code, LPARAM argument) override {
        Modes().lines.push_back(name + " Command " + std::to_string(code) + " " +
                                std::to_string(argument));
        return SELOBJ::Command(code, argument);
    }
    bool Copy() override {
        Modes().lines.push_back(name + " Copy");
        return true;
    }
    bool Paste() override {
        Modes().lines.push_back(name + " Paste");
        return true;
    }
    void ViewAttached(ViewWindow* view) override {
        Modes().lines.push_back(name +
                                (View() == view && view != nullptr ? " attached" : " detached"));
    }
    std::string name;
};

class ModeStackTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Modes() = ModeLog();
        SetButtonTrackingFlag(false);
    }
    void TearDown() override {
        platform::user::SetKeyDown(VK_CONTROL, false);
        platform::user::SetKeyDown(VK_SHIFT, false);
        FrameTest::TearDown();
        // The document went with its whole stack: every counted mode is gone.
        EXPECT_EQ(Modes().live, 0);
    }
    void Open(int w = 700, int h = 600) {
        ASSERT_TRUE(LoadSample("market-stall-application.fo"));
        FrameInWidget(w, h);
        ASSERT_NE(View(), nullptr);
        SetFocus(ViewHwnd());
        doc->SetFocusState(true);
        doc->ResetModeStack();
        doc->CurrentMode()->AttachView(View(), true);
    }
    CountedMode* Push(const std::string& name) {
        auto* mode = new CountedMode(doc, name);
        PushMode(doc, mode);
        return mode;
    }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam = 0) {
        return SendMessageW(ViewHwnd(), msg, wParam, lParam);
    }
    // One Escape press: the key, then the character.
    void PressEscape() {
        Send(WM_KEYDOWN, VK_ESCAPE);
        Send(WM_CHAR, 27);
    }
    bool OverwriteOption() {
        _variant_t value;
        doc->Owner()->get_Option(25, &value);
        return value.vt != VT_EMPTY && LONG(value) == 1;
    }
};

TEST_F(ModeStackTest, AnEditableDocumentsDefaultModeIsTheTextMode) {
    Open();
    EXPECT_NE(dynamic_cast<SELCOMMONTEXT*>(doc->CurrentMode()), nullptr);
    EXPECT_TRUE(doc->IsTextMode());
    EXPECT_EQ(doc->CurrentMode()->View(), View());
    EXPECT_EQ(doc->CurrentMode()->Previous(), nullptr);
}

TEST_F(ModeStackTest, EndingAPushedModeGivesControlBackToTheModeBeneathWithItsView) {
    Open();
    SELOBJ* text = doc->CurrentMode();
    CountedMode* ruler = Push("ruler");
    EXPECT_EQ(ruler->Previous(), text);
    EXPECT_EQ(doc->CurrentMode(), ruler);
    EXPECT_FALSE(doc->IsTextMode());
    ruler->EndMode();
    EXPECT_EQ(doc->CurrentMode(), text);
    EXPECT_EQ(text->View(), View());
    EXPECT_EQ(Modes().destroyed, 1);
}

TEST_F(ModeStackTest, OneEscapePressEndsAPushedModeAndLeavesAFreshTextModeAttached) {
    Open();
    Push("ruler");
    PressEscape();
    // The key ended the ruler through its Command; the character ended the text mode
    // beneath, and the stack ran empty into a new default mode.
    EXPECT_EQ(Modes().lines, (std::vector<std::string>{"ruler Command 10 0"}));
    EXPECT_EQ(Modes().live, 0);
    ASSERT_NE(doc->CurrentMode(), nullptr);
    EXPECT_TRUE(doc->IsTextMode());
    EXPECT_EQ(doc->CurrentMode()->Previous(), nullptr);
    EXPECT_EQ(doc->CurrentMode()->View(), View());
}

TEST_F(ModeStackTest, AModeEndedInsideItsOwnHandlerIsDestroyedOnceAndTheOneBelowTakesOver) {
    Open();
    CountedMode* lower = Push("lower");
    Push("upper");
    Send(WM_KEYDOWN, VK_ESCAPE); // the upper mode's Command ends it
    EXPECT_EQ(doc->CurrentMode(), lower);
    EXPECT_EQ(Modes().destroyed, 1);
    Send(WM_CHAR, 27); // the character ends the lower one
    EXPECT_EQ(Modes().destroyed, 2);
    EXPECT_TRUE(doc->IsTextMode());
}

TEST_F(ModeStackTest, EscapeStormsLeaveOneTextModeAndDestroyEveryModeOnce) {
    Open();
    for (int i = 0; i < 20; ++i)
        Push("m" + std::to_string(i));
    for (int i = 0; i < 60; ++i) {
        PressEscape();
        Send(WM_CHAR, 27);
        if (i % 7 == 0) Push("late");
    }
    PressEscape();
    EXPECT_EQ(Modes().live, 0);
    EXPECT_EQ(Modes().destroyed, 20 + 9);
    ASSERT_NE(doc->CurrentMode(), nullptr);
    EXPECT_EQ(doc->CurrentMode()->Previous(), nullptr);
    EXPECT_TRUE(doc->IsTextMode());
}

TEST_F(ModeStackTest, ResettingTheStackAndClosingTheDocumentDestroyEachModeOnce) {
    Open();
    Push("a");
    Push("b");
    doc->ResetModeStack();
    EXPECT_EQ(Modes().destroyed, 2);
    EXPECT_TRUE(doc->IsTextMode());
    Push("c");
    Push("d");
    // TearDown closes the document with both still on the stack.
}

struct KeyCase {
    const char* name;
    WPARAM key;
    int command; // -1: the key is not mapped
};
const KeyCase kKeys[] = {
    {"End", VK_END, VCMD_END},
    {"Home", VK_HOME, VCMD_HOME},
    {"Left", VK_LEFT, VCMD_LEFT},
    {"Up", VK_UP, VCMD_UP},
    {"Right", VK_RIGHT, VCMD_RIGHT},
    {"Down", VK_DOWN, VCMD_DOWN},
    {"Delete", VK_DELETE, VCMD_DELETE},
    {"Escape", VK_ESCAPE, VCMD_ESCAPE},
    {"LetterA", 'A', -1},
    {"F5", VK_F5, -1},
};
class KeyTable : public ModeStackTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, KeysBecomeViewCommandsOfTheCurrentMode) {
    Open();
    const KeyCase& c = GetParam();
    CountedMode* mode = Push("mode");
    const bool handled = mode->KeyDown(c.key, 0);
    EXPECT_EQ(handled, c.command >= 0);
    const std::vector<std::string> expected =
        c.command >= 0
            ? std::vector<std::string>{"mode Command " + std::to_string(c.command) + " 0"}
            : std::vector<std::string>{};
    EXPECT_EQ(Modes().lines, expected);
}
INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModeStackTest, InsertFlipsOverwriteTypingAndStoresOption25) {
    Open();
    ASSERT_FALSE(doc->IsOverwriteMode());
    Send(WM_KEYDOWN, VK_INSERT);
    EXPECT_TRUE(doc->IsOverwriteMode());
    EXPECT_TRUE(OverwriteOption());
    Send(WM_KEYDOWN, VK_INSERT);
    EXPECT_FALSE(doc->IsOverwriteMode());
    EXPECT_FALSE(OverwriteOption());
}

TEST_F(ModeStackTest, CtrlAndShiftInsertReachCopyAndPasteWithoutTogglingOverwrite) {
    Open();
    Push("mode");
    platform::user::SetKeyDown(VK_CONTROL, true);
    Send(WM_KEYDOWN, VK_INSERT);
    platform::user::SetKeyDown(VK_CONTROL, false);
    platform::user::SetKeyDown(VK_SHIFT, true);
    Send(WM_KEYDOWN, VK_INSERT);
    platform::user::SetKeyDown(VK_SHIFT, false);
    EXPECT_EQ(Modes().lines, (std::vector<std::string>{"mode Copy", "mode Paste"}));
    EXPECT_FALSE(doc->IsOverwriteMode());
}

TEST_F(ModeStackTest, AReadOnlyDocumentGetsThePlainBaseModeThatHandsClicksToHotSpots) {
    Open();
    doc->SetStatusBit3();
    doc->ResetModeStack();
    SELOBJ* mode = doc->CurrentMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(typeid(*mode), typeid(SELOBJ));
    EXPECT_FALSE(doc->IsTextMode());
    EXPECT_EQ(mode->Click(ACTIVERECT{}, POINT{10, 10}), CLICK_REPLACEMODE);
    EXPECT_EQ(mode->RightClick(ACTIVERECT{}, POINT{10, 10}, 0), 1);
    EXPECT_FALSE(mode->Command(VCMD_TYPECHAR, 'x'));
    // A click with no hot spot that makes a mode leaves the plain mode in place.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
    ASSERT_NE(doc->CurrentMode(), nullptr);
    EXPECT_EQ(typeid(*doc->CurrentMode()), typeid(SELOBJ));
    EXPECT_FALSE(ButtonTrackingFlag());
}

TEST_F(ModeStackTest, AttachingRunsTheHookOnceAndDetachingSeesNoView) {
    Open();
    CountedMode* mode = Push("mode");
    mode->AttachView(View(), true);
    mode->AttachView(View(), true);
    EXPECT_EQ(mode->View(), View());
    mode->AttachView(View(), false);
    mode->AttachView(View(), false);
    EXPECT_EQ(mode->View(), nullptr);
    EXPECT_EQ(Modes().lines, (std::vector<std::string>{"mode attached", "mode detached"}));
}

TEST_F(ModeStackTest, EndModeClearsTheTrackingFlag) {
    Open();
    Push("mode");
    SetButtonTrackingFlag(true);
    doc->CurrentMode()->EndMode();
    EXPECT_FALSE(ButtonTrackingFlag());
}

TEST_F(ModeStackTest, AZeroSizeViewTakesKeysCharactersAndClicks) {
    Open(0, 0);
    Push("mode");
    for (WPARAM key : {VK_NEXT, VK_PRIOR, VK_INSERT, VK_DOWN, VK_ESCAPE})
        Send(WM_KEYDOWN, key);
    for (WPARAM ch : {WPARAM('a'), WPARAM(8), WPARAM(13), WPARAM(27)})
        Send(WM_CHAR, ch);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
    Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(0, 0));
    EXPECT_EQ(Modes().live, 0);
    EXPECT_NE(doc->CurrentMode(), nullptr);
}

} // namespace
