// The check-box, number and button field editors.
#include "core/interaction/choiceeditors.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/forms/formelement.h"
#include "core/foundation/uitext.h"
#include "core/interaction/editorcontrol.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/fielditems.h"
#include "core/layout/neighbours.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/windowclasses.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Editors for three kinds of form field, each built on FFHANDLER and overriding only the steps
// where it differs. A key enters through OnKey, which switches a check box or filters what a
// number field may receive; Commit decides whether the value may leave the field. The button
// editor adds a child window beside the field, opened by Refresh and closed by DestroyControl.
// After a box is switched or a button expression has run, the code asks DOC::IsAlive before it
// goes on with the document.
constexpr int kCodeButtonClick = 284; // formVrnbtnclick

// The first item after the field element's start, when it is of that class.
CHAROVERIDE* FirstItem(DOC* doc, IXMLDOMNode* node, ItemClass kind) {
    CHELEMENT* element = NodeLayoutElement(doc, node);
    CHAROVERIDE* item = element != nullptr ? element->Next() : nullptr;
    // Callers static_cast the result to the item type, so this class test is what makes their cast
    // valid.
    return item != nullptr && item->Class() == kind ? item : nullptr;
}

// The text of a limit message: the string-set text with the limit's text in it.
std::u16string LimitMessage(const char* key, const std::u16string& limit) {
    WCHAR buffer[1024] = {};
    // wsprintfW writes at most 1,024 characters, the size of the buffer; a limit cut to 200 leaves
    // the rest of it for the message text.
    const std::u16string shown = limit.substr(0, 200);
    wsprintfW(buffer, GetUIString(key), shown.c_str());
    return buffer;
}

} // namespace

double LeadingNumber(const std::u16string& text, bool* read) {
    std::string narrow;
    for (char16_t c : text) {
        // Stops at the first non-ASCII character, so the narrowing cast loses nothing. "12.5 kg"
        // gives 12.5, while "abc" gives 0 with read set to false, which tells it apart from a real
        // "0".
        if (c > 0x7F) break;
        narrow.push_back(char(c));
    }
    char* end = nullptr;
    const double value = std::strtod(narrow.c_str(), &end);
    const bool found = end != narrow.c_str();
    if (read != nullptr) *read = found;
    return found ? value : 0.0;
}

// ----- check boxes and radio buttons

int CHBHANDLER::OnKey(int code, LPARAM) {
    int result = 0;
    // A departure key ends here only with a nonzero result. With result 0 the key goes on and
    // switches the box like any other.
    if (LeaveByKey(code, result) && result != 0) return result;
    if (code == VCMD_LINEBREAK) CloneSectionByKey();
    auto* box = static_cast<CHCHARACTER*>(FirstItem(doc_, node_, ItemClass::Character));
    if (box == nullptr) return 0;
    CaretHooks().destroyCaret(doc_);
    doc_->SetCheckState(box);
    // The click handler runs after the switch, so it meets the new state, and it is skipped if the
    // document has gone or has another editor by then.
    if (DOC::IsAlive(doc_) && FieldEditorOf(doc_) == this) ApplyControlValue(0);
    return 0;
}

int CHBHANDLER::ApplyControlValue(LPARAM) {
    RunClickHandler(doc_, node_);
    return 1;
}

// The result of the base commit is dropped on purpose of the return value: a check box never keeps
// the user in the field.
bool CHBHANDLER::Commit(bool keep) {
    if (!doc_->HasDataModel()) return true;
    FFHANDLER::Commit(keep);
    return true;
}

// ----- number fields

FNHANDLER::FNHANDLER(DOC* doc, IXMLDOMNode* node) : FFHANDLER(doc, node, true) {
    ShowEditingForm(true);
}

FNHANDLER::~FNHANDLER() {
    // ShowEditingForm reaches into the layout and marks it, so it needs a live document whose
    // layout is still attached.
    if (DOC::IsAlive(doc_) && !doc_->TestFlags(kDocLayoutDetached)) ShowEditingForm(false);
}

// Flips the number item between its two forms and marks the field for relayout. The reformat
// command is posted, not sent, so it runs after the constructor or destructor that called this has
// returned.
void FNHANDLER::ShowEditingForm(bool on) {
    auto* number = static_cast<CHNUMBER*>(FirstItem(doc_, node_, ItemClass::Number));
    if (number == nullptr) return;
    number->SetActivated(on);
    doc_->MarkRelayout(MakePosition(GetNodeXPath(node_).Text(), 0, PositionRecord::kBefore), 0, 0);
    if (doc_->window != nullptr) PostMessageW(doc_->window, WM_COMMAND, IDC_DOC_REFORMAT, 0);
}

int FNHANDLER::OnKey(int code, LPARAM argument) {
    // GetKeyState is negative while the key is down. Shift+Enter goes straight to the view and
    // skips the base class.
    if (code == VCMD_ENTER && GetKeyState(VK_SHIFT) < 0) {
        RunViewCommand(VCMD_ENTER, argument);
        return 1;
    }
    if (code == VCMD_TYPECHAR) {
        if (IsReadOnly()) return 0;
        WCHAR character = WCHAR(argument & 0xFFFF);
        if (character == u',') character = u'.';
        // This filters single characters, not the form of the number: "1-2" can be typed, and
        // LeadingNumber then reads it as 1.
        const bool numeric = (character >= u'0' && character <= u'9') || character == u'+' ||
                             character == u'-' || character == u'.';
        if (!numeric) {
            ShowBadKeyMessage(DocumentViewHwnd(doc_), "LHCS_DisabledCharacter");
            return 0;
        }
        // Rebuilt from the character so that the base class receives the point that replaced a
        // comma.
        argument = LPARAM(character);
    }
    return FFHANDLER::OnKey(code, argument);
}

