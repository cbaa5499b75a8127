// The view's input on real frames over the sample forms: clicks, right clicks, moves,
// the wheel, keys and characters reach a recording mode as the mode protocol says (the
// click and right-click answers as cases, Escape ending the mode, ignored control
// characters), the cursor of each type, the middle-button panning, typed characters in
// the DOM and on the page with one undo step per typing group, and hostile input.
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/preview.h"
#include "core/view/commands.h"
#include "core/view/inputservices.h"
#include "core/view/tests/win39fixture.h"
#include "core/view/tooltip.h"
#include "core/view/viewinput.h"
#include "platform/win32/user_internal.h"

#include <climits>

namespace {

using namespace win39;

// What the modes and the hot spots hear, and how the fakes answer.
struct InputRecord {
    // One line per call, from modes and hot-spot services alike, in the order they happen. Tests
    // compare the whole list, so it checks the order between the two as well as the calls.
    std::vector<std::string> log;
    // Hot-spot event codes that the event service answers with false. They are still logged, since
    // the service notes the code before it looks here.
    std::vector<int> refusedEvents;
    // When false, createMode logs its call and returns null.
    bool spotMakesMode = true;
    bool matches = true;
    bool hoverTakes = false;
    bool tracking = false;
    // Off by default, so commands stop at the log. The typing tests switch it on to let them go
    // through ExecuteViewCommand and change the document.
    bool forward = false;
    int spotCursor = 1;
    int dragStart = 0;
    int spotRightCode = 0; // the right-click answer of the modes that hot spots make
    int32_t panningSpeed = 0;
    DWORD panningStart = 0;
};
// One record for the whole program, because the service lambdas capture nothing and mode
// destructors write to it too. SetUp replaces it with a fresh one for each test.
InputRecord& Record() {
    static InputRecord record;
    return record;
}
void Note(const std::string& line) {
    Record().log.push_back(line);
}

// A mode that logs each call under its name and then gives a preset answer. Click and right-click
// answers are members, so stacked modes can differ; tracking, hover and drag answers come from the
// shared record.
class InputMode : public SELOBJ {
public:
    InputMode(DOC* doc, SELOBJ* previous, std::string name)
        : SELOBJ(doc, previous), name(std::move(name)) {}
    // The line shows at which point of a click a mode is ended, for example before "create mode 1"
    // when a mode is replaced.
    ~InputMode() override { Note(name + " deleted"); }

    int Click(const ACTIVERECT&, POINT) override {
        Note(name + " Click");
        return clickCode;
    }
    bool ClickOnHotSpot(const ACTIVERECT&, POINT) override {
        Note(name + " ClickOnHotSpot");
        return clickOnHotSpot;
    }
    void BeginTrack(ViewWindow*, POINT, int, int flag) override {
        Note(name + " BeginTrack " + std::to_string(flag));
    }
    void ButtonUp(ViewWindow*, int) override { Note(name + " ButtonUp"); }
    void CancelTrack() override { Note(name + " CancelTrack"); }
    bool IsTracking() const override { return Record().tracking; }
    bool Hover(ViewWindow*, POINT, const ACTIVERECT&) override {
        Note(name + " Hover");
        return Record().hoverTakes;
    }
    int DragStart(ViewWindow*, POINT) override {
        Note(name + " DragStart");
        return Record().dragStart;
    }
    void DragTo(ViewWindow*, POINT) override { Note(name + " DragTo"); }
    int RightClick(const ACTIVERECT&, POINT, BYTE) override {
        Note(name + " RightClick");
        return rightCode;
    }
    int ContextMenu(const ACTIVERECT&, ViewWindow*, POINT, int) override {
        Note(name + " ContextMenu");
        return 0;
    }
    bool KeyDown(WPARAM key, LPARAM) override {
        Note(name + " KeyDown " + std::to_string(key));
        return true;
    }
    void ViewNotify2(WPARAM value, bool flag) override {
        Note(name + " wheel " + std::to_string(value) + (flag ? " down" : " up"));
    }
    // As the text mode will: commands go to the command entry.
    bool Command(int code, LPARAM argument) override {
        Note(name + " Command " + std::to_string(code) + " " + std::to_string(argument));
        return Record().forward ? ExecuteViewCommand(Document(), code, LPARAM(argument)) : true;
    }

