// Month calendar and date-time picker: pictures, values, ranges, what the user's picks
// send, and bad input.
#include "ctl_test_support.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>

using namespace ctltest;

namespace {

// Builds a value field by field with no check, so tests can also make dates that do not exist,
// such as 2001-02-29 or month 13. Seconds, milliseconds and the day of the week stay zero.
SYSTEMTIME Date(int y, int m, int d, int h = 0, int min = 0) {
    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    st.wHour = WORD(h);
    st.wMinute = WORD(min);
    return st;
}

using DateTest = NotifyParent;

TEST_F(DateTest, RegistrationIsAccepted) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_DATE_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&icc));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

// One row of the table below: the picture goes to the picker through DTM_SETFORMATW, the value
// through DTM_SETSYSTEMTIME, and shown is the exact text the Qt editor must then display.
struct PictureCase {
    const char* name;
    const char16_t* picture;
    DWORD style;
    SYSTEMTIME value;
    const char* shown;
};

// GoogleTest finds this by the argument's type and uses it in failure messages; without it the
// struct would be printed as raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

struct Pictures : NotifyParent, ::testing::WithParamInterface<PictureCase> {};

TEST_P(Pictures, ShowTheValueAsThePictureSays) {
    const PictureCase& c = GetParam();
    HWND dtp = Make(u"SysDateTimePick32", c.style, 150, 24);
    ASSERT_TRUE(dtp);
    EXPECT_TRUE(SendMessageW(dtp, DTM_SETFORMATW, 0, L(c.picture)));
    EXPECT_TRUE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, L(&c.value)));
    auto* edit = ViewOf<QDateTimeEdit>(dtp);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text().toStdString(), c.shown);
    SYSTEMTIME back{};
    // The fields come back whole even where the picture hides them: with "HH:mm" the year 2020 and
    // day 1 must survive, though the editor shows just 07:05.
    EXPECT_EQ(SendMessageW(dtp, DTM_GETSYSTEMTIME, 0, L(&back)), GDT_VALID);
    EXPECT_EQ(back.wYear, c.value.wYear);
    EXPECT_EQ(back.wDay, c.value.wDay);
    EXPECT_EQ(back.wMinute, c.value.wMinute);
    EXPECT_TRUE(codes.empty()) << "values set by program notify nobody";
}

// Text in single quotes is copied as it stands, so d'. day of 'M yy with 5 March 2021 gives "5",
// ". day of ", "3" and " 21". The name of each case becomes part of the test name, so it must be
// unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Picker, Pictures,
    ::testing::Values(
        PictureCase{"LeapDay", u"dd.MM.yyyy", DTS_UPDOWN, Date(2004, 2, 29), "29.02.2004"},
        PictureCase{"ShortYearAndQuotedText", u"d'. day of 'M yy", DTS_UPDOWN, Date(2021, 3, 5),
                    "5. day of 3 21"},
        PictureCase{"Time24", u"HH:mm", DTS_TIMEFORMAT, Date(2020, 1, 1, 7, 5), "07:05"},
        PictureCase{"Time12", u"h:mm tt", DTS_TIMEFORMAT, Date(2020, 1, 1, 19, 30), "7:30 PM"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DateTest, PickerRangeUserChangeAndEnter) {
    HWND dtp = Make(u"SysDateTimePick32", 0, 150, 24);
    SYSTEMTIME range[2] = {Date(2000, 1, 1), Date(2000, 12, 31)};
    EXPECT_TRUE(SendMessageW(dtp, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, L(range)));
    // 2010 lies past the upper end, 2000-12-31. The picker pulls such a value back into the range,
    // where the month calendar in the next test refuses it.
    SYSTEMTIME outside = Date(2010, 5, 5);
    SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, L(&outside));
    SYSTEMTIME back{};
    SendMessageW(dtp, DTM_GETSYSTEMTIME, 0, L(&back));
    EXPECT_EQ(back.wYear, 2000) << "a value out of the range is held at its end";
    SYSTEMTIME got[2]{};
    EXPECT_EQ(SendMessageW(dtp, DTM_GETRANGE, 0, L(got)), GDTR_MIN | GDTR_MAX);
    EXPECT_EQ(got[1].wMonth, 12);

    // The user changes the date: the parent hears the new value.
    SYSTEMTIME heard{};
    onNotify = [&](NMHDR* h) {
        if (h->code == DTN_DATETIMECHANGE) heard = reinterpret_cast<NMDATETIMECHANGE*>(h)->st;
        return LRESULT(0);
    };
    auto* edit = ViewOf<QDateTimeEdit>(dtp);
    // Changing the Qt editor directly stands for the user's edit: no message is sent by the
    // program, so this change must be reported. 15 June 2000 is inside the range and is not moved.
    edit->setDate(QDate(2000, 6, 15));
    EXPECT_EQ(heard.wMonth, 6);
    EXPECT_EQ(heard.wDay, 15);
    SendMessageW(dtp, DTM_GETSYSTEMTIME, 0, L(&back));
    EXPECT_EQ(back.wMonth, 6);
    // Enter reaches the procedure chain and the parent.
    codes.clear();
    KeyTo(edit, Qt::Key_Return);
    EXPECT_EQ(Count(NM_RETURN), 1);

    // The calendar below the picker opens and closes.
    codes.clear();
    // Qt gives a calendar here only when the editor has its popup turned on, which this picker,
    // made without DTS_UPDOWN, must have. The window that opens and closes is the calendar's
    // top-level window, not the calendar itself.
    ASSERT_TRUE(edit->calendarWidget());
    QWidget* popup = edit->calendarWidget()->window();
    popup->show();
    popup->hide();
    EXPECT_EQ(codes, (std::vector<UINT>{DTN_DROPDOWN, DTN_CLOSEUP}));

    // Bad input.
    SYSTEMTIME bad = Date(2001, 2, 29);
    EXPECT_FALSE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, L(&bad)));
    EXPECT_FALSE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, 0));
    EXPECT_FALSE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_NONE, 0)) << "no DTS_SHOWNONE";
    EXPECT_EQ(SendMessageW(dtp, DTM_GETSYSTEMTIME, 0, 0), GDT_ERROR);
    EXPECT_FALSE(SendMessageW(dtp, DTM_SETRANGE, GDTR_MIN, 0));
    // A picture of 1,048,576 characters must be taken without failure.
    std::u16string big(1 << 20, u'd');
    EXPECT_TRUE(SendMessageW(dtp, DTM_SETFORMATW, 0, L(big.c_str())));
    EXPECT_TRUE(SendMessageW(dtp, DTM_SETFORMATW, 0, 0)) << "null: the default picture";
}

