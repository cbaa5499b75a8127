// Month calendar ("SysMonthCal32") over QCalendarWidget and date-time picker
// ("SysDateTimePick32") over QDateTimeEdit. The chosen date, the range and the picture live
// in the layer; what the user picks reaches the parent as MCN_*/DTN_* notifications.
#include "platform/win32/user_internal.h"
#include "platform/win32/ctl_views.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QEvent>

#include <memory>

namespace platform::user {

namespace {

// Two window procedures answer messages from a record kept for each window and push that record
// into the Qt widget, so a query for a date or a range does not ask Qt. WM_CREATE makes record and
// widget, later messages find the record by window handle, and WM_NCDESTROY erases it. What the
// user does takes the other way: a Qt signal updates the record first and then notifies the
// parent. A guard count in the record tells the two ways apart, so a change made by message is not
// reported as the user's.
QDate DateOf(const SYSTEMTIME& st) {
    return QDate(st.wYear, st.wMonth, st.wDay);
}

QTime TimeOf(const SYSTEMTIME& st) {
    return QTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

SYSTEMTIME ToSystemTime(const QDateTime& dt) {
    SYSTEMTIME st{};
    QDate d = dt.date();
    QTime t = dt.time();
    st.wYear = static_cast<WORD>(d.year());
    st.wMonth = static_cast<WORD>(d.month());
    st.wDay = static_cast<WORD>(d.day());
    // Qt counts Monday as 1 to Sunday as 7, SYSTEMTIME counts Sunday as 0: 7 % 7 gives 0, Monday
    // stays 1.
    st.wDayOfWeek = static_cast<WORD>(d.dayOfWeek() % 7);
    st.wHour = static_cast<WORD>(t.hour());
    st.wMinute = static_cast<WORD>(t.minute());
    st.wSecond = static_cast<WORD>(t.second());
    st.wMilliseconds = static_cast<WORD>(t.msec());
    return st;
}

// False for null and for days that do not exist, such as 30 February; wDayOfWeek is not looked at.
bool ValidDate(const SYSTEMTIME* st) {
    return st && DateOf(*st).isValid();
}

bool ValidTime(const SYSTEMTIME* st) {
    return st && TimeOf(*st).isValid();
}

// Month calendar.

struct Calendar {
    QDate selected = QDate::currentDate();
    // An invalid date means that side has no bound.
    QDate min, max;
    QCalendarWidget* widget = nullptr;
    // Above zero while ShowCalendar changes the widget; selectionChanged is ignored meanwhile.
    int guard = 0;
};

std::map<HWND, std::unique_ptr<Calendar>>& Calendars() {
    static std::map<HWND, std::unique_ptr<Calendar>> calendars;
    return calendars;
}

// The selection is one day, so start and end are equal, both at midnight. The structure lives on
// the stack: the parent may use it only during the call.
void NotifySelection(HWND hwnd, UINT code, QDate date) {
    NMSELCHANGE nm{};
    nm.stSelStart = ToSystemTime(QDateTime(date, QTime(0, 0)));
    nm.stSelEnd = nm.stSelStart;
    NotifyParent(hwnd, code, &nm.nmhdr);
}

// The range goes in before the date, because the widget keeps its date within the range it has:
// with an old maximum in 2020, a date in 2021 set first would be cut back. The widget needs both
// ends, so an unset bound becomes a very early or very late date.
void ShowCalendar(Calendar* c) {
    if (!c->widget) return;
    ++c->guard;
    c->widget->setDateRange(c->min.isValid() ? c->min : QDate(1601, 1, 1),
                            c->max.isValid() ? c->max : QDate(9999, 12, 31));
    c->widget->setSelectedDate(c->selected);
    --c->guard;
}

// Date-time picker.

struct Picker {
    QDateTime value = QDateTime::currentDateTime();
    // Set by GDT_NONE: value is kept and the widget goes on showing it, but DTM_GETSYSTEMTIME
    // answers that there is no date.
    bool none = false;
    QDateTime min, max;
    QDateTimeEdit* widget = nullptr;
    int guard = 0;
};

std::map<HWND, std::unique_ptr<Picker>>& Pickers() {
    static std::map<HWND, std::unique_ptr<Picker>> pickers;
    return pickers;
}

// A picture of the system ("dd.MM.yyyy", "HH:mm", "h:mm tt", 'quoted text') as a Qt display
// format.
QString QtFormat(const QString& picture) {
    // Works through runs of one repeated letter, since the length of a run chooses the form: "h:mm
    // tt" is read as h, :, mm, a space and tt, and gives "h:mm AP".
    QString out;
    for (int i = 0; i < picture.size();) {
        QChar c = picture[i];
        if (c == u'\'') {
            // Quoted text is copied with its quotes, which mean the same to Qt. Without a closing
            // quote the rest of the picture is taken and i ends past the end, which stops the
            // loop.
            int end = picture.indexOf(u'\'', i + 1);
            if (end < 0) end = static_cast<int>(picture.size());
            out += picture.mid(i, end - i + 1);
            i = end + 1;
            continue;
        }
        int n = 1;
        while (i + n < picture.size() && picture[i + n] == c)
            ++n;
        QString run(n, c);
        switch (c.unicode()) {
        case u'd':
        case u'M':
            out += QString(std::min(n, 4), c);
            break;
        case u'y':
            // Qt knows only two and four digit years, so y becomes yy and yyy becomes yyyy.
            out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case u'h':
        case u'H':
        case u'm':
        case u's':
            out += QString(std::min(n, 2), c);
            break;
        case u't':
            out += QStringLiteral("AP");
            break;
        default:
            // Other letters are quoted, or Qt could read them as fields of its own, as it does z
            // for milliseconds.
            if (c.isLetter())
                out += u'\'' + run + u'\'';
            else
                out += run;
        }
        i += n;
    }
    return out;
}

QString DefaultFormat(DWORD style) {
    // DTS_TIMEFORMAT is more than one bit and includes DTS_UPDOWN, so the whole mask is compared;
    // a plain test would take a date picker with up-down arrows for a time picker.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return QStringLiteral("HH:mm:ss");
    return (style & DTS_LONGDATEFORMAT) ? QStringLiteral("dddd, d. MMMM yyyy")
                                        : QStringLiteral("dd.MM.yyyy");
}

// As with the calendar, range before value and both under the guard, so that dateTimeChanged does
// not report the layer's own change.
void ShowPicker(Picker* p) {
    if (!p->widget) return;
    ++p->guard;
    p->widget->setDateTimeRange(
        p->min.isValid() ? p->min : QDateTime(QDate(1601, 1, 1), QTime(0, 0)),
        p->max.isValid() ? p->max : QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
    p->widget->setDateTime(p->value);
    --p->guard;
}

// Tells the parent when the picker's calendar closes.
class PopupWatch : public QObject {
public:
    PopupWatch(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

protected:
    // Reports the opening as well as the closing, and returns false so that the popup still
    // handles the event itself.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Hide) {
            NMHDR hdr{};
            NotifyParent(hwnd_, e->type() == QEvent::Show ? DTN_DROPDOWN : DTN_CLOSEUP, &hdr);
        }
        return false;
    }

private:
    HWND hwnd_;
};

} // namespace

LRESULT CALLBACK MonthCalProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    if (msg == WM_CREATE) {
        auto c = std::make_unique<Calendar>();
        c->widget = new QCalendarWidget;
        c->widget->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        c->widget->setFirstDayOfWeek(Qt::Monday);
        // The record moves into the map next, so the widget pointer is kept apart for the calls
        // and lambdas below.
        QCalendarWidget* cw = c->widget;
        Calendars()[hwnd] = std::move(c);
        ShowCalendar(Calendars()[hwnd].get());
        Fill(w, cw);
        // The lambda looks the record up by handle instead of holding a pointer, since a signal
        // may come after WM_NCDESTROY has erased it. The record is updated before the parent
        // hears, so MCM_GETCURSEL sent from the parent's handler gives the new date.
        QObject::connect(cw, &QCalendarWidget::selectionChanged, [hwnd, cw] {
            auto it = Calendars().find(hwnd);
            if (it == Calendars().end() || it->second->guard) return;
            it->second->selected = cw->selectedDate();
            NotifySelection(hwnd, MCN_SELCHANGE, cw->selectedDate());
        });
        // Clicking the day already selected changes nothing, so selectionChanged stays silent, but
        // the parent still gets MCN_SELECT.
        auto select = [hwnd](QDate date) {
            if (Calendars().count(hwnd)) NotifySelection(hwnd, MCN_SELECT, date);
        };
        QObject::connect(cw, &QCalendarWidget::clicked, select);
        QObject::connect(cw, &QCalendarWidget::activated, select);
        return 0;
    }
    auto it = Calendars().find(hwnd);
    Calendar* c = it == Calendars().end() ? nullptr : it->second.get();
    // Messages that come before WM_CREATE or after the record is erased have only the default
    // handling.
    if (!c) return ControlDefault(hwnd, w, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        // The record is freed here, so c must not be used afterwards.
        Calendars().erase(hwnd);
        return ControlDefault(hwnd, w, msg, wParam, lParam);
    case WM_GETDLGCODE:
        // Only the arrows are claimed; KeyRouter still offers Tab, Return and Escape to the
        // dialog.
        return DLGC_WANTARROWS;
    case MCM_GETCURSEL: {
        auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!st) return FALSE;
        *st = ToSystemTime(QDateTime(c->selected, QTime(0, 0)));
        return TRUE;
    }
    case MCM_SETCURSEL: {
        auto* st = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!ValidDate(st)) return FALSE;
        QDate d = DateOf(*st);
        // A date outside the range is refused and the old selection stays, whereas MCM_SETRANGE
        // moves the selection into the new range.
        if ((c->min.isValid() && d < c->min) || (c->max.isValid() && d > c->max)) return FALSE;
        c->selected = d;
        ShowCalendar(c);
        return TRUE;
    }
    case MCM_SETRANGE: {
        auto* st = reinterpret_cast<const SYSTEMTIME*>(lParam);
        // The lower bound is st[0], the upper st[1]. All checks come before the first write, so a
        // refused message leaves the old range whole. A flag left out clears its bound; with
        // neither flag lParam may be null.
        if ((wParam & (GDTR_MIN | GDTR_MAX)) && !st) return FALSE;
        if ((wParam & GDTR_MIN) && !ValidDate(&st[0])) return FALSE;
        if ((wParam & GDTR_MAX) && !ValidDate(&st[1])) return FALSE;
        c->min = (wParam & GDTR_MIN) ? DateOf(st[0]) : QDate();
        c->max = (wParam & GDTR_MAX) ? DateOf(st[1]) : QDate();
        // With the 20th selected and a new maximum of the 10th, the selection becomes the 10th,
        // without a notification.
        if (c->min.isValid() && c->selected < c->min) c->selected = c->min;
        if (c->max.isValid() && c->selected > c->max) c->selected = c->max;
        ShowCalendar(c);
        return TRUE;
    }
    case MCM_GETRANGE: {
        auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
        // The flags tell the caller which entries hold a bound; the others are zeroed. A null
        // lParam still gets the flags.
        DWORD flags = (c->min.isValid() ? GDTR_MIN : 0) | (c->max.isValid() ? GDTR_MAX : 0);
        if (st) {
            st[0] = c->min.isValid() ? ToSystemTime(QDateTime(c->min, QTime(0, 0))) : SYSTEMTIME{};
            st[1] = c->max.isValid() ? ToSystemTime(QDateTime(c->max, QTime(0, 0))) : SYSTEMTIME{};
        }
        return flags;
    }
    case MCM_GETMINREQRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !c->widget) return FALSE;
        // Takes the larger width and the larger height separately: 220x140 and 200x150 give
        // 220x150.
        QSize s = c->widget->minimumSizeHint().expandedTo(c->widget->sizeHint());
        *r = RECT{0, 0, s.width(), s.height()};
        return TRUE;
    }
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

