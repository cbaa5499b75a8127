// The date and time field editor: the calendar and the picker over the field, the ISO value
// kept in the field and the text shown in the user's locale, the limits (only valid ones
// count, half past midnight included), Delete, Escape, and the control kept inside the
// view; widget state read back from the real controls.
#include "core/interaction/dateeditor.h"
#include "core/interaction/tests/editorfixture.h"

using namespace editors;

namespace {

const std::u16string kBirth = u"//*[@formVrndate='birth']";
const std::u16string kArrival = u"(//*[@formVrntime='arrival'])[1]";

SYSTEMTIME Day(int y, int m, int d) {
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(m);
    t.wDay = WORD(d);
    return t;
}

// Starts from today, because a picker takes a whole SYSTEMTIME and a zero month or day is no date;
// only the time of day matters to the tests.
SYSTEMTIME Clock(int h, int m, int s) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    t.wHour = WORD(h);
    t.wMinute = WORD(m);
    t.wSecond = WORD(s);
    t.wMilliseconds = 0;
    return t;
}

} // namespace

class DateEditorTest : public EditorTest {};

struct LocaleCase {
    const char* name;
    const char* locale;
    const char* date; // 29 February 2004
    const char* time; // 13:45:00
};

class LocaleValues : public DateEditorTest, public ::testing::WithParamInterface<LocaleCase> {};

// The path of a chosen day: a key asks for the calendar, the refresh creates it, the selection
// notice writes the ISO value and the local text, and the editor moves to the next field.
TEST_P(LocaleValues, ACalendarDayIsStoredInIsoFormAndShownInTheUsersLocale) {
    // Holds the locale for the length of the test and is set before the form is opened.
    UserLocale locale(GetParam().locale);
    OpenSample();
    auto* editor = Enter<DTHANDLER>(kBirth);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsDate());
    EXPECT_FALSE(editor->UsesCaret());
    Type(u"1"); // any key asks for the calendar
    EXPECT_EQ(editor->Control(), nullptr);
    // The key alone makes no control; it is there only after the refresh.
    Refresh();
    HWND calendar = editor->Control();
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(editor->ShowsCalendar());
    EXPECT_EQ(win39::ClassOf(calendar), u"SYSMONTHCAL32");
    RECT client{}, at = win39::ChildRect(calendar);
    GetClientRect(ViewHwnd(), &client);
    EXPECT_TRUE(at.left >= client.left && at.right <= client.right && at.top >= client.top &&
                at.bottom <= client.bottom)
        << "the calendar lies inside the view";
    const SYSTEMTIME day = Day(2004, 2, 29);
    ASSERT_TRUE(SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&day)));
    // One picture is enough, so just one locale takes it.
    if (std::string(GetParam().locale) == "en_US") {
        const QImage screen = Screenshot("calendar-open");
        // The rectangle is relative to the view and the picture is of the host window, so both
        // corners are mapped from one to the other in a single call.
        MapWindowPoints(ViewHwnd(), host, reinterpret_cast<POINT*>(&at), 2);
        EXPECT_GT(ColoursIn(screen, at), 2) << "the calendar is drawn over the view";
    }
    // Setting the selection by message does not count as a user's choice and sends no notice, so
    // the test sends it.
    NotifyHeader(MCN_SELECT);
    EXPECT_EQ(Attribute(kBirth, u"formVrndatevalue"), "2004-02-29");
    EXPECT_EQ(Text(kBirth), GetParam().date);
    EXPECT_FALSE(IsWindow(calendar));
    // The choice has moved on to another field, so the editor is asked for anew instead of using
    // the earlier pointer.
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Narrow(AttributeText(Editor()->Node(), u"formVrnnumber")), "area")
        << "a chosen day moves on";
    ASSERT_TRUE(doc->Undo()); // one step
    EXPECT_EQ(Text(kBirth), "");
    EXPECT_EQ(Attribute(kBirth, u"formVrndatevalue"), "");
}