    std::string name;
    int clickCode = 0;
    bool clickOnHotSpot = false;
    int rightCode = 0;
};

// Turns the current mode into text that the case tables can hold. The stopper has a name of its
// own because pushing over a stale hot spot installs one in place of an InputMode.
std::string NameOf(SELOBJ* mode) {
    if (mode == nullptr) return "(none)";
    if (auto* input = dynamic_cast<InputMode*>(mode)) return input->name;
    if (dynamic_cast<SELSTOPPER*>(mode) != nullptr) return "stopper";
    return "(other)";
}

INPUTSERVICES RecordingServices() {
    INPUTSERVICES s;
    s.findActiveAreaAt = [](ViewWindow*, POINT) { return ACTIVERECT{HotSpotKind::Run}; };
    s.cursorId = [](const ACTIVERECT&) { return Record().spotCursor; };
    s.createMode = [](DOC* doc, const ACTIVERECT&, int flag, SELOBJ* previous) -> SELOBJ* {
        Note("create mode " + std::to_string(flag));
        if (!Record().spotMakesMode) return nullptr;
        auto* made = new InputMode(doc, previous, "spot");
        // A mode made here answers right clicks with the record's code, which lets a test chain
        // one hand-over to the next.
        made->rightCode = Record().spotRightCode;
        return made;
    };
    s.action = [](DOC*, const ACTIVERECT&, POINT) { Note("action"); };
    s.contextAction = [](DOC*, const ACTIVERECT&, POINT) { Note("context action"); };
    s.doubleClickAction = [](DOC*, const ACTIVERECT&) { Note("double-click action"); };
    s.matches = [](const ACTIVERECT&, WORD) { return Record().matches; };
    s.event = [](DOC*, const ACTIVERECT&, int code) {
        Note("event " + std::to_string(code));
        const auto& refused = Record().refusedEvents;
        return std::find(refused.begin(), refused.end(), code) == refused.end();
    };
    s.createPanning = [](DOC* doc, SELOBJ* previous) -> SELOBJ* {
        return new InputMode(doc, previous, "panning");
    };
    // Panning is recognised by the name createPanning gives, so no timer or real panning mode is
    // involved.
    s.isPanning = [](const SELOBJ* mode) {
        auto* input = dynamic_cast<const InputMode*>(mode);
        return input != nullptr && input->name == "panning";
    };
    s.panningStart = [](const SELOBJ*) { return Record().panningStart; };
    s.panningSpeed = [](const SELOBJ*) { return Record().panningSpeed; };
    s.selectElements = [](DOC*, const char16_t*) { Note("select elements"); };
    return s;
}

// Packs a wheel message: keys in the low word, the signed delta in the high word. Narrowing to 16
// bits first keeps the sign out of the rest: Wheel(0, -120) gives 0xFF880000.
WPARAM Wheel(WORD keys, int delta) {
    return WPARAM(DWORD(keys) | (DWORD(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16));
}

// Packs client coordinates as a mouse message does, 16 signed bits each. At(-30, -30) gives
// 0xFFE2FFE2, which the receiver must read back as signed values.
LPARAM At(int x, int y) {
    const auto x16 = static_cast<uint16_t>(static_cast<int16_t>(x));
    const auto y16 = static_cast<uint16_t>(static_cast<int16_t>(y));
    return LPARAM(DWORD(x16) | (DWORD(y16) << 16));
}

// Runs the view's real message handling in a frame, with recording modes and services in place of
// the real ones. Open must come first in a test: it loads the sample, gives the view the focus and
// stacks the two modes.
class ViewInputTest : public FrameTest {
protected:
    INPUTSERVICES savedServices;
    CARETHOOKS savedHooks;
    // Neither pointer owns its mode. The document's mode stack deletes them, so a test must not
    // use `first` after a click or key that ends it.
    InputMode* below = nullptr;
    InputMode* first = nullptr;

    void SetUp() override {
        FrameTest::SetUp();
        Record() = InputRecord();
        savedServices = SetInputServices(RecordingServices());
        // Starts from the hooks in force and replaces two of them, so the others, such as the
        // hover-cursor update, keep working.
        CARETHOOKS hooks = CaretHooks();
        hooks.modeCommand = [](DOC*, SELOBJ* mode, void* argument, WORD code) {
            return mode->Command(code, LPARAM(reinterpret_cast<intptr_t>(argument)));
        };
        // Stands for installing the default mode: the stack is emptied and one mode named
        // "default" takes its place, which a test can recognise in the log.
        hooks.resetModeStack = [](DOC* doc) {
            DestroyModeStack(doc);
            doc->SetCurrentMode(new InputMode(doc, nullptr, "default"));
        };
        savedHooks = SetCaretHooks(hooks);
        SetViewButtonHeld(false);
        ScrollActionFlag() = false;
    }
    // Services, hooks, the held flag and the key states belong to the program and not to the
    // fixture. They are put back here so that a test that stops half-way does not leave a key down
    // for the next one.
    void TearDown() override {
        SetInputServices(savedServices);
        SetCaretHooks(savedHooks);
        SetViewButtonHeld(false);
        platform::user::SetKeyDown(VK_CONTROL, false);
        platform::user::SetKeyDown(VK_LBUTTON, false);
        FrameTest::TearDown();
    }

    void Open(const char* sample) {
        ASSERT_TRUE(LoadSample(sample));
        FrameInWidget(700, 600);
        ASSERT_NE(View(), nullptr);
        ASSERT_NE(doc->FirstPage(), nullptr);
        // The view has the focus (a focus gain from another window reads the buttons).
        SetFocus(ViewHwnd());
        doc->SetFocusState(true);
        // The recording modes: "first" over "below".
        DestroyModeStack(doc);
        // `below` is passed to `first` as its previous mode, so ending `first` makes `below`
        // current. That is how the tests tell an ended mode from a replaced one.
        below = new InputMode(doc, nullptr, "below");
        first = new InputMode(doc, below, "first");
        doc->SetCurrentMode(first);
        // Loading, framing and the focus change may have logged lines; tests start from an empty
        // log.
        Record().log.clear();
    }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) {
        // SendMessage returns after the window procedure has run, so the log and the mode can be
        // checked at once.
        return SendMessageW(ViewHwnd(), msg, wParam, lParam);
    }
    std::vector<std::string> Log() { return Record().log; }
    // The log without the hover updates that follow each mode command.
    std::vector<std::string> WithoutHover() {
        std::vector<std::string> lines;
        // Drops lines ending in the six characters " Hover", such as "first Hover". The length
        // test comes first because size() - 6 is unsigned and would wrap for a shorter line.
        for (const std::string& line : Record().log)
            if (line.size() < 6 || line.compare(line.size() - 6, 6, " Hover") != 0)
                lines.push_back(line);
        return lines;
    }
    bool Logged(const std::string& line) {
        const auto& log = Record().log;
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

using Lines = std::vector<std::string>;

// ----- left clicks

struct ClickCase {
    const char* name;
    // What `first` answers from Click. The view chooses from it whether to keep, replace, end or
    // cover the mode, and whether to begin a track.
    int code;
    bool onHotSpot;   // the mode's ClickOnHotSpot answer
    bool spotMatches; // the hot spot matches the hover generation
    bool refuses103;  // the hot spot refuses the click
    Lines log;
    const char* current;
    // The expected ViewButtonHeld after the press. It stands apart from the capture: NotHandled
    // expects no track, yet the view keeps the mouse.
    bool tracking;
};

void PrintTo(const ClickCase& c, std::ostream* out) {
    *out << c.name;
}

class LeftClick : public ViewInputTest, public ::testing::WithParamInterface<ClickCase> {};

// Sends one press and compares the whole call order. With code 2, for instance, `first` is
// deleted, then the hot spot makes its mode, then event 116 is raised, and last the new mode
// begins the track. Event 116 closes the click even when the hot spot has refused it.
TEST_P(LeftClick, ActsOnTheModesAnswer) {
    const ClickCase& c = GetParam();
    Open("address-notice.fo");
    first->clickCode = c.code;
    first->clickOnHotSpot = c.onHotSpot;
    Record().matches = c.spotMatches;
    // Refusing this event keeps the click from the mode: the expected log goes from event 103
    // straight to 116 with no Click between them.
    if (c.refuses103) Record().refusedEvents = {kHotSpotClick};
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(120, 80));
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(NameOf(doc->CurrentMode()), c.current);
    EXPECT_EQ(ViewButtonHeld(), c.tracking);
    EXPECT_EQ(doc->TestStateFlags(0x1000), 0u) << "the click's state bit is cleared";
    // Ending a mode lets go of the mouse; otherwise the view keeps it until the button is up.
    const bool ended = c.code == CLICK_ENDMODE || c.code == CLICK_ENDNOTRACK;
    EXPECT_EQ(GetCapture(), ended ? nullptr : ViewHwnd());
}

// clang-format off
const ClickCase kClickCases[] = {
    // name, code, ClickOnHotSpot answer, spot matches, spot refuses 103, log, mode after, tracking
    {"NotHandled", 0, false, true, false,
     {"event 103", "first Click", "event 116"}, "first", false},
    {"Handled", 1, false, true, false,
     {"event 103", "first Click", "event 116", "first BeginTrack 1"}, "first", true},
    {"ReplaceMode", 2, false, true, false,
     {"event 103", "first Click", "first deleted", "create mode 1", "event 116", "spot BeginTrack 1"}, "spot", true},
    {"EndMode", 3, false, true, false,
     {"event 103", "first Click", "first deleted", "event 116", "below BeginTrack 1"}, "below", true},
    {"PushModeOfAMatchingHotSpot", 4, false, true, false,
     {"event 103", "first Click", "create mode 1", "event 116", "spot BeginTrack 1"}, "spot", true},
    {"PushStopperOverAStaleHotSpot", 4, false, false, false,
     {"event 103", "first Click", "event 116"}, "stopper", true},
    {"ModeTakesTheHotSpotAndTracks", 5, true, true, false,
     {"event 103", "first Click", "first ClickOnHotSpot", "event 116", "first BeginTrack 1"}, "first", true},
    {"ModeTakesTheHotSpotWithoutTracking", 5, false, true, false,
     {"event 103", "first Click", "first ClickOnHotSpot", "event 116"}, "first", false},
    {"HotSpotAction", 6, false, true, false,
     {"event 103", "first Click", "action", "event 116"}, "first", false},
    {"EndWithoutTracking", 7, false, true, false,
     {"event 103", "first Click", "first deleted", "event 116"}, "below", false},
    {"OtherCodeTracks", 9, false, true, false,
     {"event 103", "first Click", "event 116", "first BeginTrack 1"}, "first", true},
    {"RefusedByTheHotSpot", 1, false, true, true,
     {"event 103", "event 116"}, "first", false},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Codes, LeftClick, ::testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewInputTest, AClickWithoutAModeInstallsTheDefaultModeBeforeTracking) {
    Open("market-stall-application.fo");
    // With the stack empty there is no mode to ask, so neither event 103 nor a Click is expected.
    // The resetModeStack hook supplies "default", which then begins the track.
    DestroyModeStack(doc);
    Record().log.clear();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
    EXPECT_EQ(Log(), (Lines{"default BeginTrack 1"}));
    EXPECT_TRUE(ViewButtonHeld());
}

// The first press pushes "spot" over `first`. The second must go to "spot", whose answer is 0, so
// no BeginTrack follows its Click.
TEST_F(ViewInputTest, TheSecondOfTwoClicksGoesToTheModeTheFirstPushed) {
    Open("address-notice.fo");
    first->clickCode = CLICK_PUSHMODE;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
    Send(WM_LBUTTONUP, 0, At(100, 100));
    Record().log.clear();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
    EXPECT_EQ(Log(), (Lines{"event 103", "spot Click", "event 116"}));
}

TEST_F(ViewInputTest, ButtonUpReleasesTheTrackAndTheCapture) {
    Open("address-notice.fo");
    first->clickCode = CLICK_HANDLED;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
    Record().log.clear();
    Send(WM_LBUTTONUP, 0, At(110, 100));
    EXPECT_EQ(Log(), (Lines{"event 105", "first ButtonUp"}));
    EXPECT_FALSE(ViewButtonHeld());
    EXPECT_EQ(GetCapture(), nullptr);
    // A hot spot refusing the button-up keeps it from the mode.
    Record().refusedEvents = {kHotSpotButtonUp};
    Record().log.clear();
    Send(WM_LBUTTONUP, 0, At(110, 100));
    EXPECT_EQ(Log(), (Lines{"event 105"}));
}

// No line from `first` may appear: the hot spot is asked with event 104, and its action runs
// unless it refuses.
TEST_F(ViewInputTest, ADoubleClickRunsTheHotSpotsActionWithoutTheMode) {
    Open("address-notice.fo");
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(100, 100));
    EXPECT_EQ(Log(), (Lines{"event 104", "double-click action"}));
    Record().refusedEvents = {kHotSpotDoubleClick};
    Record().log.clear();
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(100, 100));
    EXPECT_EQ(Log(), (Lines{"event 104"}));
}

