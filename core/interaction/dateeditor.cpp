// The date and time field editor: the calendar or picker, its limits and the value taken.
#include "core/interaction/dateeditor.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editfields.h"
#include "core/document/layoutlinks.h"
#include "core/document/undoaction.h"
#include "core/forms/formcontrols.h"
#include "core/interaction/editorcontrol.h"
#include "core/interaction/fieldcontrols.h"
#include "core/interaction/formfilling.h"
#include "core/layout/caret.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/windowclasses.h"

#include <cstdio>

namespace {

void RegisterDateControls() {
    // The static's initializer runs once, at the first call. It has to come before a calendar or
    // picker is created, because these window classes are registered by it.
    static const bool registered = [] {
        INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)registered;
}

bool IsLeapYear(int year) {
    // 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The range of a control from the field's limit attributes: only valid limits count, and a
// minimum above the maximum sets none.
DWORD ReadLimits(IXMLDOMNode* node, bool date, SYSTEMTIME range[2]) {
    const std::u16string low = AttributeText(node, u"formVrnminval");
    const std::u16string high = AttributeText(node, u"formVrnmaxval");
    range[0] = date ? ParseIsoDate(low) : ParseTimeText(low);
    range[1] = date ? ParseIsoDate(high) : ParseTimeText(high);
    auto valid = [date](const SYSTEMTIME& t) { return date ? IsValidDate(t) : IsValidTime(t); };
    // The flags tell the control which of the two entries to read: range[0] is the minimum and
    // range[1] the maximum.
    DWORD flags = (valid(range[0]) ? GDTR_MIN : 0) | (valid(range[1]) ? GDTR_MAX : 0);
    if (flags == (GDTR_MIN | GDTR_MAX)) {
        // Packs the parts into one number that sorts in time order: 2024-03-05 becomes 20240305,
        // and 01:02:03 becomes 3723 seconds. Equal limits pass the comparison and leave a single
        // permitted value.
        const auto key = [date](const SYSTEMTIME& t) {
            return date ? (t.wYear * 100 + t.wMonth) * 100 + t.wDay
                        : (t.wHour * 60 + t.wMinute) * 60 + t.wSecond;
        };
        if (key(range[0]) > key(range[1])) flags = 0;
    }
    // A limit that did not parse is all zero, so taking the larger of each date part gives both
    // entries the date of the one that did.
    if (!date && flags != 0) {
        // A time's limits hold on the day the value stands on.
        range[1].wYear = range[0].wYear = std::max(range[0].wYear, range[1].wYear);
        range[1].wMonth = range[0].wMonth = std::max(range[0].wMonth, range[1].wMonth);
        range[1].wDay = range[0].wDay = std::max(range[0].wDay, range[1].wDay);
    }
    return flags;
}

// The value attribute of the field's own kind.
const WCHAR* ValueAttribute(bool date) {
    return date ? u"formVrndatevalue" : u"formVrntimevalue";
}

} // namespace

bool IsValidDate(const SYSTEMTIME& date) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 1601 is the first year that Windows file times cover. This line also rejects the all-zero
    // result of a failed parse and keeps the month within the table for the lookup below.
    if (date.wYear < 1601 || date.wMonth < 1 || date.wMonth > 12 || date.wDay < 1) return false;
    const int days = kDays[date.wMonth - 1] + (date.wMonth == 2 && IsLeapYear(date.wYear) ? 1 : 0);
    return date.wDay <= days;
}

bool IsValidTime(const SYSTEMTIME& time) {
    // A time that read carries the current date; one that did not is all zero.
    return time.wYear != 0 && time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60;
}

DTHANDLER::DTHANDLER(DOC* doc, IXMLDOMNode* node) : FFHANDLER(doc, node, false) {
    // Any kind other than time is edited as a date.
    isDate_ = FieldCharValue(doc, node, kCharFieldKind) != kFieldTime;
    // A missing or different style means the calendar; the picker needs the exact word.
    useCalendar_ = AttributeText(node, u"formVrndatestyle") != u"datepicker";
}

DTHANDLER::~DTHANDLER() {
    // May still write a changed picker value into the document, so the document has to be alive
    // when the handler goes. The call reaches this class's version, as a base destructor's could
    // not.
    DestroyControl();
}