TEST_P(LocaleValues, APickedTimeIsStoredInIsoFormAndShownInTheUsersLocale) {
    UserLocale locale(GetParam().locale);
    OpenSample();
    auto* editor = Enter<DTHANDLER>(kArrival);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->IsDate());
    // The control is created directly here, without a key and a refresh.
    ASSERT_EQ(editor->CreateControl(), 1);
    HWND picker = editor->Control();
    EXPECT_EQ(win39::ClassOf(picker), u"SYSDATETIMEPICK32");
    // DTS_TIMEFORMAT has more than one bit and shares one with DTS_UPDOWN, so the masked style is
    // compared with the whole value and not just with zero.
    EXPECT_EQ(GetWindowLongW(picker, GWL_STYLE) & DTS_TIMEFORMAT, DTS_TIMEFORMAT);
    SYSTEMTIME shown{};
    ASSERT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)),
              GDT_VALID);
    // The picker opens on 7:30, the time of the arrival field, before another one is set.
    EXPECT_EQ(shown.wHour, 7);
    EXPECT_EQ(shown.wMinute, 30);
    const SYSTEMTIME later = Clock(13, 45, 0);
    ASSERT_TRUE(
        SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&later)));
    // Return in the picker accepts the time, as choosing a day does in the calendar.
    NotifyHeader(NM_RETURN);
    EXPECT_EQ(Attribute(kArrival, u"formVrntimevalue"), "13:45:00");
    EXPECT_EQ(Text(kArrival), GetParam().time);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleValues,
                         ::testing::Values(LocaleCase{"Czech", "cs_CZ", "29.02.2004", "13:45:00"},
                                           LocaleCase{"German", "de_DE", "29.02.2004", "13:45:00"},
                                           LocaleCase{"English", "en_US", "2/29/2004",
                                                      "1:45:00 PM"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DateEditorTest, ThePickerStyleShowsAnUpDownPickerUntilDownAsksForTheCalendar) {
    OpenSample();
    SetAttribute(kBirth, u"formVrndatestyle", u"datepicker");
    auto* editor = Enter<DTHANDLER>(kBirth);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->CreateControl(), 1);
    EXPECT_FALSE(editor->ShowsCalendar());
    EXPECT_EQ(win39::ClassOf(editor->Control()), u"SYSDATETIMEPICK32");
    EXPECT_EQ(GetWindowLongW(editor->Control(), GWL_STYLE) & DTS_UPDOWN, DTS_UPDOWN);
    // The picker is taken away first, so the control found after Down and the refresh must be a
    // new one, and it has to be the calendar although the field's style is still datepicker.
    editor->DestroyControl();
    Key(VK_DOWN);
    Refresh();
    ASSERT_NE(editor->Control(), nullptr);
    EXPECT_TRUE(editor->ShowsCalendar());
}

// The picker is changed and known to be changed before Escape, so the old date in the field shows
// that the change was given up, not that there was none.
TEST_F(DateEditorTest, EscapeInThePickerClosesItWithoutWriting) {
    OpenSample();
    SetAttribute(kBirth, u"formVrndatestyle", u"datepicker");
    SetAttribute(kBirth, u"formVrndatevalue", u"2000-01-01");
    auto* editor = Enter<DTHANDLER>(kBirth);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->CreateControl(), 1);
    HWND picker = editor->Control();
    const SYSTEMTIME other = Day(2010, 5, 5);
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&other));
    // Setting the time by message sends no notice to the view; without this one the editor would
    // not know of a change.
    NotifyHeader(DTN_DATETIMECHANGE);
    EXPECT_TRUE(editor->IsChanged());
    const LONG undoBefore = doc->UndoIndex();
    SendMessageW(picker, WM_CHAR, 27, 0); // the subclassed picker tells the view
    // Pending messages are handled first, so the picker has had its chance to be closed before the
    // checks.
    win39::PumpWindows();
    EXPECT_FALSE(IsWindow(picker));
    EXPECT_EQ(Attribute(kBirth, u"formVrndatevalue"), "2000-01-01");
    EXPECT_EQ(doc->UndoIndex(), undoBefore);
    // Escape closes only the control: the same editor stays on the field.
    EXPECT_EQ(Editor(), editor);
}