void FNHANDLER::GuardedEdit(int code, LPARAM argument, bool readOnly) {
    if (node_ == nullptr || readOnly) return;
    Edit(code, argument);
}

void FNHANDLER::Edit(int code, LPARAM argument) {
    const WCHAR character = WCHAR(argument & 0xFFFF);
    bool allowed = CharacterAllowed(code, character);
    if (code == VCMD_TYPECHAR && !doc_->HasTextSelection() && maxchars_ > 0) {
        std::u16string text = FieldText();
        // The placeholder counts as empty. Its four characters would otherwise block the first key
        // in a field with maxchars_ of 3. A maxchars_ of 0 sets no limit, and with a selection the
        // length is not tested.
        if (text == kNumberPlaceholder) text.clear();
        if (text.size() >= size_t(maxchars_)) allowed = false;
    }
    if (!allowed) return;
    SetEditState(true);
    CaretHooks().createCaret(doc_, true);
    ExecuteViewCommand(doc_, code, argument);
}

bool FNHANDLER::Commit(bool keep) {
    CHELEMENT* element = NodeLayoutElement(doc_, node_);
    // The layout's text is written back before the value is read or handed to the base class. With
    // a data model the base class decides alone, and the limits below are not checked.
    if (element != nullptr) element->WriteBack();
    if (doc_->HasDataModel()) return FFHANDLER::Commit(keep);
    if (element == nullptr) return false;
    const std::u16string text = FieldText();
    const std::u16string high = AttributeText(node_, u"formVrnmax");
    const std::u16string low = AttributeText(node_, u"formVrnmin");
    IXMLDOMElementPtr field(node_);
    if (!field) return false;
    if (!high.empty() || !low.empty()) {
        // Text without a leading number counts as 0, so a minimum of 1 refuses it. With a maximum
        // of 100, the text "150" stores the message in formVrnerror and returns false.
        const double value = LeadingNumber(text, nullptr);
        // A limit that is no number sets no limit.
        bool highRead = false, lowRead = false;
        const double highValue = LeadingNumber(high, &highRead);
        const double lowValue = LeadingNumber(low, &lowRead);
        const char* key = nullptr;
        const std::u16string* limit = nullptr;
        if (highRead && value > highValue) {
            key = "LHCS_ValueGTmax";
            limit = &high;
        } else if (lowRead && !(value >= lowValue)) {
            key = "LHCS_ValueLTmin";
            limit = &low;
        }
        if (key != nullptr) {
            field->setAttribute(_bstr_t(u"formVrnerror"),
                                _variant_t(LimitMessage(key, *limit).c_str()));
            doc_->UpdateView(doc_->viewWindow, true, false);
            return false;
        }
    }
    // A value within its limits clears the message left by an earlier attempt.
    field->removeAttribute(_bstr_t(u"formVrnerror"));
    return AskToLeave(text);
}

// ----- text fields with a button

FFCHANDLER::~FFCHANDLER() {
    DestroyControl();
}

int FFCHANDLER::Refresh(LPARAM) {
    // CreateControl clears openOnRefresh_ before its early exits, so Refresh tries to open the
    // button once, even if that try fails.
    if (node_ && openOnRefresh_) CreateControl();
    return 0;
}

int FFCHANDLER::CreateControl() {
    ClearForNewControl(button_);
    openOnRefresh_ = false;
    if (button_ != nullptr) DestroyControl();
    FieldControlPlace place;
    if (NodeLayoutElement(doc_, node_) == nullptr || !PlaceFieldControl(doc_, node_, place))
        return 0;
    RECT rect = place.rect;
    // Moves the rectangle right by its own width: a field from 100 to 180 gets a button from 180
    // to 260.
    OffsetRect(&rect, rect.right - rect.left, 0);
    HWND view = DocumentViewHwnd(doc_);
    button_ =
        CreateWindowExW(0, u"button", u"", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, view,
                        reinterpret_cast<HMENU>(INT_PTR(kFieldEditorControlId)), nullptr, nullptr);
    if (button_ == nullptr) return 0;
    CurrentEditorControl() = button_;
    SetWindowTextW(button_, AttributeText(node_, u"formVrnbutton").c_str());
    SetFocus(view);
    doc_->UpdateView(doc_->viewWindow, true, false);
    return 1;
}

int FFCHANDLER::ControlKey(HWND, ViewWindow*, int code) {
    if (code == BN_CLICKED || code == int(NM_CLICK)) {
        EvaluateAttributeExpression(doc_, node_, kCodeButtonClick);
        // The click may have moved the focus to the button; it goes back to the view so that
        // typing continues in the field.
        if (DOC::IsAlive(doc_)) SetFocus(DocumentViewHwnd(doc_));
    }
    return 0;
}

void FFCHANDLER::DestroyControl() {
    CloseControlWindow(button_);
}