// ----- right clicks

struct RightClickCase {
    const char* name;
    int code;
    // False makes createMode return null, the case where a push finds nothing to push and the mode
    // stays as it was.
    bool spotMakesMode;
    Lines log;
    const char* current;
};

void PrintTo(const RightClickCase& c, std::ostream* out) {
    *out << c.name;
}

class RightClick : public ViewInputTest, public ::testing::WithParamInterface<RightClickCase> {};

// Codes 2 and 4 offer the same click again to the mode the hot spot makes, so event 106 and
// RightClick appear twice. Code 2 deletes `first` and creates with flag 0; code 4 keeps it
// underneath and creates with flag 1. The new mode answers 0, which ends the chain, and event 115
// closes the click.
TEST_P(RightClick, ActsOnTheModesAnswer) {
    const RightClickCase& c = GetParam();
    Open("market-stall-application.fo");
    first->rightCode = c.code;
    Record().spotMakesMode = c.spotMakesMode;
    Send(WM_RBUTTONDOWN, MK_RBUTTON, At(150, 90));
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(NameOf(doc->CurrentMode()), c.current);
    EXPECT_EQ(GetCapture(), nullptr);
}

// clang-format off
const RightClickCase kRightClickCases[] = {
    // name, code, the hot spot makes a mode, log, mode after
    {"Nothing", 0, true, {"event 106", "first RightClick", "event 115"}, "first"},
    {"ReplaceAndOfferAgain", 2, true,
     {"event 106", "first RightClick", "first deleted", "create mode 0", "event 106", "spot RightClick", "event 115"}, "spot"},
    {"EndMode", 3, true, {"event 106", "first RightClick", "first deleted", "event 115"}, "below"},
    {"PushAndOfferAgain", 4, true,
     {"event 106", "first RightClick", "create mode 1", "event 106", "spot RightClick", "event 115"}, "spot"},
    {"PushNothing", 4, false, {"event 106", "first RightClick", "create mode 1", "event 115"}, "first"},
    {"InvalidateOnly", 5, true, {"event 106", "first RightClick", "event 115"}, "first"},
    {"ContextMenu", 6, true, {"event 106", "first RightClick", "first ContextMenu", "event 115"}, "first"},
    {"InvalidateOnlyToo", 7, true, {"event 106", "first RightClick", "event 115"}, "first"},
    {"ContextAction", 8, true, {"event 106", "first RightClick", "context action", "event 115"}, "first"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Codes, RightClick, ::testing::ValuesIn(kRightClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewInputTest, ModesHandingTheRightClickOnForeverAreCutShort) {
    Open("market-stall-application.fo");
    first->rightCode = 2;
    // Each replacement now asks to be replaced in turn, so the hand-over would not end by itself.
    // The view must stop after fewer than ten offers and still raise the closing event 115.
    Record().spotRightCode = 2;
    Send(WM_RBUTTONDOWN, MK_RBUTTON, At(150, 90));
    const auto offers = std::count(Record().log.begin(), Record().log.end(), "spot RightClick");
    EXPECT_GT(offers, 0);
    EXPECT_LT(offers, 10);
    EXPECT_TRUE(Logged("event 115"));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ViewInputTest, ARightClickDuringALeftTrackCancelsIt) {
    Open("market-stall-application.fo");
    // Sets the flag directly instead of pressing the button, so the log holds nothing but what the
    // right click does. No event 106 is expected, as the click is used up by the cancel.
    SetViewButtonHeld(true);
    Send(WM_RBUTTONDOWN, MK_RBUTTON, At(150, 90));
    EXPECT_EQ(Log(), (Lines{"first CancelTrack"}));
}

TEST_F(ViewInputTest, ARightClickWithoutTheFocusDoesNothing) {
    Open("market-stall-application.fo");
    doc->SetFocusState(false);
    // This answer would bring up the context menu, so the empty log shows that neither the hot
    // spot nor the mode was asked.
    first->rightCode = 6;
    Send(WM_RBUTTONDOWN, MK_RBUTTON, At(150, 90));
    EXPECT_TRUE(Log().empty());
}

// ----- characters and keys

struct CharCase {
    const char* name;
    WPARAM character;
    Lines log;
};

void PrintTo(const CharCase& c, std::ostream* out) {
    *out << c.name;
}

class Character : public ViewInputTest, public ::testing::WithParamInterface<CharCase> {};

// Hover lines are left out because each mode command is followed by a hover update, which is not
// what the table describes.
TEST_P(Character, BecomesItsViewCommand) {
    Open("address-notice.fo");
    Send(WM_CHAR, GetParam().character, 1);
    EXPECT_EQ(WithoutHover(), GetParam().log);
}

// Editing keys have commands of their own with argument 0, while other characters go out as
// command 12 with the UTF-16 unit as argument: 'k' gives 107 and 0xD83D gives 55357. Surrogate
// halves pass through one by one here; the typing tests below cover how they join.
const CharCase kCharCases[] = {
    {"Backspace", 8, {"first Command 31 0"}},
    {"Tab", 9, {"first Command 11 0"}},
    {"CtrlEnter", 10, {"first Command 7 0"}},
    {"Enter", 13, {"first Command 9 0"}},
    {"EscapeEndsTheMode", 27, {"first deleted"}},
    {"Space", 32, {"first Command 12 32"}},
    {"Letter", 'k', {"first Command 12 107"}},
    {"NoBreakSpace", 0xA0, {"first Command 12 160"}},
    {"LastOfThePlane", 0xFFFF, {"first Command 12 65535"}},
    {"Delete", 0x7F, {"first Command 12 127"}},
    {"HighSurrogateHalf", 0xD83D, {"first Command 12 55357"}},
    {"LowSurrogateHalf", 0xDE00, {"first Command 12 56832"}},
};
INSTANTIATE_TEST_SUITE_P(Table, Character, ::testing::ValuesIn(kCharCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewInputTest, OtherControlCharactersAreIgnored) {
    Open("address-notice.fo");
    for (WPARAM c = 0; c < 32; ++c) {
        // These five codes have an action of their own in the table above. The other 27 codes
        // below 32 must leave both the log and the mode untouched.
        if (c == 8 || c == 9 || c == 10 || c == 13 || c == 27) continue;
        Send(WM_CHAR, c, 1);
    }
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(doc->CurrentMode(), first);
}

// Escape deletes `first`, so the letter that follows must reach `below` and not the mode that was
// current when the keys began.
TEST_F(ViewInputTest, EscapeEndsTheModeSoThePreviousOneTakesTheNextCharacter) {
    Open("address-notice.fo");
    Send(WM_CHAR, 27, 1);
    Send(WM_CHAR, 'a', 1);
    EXPECT_EQ(WithoutHover(), (Lines{"first deleted", "below Command 12 97"}));
}

TEST_F(ViewInputTest, KeysGoToTheModeUnlessAScrollBarActionRunsWithAButtonHeld) {
    Open("address-notice.fo");
    Send(WM_KEYDOWN, VK_LEFT, 1);
    EXPECT_EQ(Log(), (Lines{"first KeyDown 37"}));
    // Both conditions are set together: a scroll-bar action is running and the left button is
    // physically down. Keys and characters are then swallowed before they reach the mode.
    ScrollActionFlag() = true;
    platform::user::SetKeyDown(VK_LBUTTON, true);
    Record().log.clear();
    Send(WM_KEYDOWN, VK_LEFT, 1);
    Send(WM_CHAR, 'a', 1);
    EXPECT_TRUE(Log().empty());
    // SetUp cleared this flag and the test has not set it, so the key handling itself took it over
    // from the button's state.
    EXPECT_TRUE(ViewButtonHeld());
    ScrollActionFlag() = false;
}

TEST_F(ViewInputTest, InputOffSwallowsKeysAndPassesClicksToTheHost) {
    Open("address-notice.fo");
    View()->SetFlags(kViewInputOff, true);
    Send(WM_CHAR, 'a', 1);
    Send(WM_KEYDOWN, VK_LEFT, 1);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
    // The wheel message is still answered with 1, as handled, although nothing is passed on to the
    // mode.
    EXPECT_EQ(Send(WM_MOUSEWHEEL, Wheel(0, -120), 0), 1);
    EXPECT_TRUE(Log().empty());
    View()->SetFlags(kViewInputOff, false);
}

// ----- moves and the cursor

TEST_F(ViewInputTest, AMoveToTheSamePointDoesNothing) {
    Open("address-notice.fo");
    Send(WM_MOUSEMOVE, 0, At(200, 150));
    Send(WM_MOUSEMOVE, 0, At(200, 150));
    // Two moves, one Hover: the view compares the point with the last one it stored. Tests that
    // need a further move must therefore change the coordinates.
    EXPECT_EQ(Log(), (Lines{"first Hover"}));
    EXPECT_EQ(View()->lastMouseX, 200);
    EXPECT_EQ(View()->lastMouseY, 150);
}

TEST_F(ViewInputTest, AMoveWithAButtonHeldDragsAndWithoutItHovers) {
    Open("address-notice.fo");
    // The key state is set beside the MK_LBUTTON in the message, so both sources agree that the
    // button is down. It is released before the second move, which then hovers.
    platform::user::SetKeyDown(VK_LBUTTON, true);
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(200, 150));
    platform::user::SetKeyDown(VK_LBUTTON, false);
    Send(WM_MOUSEMOVE, 0, At(210, 150));
    // DragStart answers 0 here, so the same move goes on to DragTo.
    EXPECT_EQ(Log(), (Lines{"first DragStart", "first DragTo", "first Hover"}));
    EXPECT_FALSE(ViewButtonHeld());
}

TEST_F(ViewInputTest, TheHoveredHotSpotChoosesTheCursor) {
    Open("address-notice.fo");
    Record().spotCursor = 37;
    Send(WM_MOUSEMOVE, 0, At(200, 150));
    EXPECT_EQ(View()->cursor, LoadCursorW(nullptr, IDC_CROSS));
    // A hot spot that refuses the hover generation shows the plain view cursor.
    Record().matches = false;
    // The point moves by one pixel at each step, since a move to the same point would be dropped
    // and the cursor left as it was.
    Send(WM_MOUSEMOVE, 0, At(201, 150));
    EXPECT_EQ(View()->cursor, LoadCursorW(nullptr, CursorNameForType(30)));
    // A mode that takes the move keeps the cursor.
    Record().matches = true;
    // Type 1 would give the text cursor. As the mode takes the move, the type 30 cursor from the
    // step before must stay.
    Record().spotCursor = 1;
    Record().hoverTakes = true;
    Send(WM_MOUSEMOVE, 0, At(202, 150));
    EXPECT_EQ(View()->cursor, LoadCursorW(nullptr, CursorNameForType(30)));
    // The caret's hover update reaches the view.
    Record().hoverTakes = false;
    // Called as the caret code calls it, without a mouse message. Both the view's stored cursor
    // and the one on the screen must follow.
    CaretHooks().updateHoverCursor(doc, 1);
    EXPECT_EQ(View()->cursor, LoadCursorW(nullptr, IDC_IBEAM));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
}

struct CursorCase {
    int type;
    LPCWSTR cursor;
};

void PrintTo(const CursorCase& c, std::ostream* out) {
    *out << "cursor type " << c.type;
}

class CursorType : public ViewInputTest, public ::testing::WithParamInterface<CursorCase> {};

// Setting a type stores the cursor in the view and shows it. Without the focus the screen shows
// the arrow whatever the type is.
TEST_P(CursorType, IsTheViewsCursorAndShownWithTheFocus) {
    Open("address-notice.fo");
    View()->SetCursorType(GetParam().type, true);
    EXPECT_EQ(View()->cursor, LoadCursorW(nullptr, GetParam().cursor));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, GetParam().cursor));
    doc->SetFocusState(false);
    View()->SetCursorType(GetParam().type, true);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

// Several types share a cursor, such as 2 and 13 the hand. Type 99 stands for numbers outside the
// known range, which fall back to the arrow.
const CursorCase kCursorCases[] = {
    {1, IDC_IBEAM},  {5, IDC_SIZENESW}, {6, IDC_SIZENWSE},     {7, IDC_SIZENS},
    {8, IDC_SIZEWE}, {9, IDC_SIZEALL},  {36, IDC_ARROW},       {37, IDC_CROSS},
    {2, IDC_HAND},   {13, IDC_HAND},    {23, IDC_SIZEALL},     {30, IDC_ARROW},
    {31, IDC_NO},    {33, IDC_HELP},    {34, IDC_APPSTARTING}, {99, IDC_ARROW},
};
INSTANTIATE_TEST_SUITE_P(Types, CursorType, ::testing::ValuesIn(kCursorCases),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST_F(ViewInputTest, EveryCursorTypeLoadsACursor) {
    Open("address-notice.fo");
    // Covers types 0 to 37 without gaps, including those the table above leaves out, and asks just
    // that each gives a cursor.
    for (int type = 0; type < 38; ++type) {
        View()->SetCursorType(type, false);
        EXPECT_NE(View()->cursor, nullptr) << type;
    }
}

TEST_F(ViewInputTest, TheNineAreasOfAFrameChooseSizingCursors) {
    Open("address-notice.fo");
    // Areas whose numbers add up to 11 share a sizing cursor: 2 with 9, 3 with 8, 4 with 7 and 5
    // with 6. Area 1 keeps the arrow.
    const std::pair<int, LPCWSTR> areas[] = {
        {1, IDC_ARROW},  {2, IDC_SIZENWSE}, {3, IDC_SIZENS}, {4, IDC_SIZENESW}, {5, IDC_SIZEWE},
        {6, IDC_SIZEWE}, {7, IDC_SIZENESW}, {8, IDC_SIZENS}, {9, IDC_SIZENWSE},
    };
    for (const auto& [area, cursor] : areas) {
        View()->SetCursorByArea(area);
        EXPECT_EQ(View()->cursor, LoadCursorW(nullptr, cursor)) << area;
    }
    // Area 9 came last in the loop, so its cursor must still be there after the ignored call.
    View()->SetCursorByArea(10);
    EXPECT_EQ(View()->cursor, LoadCursorW(nullptr, IDC_SIZENWSE)) << "other areas are ignored";
}

TEST_F(ViewInputTest, ADragStartAskingForElementsSelectsTheMarkedNodes) {
    Open("address-notice.fo");
    // The answer 2 makes the view select elements in place of the drag: no DragTo follows, unlike
    // with the answer 0.
    Record().dragStart = 2;
    platform::user::SetKeyDown(VK_LBUTTON, true);
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(200, 150));
    EXPECT_EQ(Log(), (Lines{"first DragStart", "select elements"}));
}

TEST_F(ViewInputTest, MovesDuringADragFromTheDocumentAreTakenWhole) {
    Open("address-notice.fo");
    doc->SetStateFlags(0x400000);
    // The answer 1 means the move was used up before any mode saw it. Once the state bit is
    // cleared, a move to the same point is answered with 0 again.
    EXPECT_EQ(Send(WM_MOUSEMOVE, 0, At(200, 150)), 1);
    EXPECT_TRUE(Log().empty());
    doc->ClearStateFlags(0x400000);
    EXPECT_EQ(Send(WM_MOUSEMOVE, 0, At(200, 150)), 0);
}

TEST_F(ViewInputTest, TheIdleThreadsCursorUpdateReachesTheHoveredHotSpot) {
    Open("address-notice.fo");
    Record().spotCursor = 9;
    // No mouse message comes before this, so the hover and the cursor come from the posted update
    // alone. Type 9 is the four-way sizing cursor.
    Send(WM_VIEW_HOVERCURSOR, 0, 0);
    EXPECT_EQ(Log(), (Lines{"first Hover"}));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEALL));
}