int DTHANDLER::OnKey(int code, LPARAM) {
    int result = 0;
    if (code == VCMD_LINEBREAK) {
        // A line break first clones the section and is then handled as Enter.
        CloneSectionByKey();
        code = VCMD_ENTER;
    }
    if (LeaveByKey(code, result) && result != 0) return result;
    switch (code) {
    case VCMD_DOWN:
        // Down asks for the calendar even where the field's style is the picker, and the choice
        // stays for later openings by this handler. A time field still gets a picker, because
        // CreateControl also checks the kind.
        useCalendar_ = true;
        break;
    case VCMD_DELETE:
    case VCMD_BACKSPACE:
    case VCMD_DELETEWORDRIGHT:
    case VCMD_DELETEWORDLEFT: {
        // The text and the stored value of the field's own kind go together, one step.
        UndoGroupScope scope(doc_, "ReplaceTextUs", true);
        doc_->CleanElement(node_);
        if (IXMLDOMElementPtr element = IXMLDOMElementPtr(node_))
            doc_->SetAttribute(element, ValueAttribute(isDate_), _variant_t(u""));
        // Returns before the opening flag is set, so deleting the value does not bring up the
        // control.
        return 1;
    }
    default:
        break;
    }
    // Other keys that did not leave the field only request the control here; Refresh creates it
    // when it finds this flag set.
    openOnRefresh_ = true;
    doc_->UpdateView(doc_->viewWindow, false, false);
    return 0;
}

int DTHANDLER::Refresh(LPARAM) {
    if (node_ && openOnRefresh_) CreateControl();
    return 0;
}

int DTHANDLER::CreateControl() {
    ClearForNewControl(control_);
    if (IsReadOnly()) return 0;
    // Cleared before the steps that can fail, so a failed creation is not repeated at each
    // refresh.
    openOnRefresh_ = false;
    RegisterDateControls();
    // A changed picker writes its value back here, before the new control reads the attributes
    // below.
    if (control_ != nullptr) DestroyControl();
    FieldControlPlace place;
    if (NodeLayoutElement(doc_, node_) == nullptr || !PlaceFieldControl(doc_, node_, place))
        return 0;
    HWND view = DocumentViewHwnd(doc_);
    RECT client{};
    GetClientRect(view, &client);
    HMENU id = reinterpret_cast<HMENU>(INT_PTR(kFieldEditorControlId));
    // Set after the old control is gone, because DestroyControl and ApplyControlValue read this
    // flag to know which kind of control they have.
    calendar_ = isDate_ && useCalendar_;
    SYSTEMTIME range[2] = {};
    const DWORD limits = ReadLimits(node_, isDate_, range);
    if (calendar_) {
        control_ =
            CreateWindowExW(WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME, MONTHCAL_CLASSW, u"",
                            WS_CHILD | WS_VISIBLE | WS_BORDER, place.rect.left, place.rect.top,
                            CW_USEDEFAULT, CW_USEDEFAULT, view, id, nullptr, nullptr);
        if (control_ == nullptr) return 0;
        RECT size{};
        // The calendar reports the smallest area that shows a full month, and the borders are
        // added for the same styles it was created with. The adjusted rectangle may start below
        // zero, so the differences of its edges give the size: -3 to 203 is 206 wide.
        SendMessageW(control_, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&size));
        AdjustWindowRectEx(&size, WS_CHILD | WS_BORDER, FALSE,
                           WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME);
        const RECT wanted{place.rect.left, place.rect.top,
                          place.rect.left + (size.right - size.left),
                          place.rect.top + (size.bottom - size.top)};
        const RECT inside = KeepInsideClient(client, wanted, nullptr);
        SetWindowPos(control_, nullptr, inside.left, inside.top, inside.right - inside.left,
                     inside.bottom - inside.top, SWP_NOZORDER);
        // The limits go in before the value, so the selection is made with them already in force.
        if (limits != 0)
            SendMessageW(control_, MCM_SETRANGE, limits, reinterpret_cast<LPARAM>(range));
        const SYSTEMTIME value = ParseIsoDate(AttributeText(node_, u"formVrndatevalue"));
        // Without a valid stored date the calendar keeps its own initial selection, today.
        if (IsValidDate(value))
            SendMessageW(control_, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&value));
    } else {
        // A date comes to this branch only with useCalendar_ off and so gets up-down arrows.
        // DTS_TIMEFORMAT already includes that style for a time.
        const DWORD style = WS_CHILD | WS_VISIBLE | (isDate_ ? 0 : DTS_TIMEFORMAT) |
                            (useCalendar_ ? 0 : DTS_UPDOWN);
        RECT rect = place.rect;
        AdjustWindowRectEx(&rect, WS_CHILD, FALSE, WS_EX_CLIENTEDGE);
        // Widens the picker beyond the field to make room for its arrows: a scroll bar width of 17
        // adds 34 pixels.
        rect.right += 2 * GetSystemMetrics(SM_CXVSCROLL);
        control_ = CreateWindowExW(0, DATETIMEPICK_CLASSW, u"", style, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, view, id,
                                   nullptr, nullptr);
        if (control_ == nullptr) return 0;
        bool moved = false;
        const RECT inside = KeepInsideClient(client, rect, &moved);
        // Only the position is corrected; SWP_NOSIZE makes the two zeros for the size ignored.
        if (moved)
            SetWindowPos(control_, nullptr, inside.left, inside.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
        const std::u16string picture = AttributeText(node_, u"formVrnformat");
        // Without a picture the control keeps the user's locale format.
        if (!picture.empty())
            SendMessageW(control_, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(picture.c_str()));
        const std::u16string text = AttributeText(node_, ValueAttribute(isDate_));
        const SYSTEMTIME value = isDate_ ? ParseIsoDate(text) : ParseTimeText(text);
        if (limits != 0)
            SendMessageW(control_, DTM_SETRANGE, limits, reinterpret_cast<LPARAM>(range));
        if (isDate_ ? IsValidDate(value) : IsValidTime(value))
            SendMessageW(control_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&value));
    }
    CurrentEditorControl() = control_;
    // Must be read before the control is subclassed on the next line; DestroyControl puts this
    // procedure back.
    previousProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control_, GWLP_WNDPROC));
    SubclassFieldEdit(control_);
    CaretHooks().destroyCaret(doc_);
    SetFocus(control_);
    doc_->UpdateView(doc_->viewWindow, true, false);
    return 1;
}

