// The editor of date and time fields: a month calendar or a date-time picker over the
// field. The chosen value is kept in ISO form in the field's value attribute
// (formVrndatevalue "yyyy-mm-dd", formVrntimevalue "hh:mm:ss") and shown as text in the
// user's locale or in the field's own picture.
#pragma once

#include "core/interaction/fieldeditor.h"

class DTHANDLER : public FFHANDLER {
public:
    DTHANDLER(DOC* doc, IXMLDOMNode* node);
    ~DTHANDLER() override;

    int OnKey(int code, LPARAM argument) override;
    int ControlKey(HWND window, ViewWindow* view, int code) override;
    int CreateControl() override;
    void DestroyControl() override;
    bool HasNoControl() override { return control_ == nullptr; }
    bool Commit(bool keep) override;
    int Refresh(LPARAM) override;
    bool UsesCaret() override { return false; }
    int ApplyControlValue(LPARAM argument) override;
    bool HasControl() override { return control_ != nullptr; }

    HWND Control() const { return control_; }
    bool IsDate() const { return isDate_; }
    bool ShowsCalendar() const { return calendar_; }

private:
    HWND control_ = nullptr;
    WNDPROC previousProc_ = nullptr;
    bool isDate_ = true;
    bool useCalendar_ = true;
    bool openOnRefresh_ = false;
    bool calendar_ = false; // the control is the month calendar
};

// Whether a parsed date or time names a real day or time of day: a limit or value that
// does not is treated as absent.
bool IsValidDate(const SYSTEMTIME& date);
bool IsValidTime(const SYSTEMTIME& time);