// The hot spots that painting registers, with the plain hot-spot behaviour: a text run
// shows the text cursor, the view outside every hot spot the arrow.
TEST_F(ViewInputTest, ThePaintedPagesHotSpotsChooseTheCursor) {
    Open("market-stall-application.fo");
    // Default services replace the recording ones, which would report a hot spot everywhere.
    // TearDown puts back the services saved in SetUp, so nothing is restored here.
    SetInputServices(INPUTSERVICES{});
    // Painting is what registers the hot spots, so the view has to be painted in full before its
    // list is read.
    InvalidateRect(ViewHwnd(), nullptr, TRUE);
    UpdateWindow(ViewHwnd());
    PumpWindows();
    const auto& spots = View()->hotSpots.spots;
    const auto run = std::find_if(spots.begin(), spots.end(),
                                  [](const ACTIVERECT& a) { return a.kind == HotSpotKind::Run; });
    ASSERT_NE(run, spots.end());
    // The iterator points into the view's own list, so the middle of the run is worked out before
    // further messages reach the view.
    const POINT inside{(run->rect.left + run->rect.right) / 2,
                       (run->rect.top + run->rect.bottom) / 2};
    Send(WM_MOUSEMOVE, 0, At(inside.x, inside.y));
    EXPECT_EQ(View()->cursor, LoadCursorW(nullptr, IDC_IBEAM));
    ACTIVERECT none{};
    // Makes sure the corner really lies outside the painted hot spots; otherwise the arrow
    // expected below could have another cause.
    ASSERT_FALSE(View()->hotSpots.AtCell(POINT{1, 1}, none));
    Send(WM_MOUSEMOVE, 0, At(1, 1));
    EXPECT_EQ(View()->hotSpots.Current().kind, HotSpotKind::Outside);
    EXPECT_EQ(View()->cursor, LoadCursorW(nullptr, IDC_ARROW));
}