// The counterpart to Escape: the same change, but the editor is destroyed with the picker open,
// and then the new date must be written.
TEST_F(DateEditorTest, AChangedPickerWritesItsValueWhenTheFieldIsLeft) {
    OpenSample();
    SetAttribute(kBirth, u"formVrndatestyle", u"datepicker");
    SetAttribute(kBirth, u"formVrndatevalue", u"2000-01-01");
    auto* editor = Enter<DTHANDLER>(kBirth);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->CreateControl(), 1);
    const SYSTEMTIME other = Day(2010, 5, 5);
    SendMessageW(editor->Control(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&other));
    NotifyHeader(DTN_DATETIMECHANGE);
    DestroyFieldEditor(doc);
    EXPECT_EQ(Attribute(kBirth, u"formVrndatevalue"), "2010-05-05");
    EXPECT_EQ(CurrentEditorControl(), nullptr);
}

// The value is the name of the attribute that keeps the ISO form for this kind of field, and
// before is what it holds when Delete is pressed.
struct DeleteCase {
    const char* name;
    std::u16string field;
    const WCHAR* value;
    const char* before;
};

class DateDelete : public DateEditorTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DateDelete, DeleteEmptiesTheTextAndTheValueOfTheFieldsOwnKindAsOneStep) {
    const DeleteCase& c = GetParam();
    OpenSample();
    SetAttribute(c.field, c.value, Wide(c.before));
    ASSERT_NE(Enter<DTHANDLER>(c.field), nullptr);
    // The shown text is kept before Delete, since the single Undo at the end must bring back both
    // it and the ISO value.
    const std::string text = Text(c.field);
    Key(VK_DELETE);
    EXPECT_EQ(Text(c.field), "");
    EXPECT_EQ(Attribute(c.field, c.value), "") << "an emptied field keeps no value";
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(NodeRefDiffers(Editor()->Node(), Node(c.field))) << "Delete moves on";
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(c.field), text);
    EXPECT_EQ(Attribute(c.field, c.value), c.before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DateDelete,
    ::testing::Values(DeleteCase{"Date", kBirth, u"formVrndatevalue", "2004-02-29"},
                      DeleteCase{"Time", kArrival, u"formVrntimevalue", "07:30:00"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    bool date;
    const char16_t* low;
    const char16_t* high;
    // GDTR_MIN, GDTR_MAX, both, or 0 when neither limit is valid.
    DWORD flags;            // the limits the control got
    int lowHour, lowMinute; // a time's minimum
};

class DateLimits : public DateEditorTest, public ::testing::WithParamInterface<LimitCase> {};

// The limits are read back from the real control. Both range messages return flags for the limits
// that are set and put the minimum into the first element and the maximum into the second.
TEST_P(DateLimits, ALimitCountsWhenItHoldsAValidValue) {
    const LimitCase& c = GetParam();
    OpenSample();
    const std::u16string field = c.date ? kBirth : kArrival;
    SetAttribute(field, u"formVrnminval", c.low);
    SetAttribute(field, u"formVrnmaxval", c.high);
    auto* editor = Enter<DTHANDLER>(field);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->CreateControl(), 1);
    SYSTEMTIME range[2] = {};
    const DWORD flags = DWORD(SendMessageW(editor->Control(), c.date ? MCM_GETRANGE : DTM_GETRANGE,
                                           0, reinterpret_cast<LPARAM>(range)));
    EXPECT_EQ(flags, c.flags);
    // Only a time's minimum is looked at in detail, and only when one is expected; otherwise the
    // array holds nothing worth comparing.
    if (c.flags & GDTR_MIN && !c.date) {
        EXPECT_EQ(range[0].wHour, c.lowHour);
        EXPECT_EQ(range[0].wMinute, c.lowMinute);
    }
}

// 30 February does not exist even in the leap year 2004, so it sets no limit. A minimum above the
// maximum drops both. The time 00:30:00 has hour 0 and must still count, so a zero hour may not be
// read as no value.
INSTANTIATE_TEST_SUITE_P(
    Limits, DateLimits,
    ::testing::Values(
        LimitCase{"DateBoth", true, u"2004-01-01", u"2004-12-31", GDTR_MIN | GDTR_MAX, 0, 0},
        LimitCase{"DateZerosAndText", true, u"0000-00-00", u"abc", 0, 0, 0},
        LimitCase{"DateNoSuchDays", true, u"2004-02-30", u"9999-99-99", 0, 0, 0},
        LimitCase{"DateMinimumAboveMaximum", true, u"2005-01-01", u"2004-01-01", 0, 0, 0},
        LimitCase{"HalfPastMidnight", false, u"00:30:00", u"", GDTR_MIN, 0, 30},
        LimitCase{"TimeOutOfRange", false, u"25:61:61", u"", 0, 0, 0},
        LimitCase{"TimeMaximum", false, u"", u"23:00:00", GDTR_MAX, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct InsideCase {
    const char* name;
    RECT rect;
    RECT expected;
    bool moved;
};

class KeepInside : public ::testing::TestWithParam<InsideCase> {};

// The view is 400 by 300. A control from 350 to 450 sticks out by 50 on the right and is moved to
// 300; one that ends at 330 sticks out by 30 below and goes from 280 up to 250. The moved flag
// must stay false when nothing had to change.
TEST_P(KeepInside, AControlIsMovedIntoTheViewWithoutChangingItsSize) {
    const RECT client{0, 0, 400, 300};
    bool moved = false;
    const RECT out = KeepInsideClient(client, GetParam().rect, &moved);
    EXPECT_EQ(out.left, GetParam().expected.left);
    EXPECT_EQ(out.top, GetParam().expected.top);
    EXPECT_EQ(out.right - out.left, GetParam().rect.right - GetParam().rect.left);
    EXPECT_EQ(out.bottom - out.top, GetParam().rect.bottom - GetParam().rect.top);
    EXPECT_EQ(moved, GetParam().moved);
}

INSTANTIATE_TEST_SUITE_P(
    Places, KeepInside,
    ::testing::Values(InsideCase{"Inside", {10, 10, 110, 60}, {10, 10, 110, 60}, false},
                      InsideCase{"PastTheRight", {350, 10, 450, 60}, {300, 10, 400, 60}, true},
                      InsideCase{"LeftOfTheLeft", {-30, 10, 70, 60}, {0, 10, 100, 60}, true},
                      InsideCase{"BelowTheBottom", {10, 280, 110, 330}, {10, 250, 110, 300}, true},
                      InsideCase{"AboveTheTop", {10, -5, 110, 45}, {10, 0, 110, 50}, true},
                      // Wider than the view: aligned with its right edge.
                      InsideCase{"WiderThanTheView", {-10, 0, 490, 50}, {-100, 0, 400, 50}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 29 February is valid in 2004, a leap year, and not in 2003. An empty text must not come out as
// midnight: 00:00:00 is valid and the empty text is not, so the parser has to keep them apart.
TEST(DateValues, OnlyRealDaysAndTimesOfDayAreValid) {
    EXPECT_TRUE(IsValidDate(ParseIsoDate(u"2004-02-29")));
    EXPECT_FALSE(IsValidDate(ParseIsoDate(u"2003-02-29")));
    EXPECT_FALSE(IsValidDate(ParseIsoDate(u"0000-00-00")));
    EXPECT_TRUE(IsValidTime(ParseTimeText(u"00:30:00")));
    EXPECT_TRUE(IsValidTime(ParseTimeText(u"00:00:00"))) << "midnight is a time like any other";
    EXPECT_FALSE(IsValidTime(ParseTimeText(u"25:61:61")));
    EXPECT_FALSE(IsValidTime(ParseTimeText(u"")));
}