TEST_F(DateTest, CalendarSelectionRangeAndPicks) {
    HWND cal = Make(u"SysMonthCal32", WS_BORDER, 250, 200);
    ASSERT_TRUE(cal);
    RECT r{};
    EXPECT_TRUE(SendMessageW(cal, MCM_GETMINREQRECT, 0, L(&r)));
    EXPECT_GT(r.right, 100);
    EXPECT_GT(r.bottom, 100);
    SYSTEMTIME day = Date(2004, 2, 29);
    EXPECT_TRUE(SendMessageW(cal, MCM_SETCURSEL, 0, L(&day)));
    SYSTEMTIME back{};
    EXPECT_TRUE(SendMessageW(cal, MCM_GETCURSEL, 0, L(&back)));
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wDayOfWeek, 0) << "a Sunday";
    auto* widget = ViewOf<QCalendarWidget>(cal);
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->selectedDate(), QDate(2004, 2, 29));
    EXPECT_TRUE(codes.empty());

    // Just the lower end is set: the second entry stays zero and is not read as a limit, because
    // GDTR_MAX is not passed. MCM_GETRANGE must then report GDTR_MIN alone.
    SYSTEMTIME range[2] = {Date(2004, 1, 1), {}};
    EXPECT_TRUE(SendMessageW(cal, MCM_SETRANGE, GDTR_MIN, L(range)));
    SYSTEMTIME early = Date(2003, 5, 1);
    EXPECT_FALSE(SendMessageW(cal, MCM_SETCURSEL, 0, L(&early)));
    SYSTEMTIME got[2]{};
    EXPECT_EQ(SendMessageW(cal, MCM_GETRANGE, 0, L(got)), GDTR_MIN);

    // The user picks a day: the selection changes, then the pick is reported.
    std::vector<int> days;
    // Both codes carry the same NMSELCHANGE layout, so one cast serves the two.
    onNotify = [&](NMHDR* h) {
        if (h->code == MCN_SELCHANGE || h->code == MCN_SELECT)
            days.push_back(reinterpret_cast<NMSELCHANGE*>(h)->stSelStart.wDay);
        return LRESULT(0);
    };
    // No mouse event is made here. Setting the date changes the selection, and the clicked signal,
    // emitted by hand, stands for the finished pick.
    widget->setSelectedDate(QDate(2004, 3, 3));
    emit widget->clicked(QDate(2004, 3, 3));
    EXPECT_EQ(CodesWithout({NM_SETFOCUS}), (std::vector<UINT>{MCN_SELCHANGE, MCN_SELECT}));
    EXPECT_EQ(days, (std::vector<int>{3, 3}));
    SendMessageW(cal, MCM_GETCURSEL, 0, L(&back));
    EXPECT_EQ(back.wMonth, 3);

    // Month 13 lies after the lower limit of January 2004, so it is refused as no date at all and
    // not for being out of range.
    SYSTEMTIME bad = Date(2004, 13, 1);
    EXPECT_FALSE(SendMessageW(cal, MCM_SETCURSEL, 0, L(&bad)));
    EXPECT_FALSE(SendMessageW(cal, MCM_SETCURSEL, 0, 0));
    EXPECT_FALSE(SendMessageW(cal, MCM_GETCURSEL, 0, 0));
    EXPECT_FALSE(SendMessageW(cal, MCM_GETMINREQRECT, 0, 0));
}

} // namespace