// ----- the middle button

TEST_F(ViewInputTest, AShortMiddleClickLeavesPanningOnUntilTheNextOne) {
    Open("address-notice.fo");
    Send(WM_MBUTTONDOWN, MK_MBUTTON, At(100, 100));
    ASSERT_EQ(NameOf(doc->CurrentMode()), "panning");
    // A start time of now makes the release count as a short click. Panning and the capture then
    // stay on until the next middle press ends them.
    Record().panningStart = GetTickCount();
    EXPECT_EQ(Send(WM_MBUTTONUP, 0, At(100, 100)), 1);
    EXPECT_EQ(NameOf(doc->CurrentMode()), "panning");
    EXPECT_EQ(GetCapture(), ViewHwnd());
    Send(WM_MBUTTONDOWN, MK_MBUTTON, At(100, 100));
    EXPECT_EQ(NameOf(doc->CurrentMode()), "first");
}

TEST_F(ViewInputTest, ALongMiddlePressPansOnlyWhileHeld) {
    Open("address-notice.fo");
    Send(WM_MBUTTONDOWN, MK_MBUTTON, At(100, 100));
    EXPECT_TRUE(ViewButtonHeld());
    // Moves the start back beyond the double-click time, so the press counts as long without a
    // wait. With a double-click time of 500 ms it appears 550 ms old.
    Record().panningStart = GetTickCount() - GetDoubleClickTime() - 50;
    Send(WM_MBUTTONUP, 0, At(100, 100));
    EXPECT_EQ(NameOf(doc->CurrentMode()), "first");
    EXPECT_FALSE(ViewButtonHeld());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ViewInputTest, ThePanningTimerScrollsByFourTimesTheSpeed) {
    Open("market-stall-application.fo");
    Send(WM_MBUTTONDOWN, MK_MBUTTON, At(100, 100));
    SELOBJ* panning = doc->CurrentMode();
    ASSERT_EQ(NameOf(panning), "panning");
    const int32_t top = View()->VerticalPos();
    // The timer's id is the panning mode's address, as the tick expects. Calling the tick directly
    // avoids waiting for a real timer.
    PanningTimerTick(ViewHwnd(), WM_TIMER, reinterpret_cast<UINT_PTR>(panning), 0);
    EXPECT_EQ(View()->VerticalPos(), top) << "no speed, no scrolling";
    Record().panningSpeed = 60;
    PanningTimerTick(ViewHwnd(), WM_TIMER, reinterpret_cast<UINT_PTR>(panning), 0);
    EXPECT_GT(View()->VerticalPos(), top);
    // At speed 60 the view may move by at most 4 * 60 + 30 = 270. The check above asks merely that
    // it moves at all.
    EXPECT_LE(View()->VerticalPos(), top + 4 * 60 + 30) << "about four times the speed";
}