LRESULT CALLBACK DateTimePickProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    if (msg == WM_CREATE) {
        auto p = std::make_unique<Picker>();
        auto* edit = new QDateTimeEdit;
        bool time = (w->style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
        edit->setCalendarPopup(!(w->style & DTS_UPDOWN) && !time);
        edit->setDisplayFormat(DefaultFormat(w->style));
        p->widget = edit;
        Pickers()[hwnd] = std::move(p);
        ShowPicker(Pickers()[hwnd].get());
        Fill(w, edit);
        // The filter watches the window around the calendar, because that is what opens and
        // closes. It is a child of the calendar and goes with it.
        if (edit->calendarPopup() && edit->calendarWidget())
            edit->calendarWidget()->window()->installEventFilter(
                new PopupWatch(hwnd, edit->calendarWidget()));
        QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, [hwnd](const QDateTime& dt) {
            auto it = Pickers().find(hwnd);
            if (it == Pickers().end() || it->second->guard) return;
            it->second->value = dt;
            // An edit by the user ends the "no date" state.
            it->second->none = false;
            NMDATETIMECHANGE nm{};
            nm.dwFlags = GDT_VALID;
            nm.st = ToSystemTime(dt);
            NotifyParent(hwnd, DTN_DATETIMECHANGE, &nm.nmhdr);
        });
        return 0;
    }
    auto it = Pickers().find(hwnd);
    Picker* p = it == Pickers().end() ? nullptr : it->second.get();
    if (!p) return ControlDefault(hwnd, w, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        Pickers().erase(hwnd);
        return ControlDefault(hwnd, w, msg, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            NMHDR hdr{};
            NotifyParent(hwnd, NM_RETURN, &hdr);
            // The parent may destroy the window while handling NM_RETURN; w and p would then be
            // dangling.
            if (!Find(hwnd)) return 0;
        }
        return ControlDefault(hwnd, w, msg, wParam, lParam);
    case DTM_SETFORMATW: {
        auto* picture = reinterpret_cast<LPCWSTR>(lParam);
        if (p->widget)
            p->widget->setDisplayFormat(picture && *picture ? QtFormat(QString::fromUtf16(picture))
                                                            : DefaultFormat(w->style));
        // A new format can alter the range and value the widget holds, so both are set again from
        // the record.
        ShowPicker(p);
        return TRUE;
    }
    case DTM_SETSYSTEMTIME: {
        auto* st = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (wParam == GDT_NONE) {
            // "No date" is accepted only by a picker created with DTS_SHOWNONE.
            if (!(w->style & DTS_SHOWNONE)) return FALSE;
            p->none = true;
            return TRUE;
        }
        // Date and time must both be valid, even if the picker shows only one of them.
        if (wParam != GDT_VALID || !ValidDate(st) || !ValidTime(st)) return FALSE;
        p->value = QDateTime(DateOf(*st), TimeOf(*st));
        p->none = false;
        // Unlike MCM_SETCURSEL, a value out of range is moved to the nearest bound and the message
        // succeeds.
        if (p->min.isValid() && p->value < p->min) p->value = p->min;
        if (p->max.isValid() && p->value > p->max) p->value = p->max;
        ShowPicker(p);
        return TRUE;
    }
    case DTM_GETSYSTEMTIME: {
        auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!st) return GDT_ERROR;
        // The caller's structure is left untouched when there is no date.
        if (p->none) return GDT_NONE;
        *st = ToSystemTime(p->value);
        return GDT_VALID;
    }
    case DTM_SETRANGE: {
        auto* st = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if ((wParam & (GDTR_MIN | GDTR_MAX)) && !st) return FALSE;
        // Index 0 is the minimum and 1 the maximum; both are checked before either is stored.
        for (int i : {0, 1})
            if ((wParam & (i ? GDTR_MAX : GDTR_MIN)) && (!ValidDate(&st[i]) || !ValidTime(&st[i])))
                return FALSE;
        p->min = (wParam & GDTR_MIN) ? QDateTime(DateOf(st[0]), TimeOf(st[0])) : QDateTime();
        p->max = (wParam & GDTR_MAX) ? QDateTime(DateOf(st[1]), TimeOf(st[1])) : QDateTime();
        // The kept value is moved into the range even while none is set, and none stays as it is.
        if (p->min.isValid() && p->value < p->min) p->value = p->min;
        if (p->max.isValid() && p->value > p->max) p->value = p->max;
        ShowPicker(p);
        return TRUE;
    }
    case DTM_GETRANGE: {
        auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
        DWORD flags = (p->min.isValid() ? GDTR_MIN : 0) | (p->max.isValid() ? GDTR_MAX : 0);
        if (st) {
            st[0] = p->min.isValid() ? ToSystemTime(p->min) : SYSTEMTIME{};
            st[1] = p->max.isValid() ? ToSystemTime(p->max) : SYSTEMTIME{};
        }
        return flags;
    }
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

} // namespace platform::user