int DTHANDLER::ControlKey(HWND, ViewWindow*, int code) {
    // Shift reverses the direction. The branches that take the value return it, and the others
    // return 0.
    const int direction = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
    if (code == kFieldControlNext || code == int(NM_RETURN) || code == int(MCN_SELECT)) {
        SetEditState(true);
        // The value has to be taken explicitly: DestroyControl writes back only a changed picker,
        // so a calendar's choice would be lost.
        ApplyControlValue(0);
        DestroyControl();
        return direction;
    }
    // Closing the drop-down stores the value but leaves the control in place.
    if (code == int(DTN_CLOSEUP)) {
        ApplyControlValue(0);
        return direction;
    }
    if (code == int(DTN_DATETIMECHANGE) || code == int(MCN_SELCHANGE)) {
        // Only noted here; the document is written when the value is taken or a picker closes.
        changed_ = true;
        return 0;
    }
    if (code == kFieldControlCancel) {
        // Must precede DestroyControl, which would otherwise write the cancelled picker value
        // back.
        changed_ = false;
        DestroyControl();
    }
    return 0;
}

int DTHANDLER::ApplyControlValue(LPARAM) {
    if (control_ == nullptr) return 0;
    UndoGroupScope scope(doc_, "ReplaceTextUs", true);
    SYSTEMTIME value{};
    if (calendar_)
        SendMessageW(control_, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&value));
    else if (SendMessageW(control_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&value)) !=
             GDT_VALID)
        return 0;
    char iso[32];
    std::u16string shown;
    const std::u16string picture = AttributeText(node_, u"formVrnformat");
    if (isDate_) {
        // The stored form is independent of locale and picture, so ParseIsoDate can read it back:
        // March 5, 2024 gives 2024-03-05 whatever text is shown. Even three five-digit numbers
        // with their dashes take only 17 of the 32 characters.
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", value.wYear, value.wMonth, value.wDay);
        shown = LocaleDateText(value.wYear, value.wMonth, value.wDay, picture);
    } else {
        std::snprintf(iso, sizeof iso, "%02d:%02d:%02d", value.wHour, value.wMinute, value.wSecond);
        shown = LocaleTimeText(value.wHour, value.wMinute, value.wSecond, picture);
    }
    const std::u16string stored(iso, iso + std::char_traits<char>::length(iso));
    if (IXMLDOMElementPtr element = IXMLDOMElementPtr(node_))
        doc_->SetAttribute(element, ValueAttribute(isDate_), _variant_t(stored.c_str()));
    doc_->CleanElement(node_);
    doc_->ReplaceElementText(node_, shown.c_str());
    // Runs last, so the handler finds both the stored value and the shown text up to date.
    RunClickHandler(doc_, node_);
    return 0;
}

bool DTHANDLER::Commit(bool keep) {
    // Without a data model there is nothing for the base class to commit, and the answer is
    // success.
    if (!doc_->HasDataModel()) return true;
    return FFHANDLER::Commit(keep);
}

void DTHANDLER::DestroyControl() {
    if (control_ == nullptr) return;
    // A picker whose value changed writes it back as it closes.
    if (!calendar_ && changed_) ApplyControlValue(0);
    HWND control = control_;
    // Cleared before the window is destroyed, because destroying it sends messages at once, and a
    // call arriving through them must find no control. It cannot come before the write-back above,
    // which still needs the handle.
    control_ = nullptr;
    // The window may already be gone, for instance destroyed with its parent; the editor's record
    // of it is still dropped below.
    if (IsWindow(control)) {
        if (previousProc_ != nullptr)
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
        DestroyWindow(control);
    }
    ForgetEditorControl(control);
}
