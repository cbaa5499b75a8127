// The small field editors: check boxes and radio buttons, number fields, and text fields
// with a push button beside them. Each differs from the text editor only in the
// operations it overrides.
#pragma once

#include "core/interaction/fieldeditor.h"

// Check boxes and radio buttons: any key but the departures switches the box.
class CHBHANDLER : public FFHANDLER {
public:
    CHBHANDLER(DOC* doc, IXMLDOMNode* node) : FFHANDLER(doc, node, false) {}

    int OnKey(int code, LPARAM argument) override;
    bool Commit(bool keep) override;
    bool UsesCaret() override { return false; }
    // The field's click handler after a switch.
    int ApplyControlValue(LPARAM argument) override;
};

// Number fields: only digits, signs and the decimal point ("," becomes "."), no host
// event per key, and the field's limits checked when the value leaves.
class FNHANDLER : public FFHANDLER {
public:
    FNHANDLER(DOC* doc, IXMLDOMNode* node);
    ~FNHANDLER() override;

    int OnKey(int code, LPARAM argument) override;
    bool Commit(bool keep) override;

protected:
    // Read-only fields drop keys silently, and no key is announced to the host.
    void GuardedEdit(int code, LPARAM argument, bool readOnly) override;
    void Edit(int code, LPARAM argument) override;

private:
    // The number shows its editing form while the editor is open.
    void ShowEditingForm(bool on);
};

// Text fields with a push button: the button stands right of the field and evaluates the
// field's button expression.
class FFCHANDLER : public FFHANDLER {
public:
    FFCHANDLER(DOC* doc, IXMLDOMNode* node) : FFHANDLER(doc, node, false) {}
    ~FFCHANDLER() override;

    int ControlKey(HWND window, ViewWindow* view, int code) override;
    int CreateControl() override;
    void DestroyControl() override;
    int Refresh(LPARAM) override;

    HWND Button() const { return button_; }

private:
    HWND button_ = nullptr;
    bool openOnRefresh_ = true;
};

// The leading number of a text (0 when it starts with none), as a number field reads its
// value; `read` tells whether a number was found.
double LeadingNumber(const std::u16string& text, bool* read);
// What an empty number field shows while it is edited.
constexpr const char16_t* kNumberPlaceholder = u"00.0";