// ----- the wheel

TEST_F(ViewInputTest, TheWheelScrollsByLinesWhateverItsDelta) {
    Open("market-stall-application.fo");
    ViewWindow* view = View();
    const int32_t top = view->VerticalPos();
    // A delta of 0 counts as a turn down, and the largest 16-bit value scrolls by lines like any
    // other.
    for (int delta : {-120, 0, -32767}) {
        const int32_t before = view->VerticalPos();
        EXPECT_EQ(Send(WM_MOUSEWHEEL, Wheel(0, delta), 0), 1);
        EXPECT_GT(view->VerticalPos(), before) << delta;
    }
    for (int delta : {32767, 120}) {
        const int32_t before = view->VerticalPos();
        Send(WM_MOUSEWHEEL, Wheel(0, delta), 0);
        EXPECT_LT(view->VerticalPos(), before) << delta;
    }
    // Three steps down and two up must end below the start. If the distance grew with the delta,
    // the step of 32767 would have run back to the top.
    EXPECT_GT(view->VerticalPos(), top);
    const int32_t before = view->VerticalPos();
    Send(WM_MOUSEWHEEL, Wheel(MK_SHIFT, -120), 0);
    EXPECT_EQ(view->VerticalPos(), before) << "Shift+wheel does nothing";
}

// A larger twipsStep is further out, and one notch changes it by the pixels per inch: 1440 becomes
// 1536 at 96 dpi.
TEST_F(ViewInputTest, CtrlWheelZoomsWithinItsSteps) {
    Open("market-stall-application.fo");
    ViewWindow* view = View();
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    Send(WM_MOUSEWHEEL, Wheel(MK_CONTROL, -120), 0);
    EXPECT_EQ(view->twipsStep, 1440 + dpi);
    view->SetZoom(1, kZoomStep, 5760);
    Send(WM_MOUSEWHEEL, Wheel(MK_CONTROL, -32767), 0);
    EXPECT_EQ(view->twipsStep, 5760) << "no further out";
    // The step keeps whole pixels: the smallest step of at least 360 zooms in once more,
    // the next one no further.
    view->SetZoom(1, kZoomStep, 360);
    // Read back because SetZoom may raise the requested 360 to a step of whole pixels. With a
    // least step of 384 at 96 dpi, one notch in gives 288; that is below 360, so the next notch
    // changes nothing.
    const int least = view->twipsStep;
    ASSERT_GE(least, 360);
    ASSERT_LT(least - dpi, 360);
    // With Ctrl a delta of 0 zooms in, like a positive one, while without Ctrl it scrolls down.
    Send(WM_MOUSEWHEEL, Wheel(MK_CONTROL, 0), 0);
    EXPECT_EQ(view->twipsStep, least - dpi);
    Send(WM_MOUSEWHEEL, Wheel(MK_CONTROL, 120), 0);
    EXPECT_EQ(view->twipsStep, least - dpi) << "no further in";
}

// A tracking mode gets the wheel before scrolling and zooming do: both turns arrive as a
// notification with the value 2, and Ctrl makes no difference.
TEST_F(ViewInputTest, TheWheelGoesToATrackingMode) {
    Open("market-stall-application.fo");
    Record().tracking = true;
    Send(WM_MOUSEWHEEL, Wheel(0, -120), 0);
    Send(WM_MOUSEWHEEL, Wheel(MK_CONTROL, 120), 0);
    EXPECT_EQ(Log(), (Lines{"first wheel 2 down", "first wheel 2 up"}));
}

// ----- hostile clicks

class ClickOutsidePages : public ViewInputTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(ClickOutsidePages, IsOfferedToTheModeWithoutHarm) {
    Open(GetParam());
    // This answer and the right-click answer 6 both leave the mode in place, so `first` stays
    // valid through the loop and must still be current at the end.
    first->clickCode = CLICK_HANDLED;
    first->rightCode = 6;
    // The points cover negative coordinates, both ends of the signed 16-bit range, and one near
    // the far corner of the 700 by 600 frame.
    for (const POINT p : {POINT{-30, -30}, POINT{32767, 32767}, POINT{-32768, 5}, POINT{5, -32768},
                          POINT{690, 590}}) {
        Record().log.clear();
        Send(WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
        Send(WM_MOUSEMOVE, MK_LBUTTON, At(p.x, p.y));
        Send(WM_LBUTTONUP, 0, At(p.x, p.y));
        Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(p.x, p.y));
        // The button must be up before the right click, which during a left track would cancel the
        // track and bring up no context menu.
        Send(WM_LBUTTONUP, 0, At(p.x, p.y));
        Send(WM_RBUTTONDOWN, MK_RBUTTON, At(p.x, p.y));
        EXPECT_TRUE(Logged("first Click")) << p.x << "," << p.y;
        EXPECT_TRUE(Logged("first ContextMenu")) << p.x << "," << p.y;
        // A point off the pages must still give a page number no larger than the page count, so
        // callers do not run past the last page.
        EXPECT_LT(View()->PageAtPoint(p), doc->PageCount() + 1);
    }
    EXPECT_EQ(doc->CurrentMode(), first);
}
INSTANTIATE_TEST_SUITE_P(Samples, ClickOutsidePages,
                         ::testing::Values("market-stall-application.fo", "address-notice.fo"),
                         [](const auto& info) {
                             // Test names may hold letters, digits and underscores, so the file
                             // names with their hyphens and dots are mapped to plain words.
                             return std::string(info.param).substr(0, 6) == "market"
                                        ? std::string("MarketStall")
                                        : std::string("AddressNotice");
                         });

// ----- typing through the view

class TypingThroughTheView : public ViewInputTest {
protected:
    // Lays the form out and empties the undo history, so the first undo step a test finds comes
    // from its own typing. Forwarding is switched on last, once the recording modes are in place.
    void OpenForTyping() {
        Open("market-stall-application.fo");
        doc->SetEditState(false);
        ASSERT_TRUE(doc->FormatAll());
        doc->ClearUndoHistory();
        Record().forward = true;
    }
    IXMLDOMNodePtr NodeAt(const char* xpath) { return SelectSingle(doc->dom, Wide(xpath).c_str()); }
    std::string Text(const char* xpath) {
        // Typed text is held in the layout until it is synced, so reading the node without this
        // could give the old text.
        doc->SyncTextToDom();
        IXMLDOMNodePtr node = NodeAt(xpath);
        return node ? Narrow(NodeText(node)) : "(no node)";
    }
    // Places an empty selection in the first text item of the node's layout element. The offset
    // counts UTF-16 units within that item, not within the whole node.
    void CaretIn(const char* xpath, int32_t offset) {
        CHELEMENT* element = NodeLayoutElement(doc, NodeAt(xpath));
        ASSERT_NE(element, nullptr);
        POOLITEM* run = nullptr;
        // Walks the items between the element and its end item, so a node without text stops at
        // the assertion below and does not take a neighbour's text.
        for (CHAROVERIDE* at = element->Next(); at != nullptr && at != element->EndItem();
             at = at->Next())
            if (at->IsTextItem()) {
                run = at;
                break;
            }
        ASSERT_NE(run, nullptr);
        // Both ends get the same item and offset, which makes the selection a bare caret.
        for (DocPosition* end : {&doc->ActivePos(), &doc->OtherPos()}) {
            end->Set(run, offset);
            end->hasRecord = 0;
        }
        doc->SetRangeSelected(0);
    }
    std::vector<DWORD> Painted() {
        InvalidateRect(ViewHwnd(), nullptr, TRUE);
        UpdateWindow(ViewHwnd());
        PumpWindows();
        // The caret is hidden before the pixels are read, since it would make two pictures of the
        // same text differ.
        HideCaret(ViewHwnd());
        return WindowPixels(ViewHwnd());
    }
};

constexpr const char* kName = "//fo:inline[@formVrn='name']";

TEST_F(TypingThroughTheView, TypedCharactersReachTheDomAndThePageAsOneUndoStep) {
    OpenForTyping();
    // "Jana Example" is 12 units long, so the caret stands at the end and the three letters are
    // appended.
    CaretIn(kName, 12);
    const std::vector<DWORD> before = Painted();
    // Empty pictures would compare equal and make the pixel checks below meaningless.
    ASSERT_FALSE(before.empty());
    for (WPARAM c : {WPARAM('s'), WPARAM('o'), WPARAM('n')})
        Send(WM_CHAR, c, 1);
    EXPECT_EQ(Text(kName), "Jana Exampleson");
    const std::vector<DWORD> typed = Painted();
    EXPECT_NE(typed, before) << "the typed text is drawn";
    ASSERT_TRUE(doc->CanUndo());
    EXPECT_EQ(Narrow(doc->GetUndoText().Text()), "Typing");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(kName), "Jana Example");
    EXPECT_FALSE(doc->CanUndo()) << "one undo step for the typing group";
    // Undo must bring back the layout as well as the text, down to the same pixels.
    EXPECT_EQ(Painted(), before);
}

TEST_F(TypingThroughTheView, ControlCharactersAndLoneSurrogatesLeaveTheTextAlone) {
    OpenForTyping();
    CaretIn(kName, 4);
    // Low halves alone, and high halves whose partner never comes.
    for (WPARAM c : {0xDC00, 0xDFFF, 0xD800, 1, 7, 0xDBFF, 11, 12, 0x1F})
        Send(WM_CHAR, c, 1);
    // None of the halves found a partner: the low ones came without a high one before them, and
    // each high one was followed by a control character. The text is unchanged and no undo step
    // was made.
    EXPECT_EQ(Text(kName), "Jana Example");
    EXPECT_FALSE(doc->CanUndo());
    Send(WM_CHAR, 0xD83D, 1);
    Send(WM_CHAR, 0xDE00, 1);
    // The pair 0xD83D, 0xDE00 is one character, U+1F600, but takes two UTF-16 units, so the caret
    // goes from 4 to 6. The halves refused earlier must not join with this pair.
    EXPECT_EQ(doc->ActivePos().cursor.offset, 6);
    doc->SyncTextToDom();
    EXPECT_EQ(NodeText(NodeAt(kName)).find(u"\U0001F600"), 4u);
}

} // namespace
