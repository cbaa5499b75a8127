// The text field editor and the editor factory: entering and leaving a field, committing
// its value, the key table and the character rules.
#include "core/interaction/fieldeditor.h"

#include "core/automation/events.h"
#include "core/data/bindstates.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/selobj.h"
#include "core/document/undolayout.h"
#include "core/foundation/uitext.h"
#include "core/forms/expressioneval.h"
#include "core/forms/formelement.h"
#include "core/interaction/choiceeditors.h"
#include "core/interaction/dateeditor.h"
#include "core/interaction/editorcontrol.h"
#include "core/interaction/fileeditor.h"
#include "core/interaction/listeditor.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/view/caret.h"
#include "core/view/commands.h"
#include "core/view/selection.h"
#include "core/layout/viewwindow.h"

#include <array>
#include <memory>
#include <unordered_map>

namespace {

// One document's editor and its creation flag. The flag stands apart from the pointer because an
// editor's constructor can run handlers while the pointer is still null.
struct EditorSlot {
    std::unique_ptr<FFHANDLER> editor;
    bool creating = false; // a creation runs: a second one yields nothing
};
// Documents are keyed by address and not kept alive by the map. Entries can vanish while handlers
// run, so code that continues after a handler looks its entry up again.
std::unordered_map<const DOC*, EditorSlot>& Slots() {
    static std::unordered_map<const DOC*, EditorSlot> slots;
    return slots;
}

// Replacement makers indexed by FieldKind; a null entry means MakeEditor builds that kind. The
// enum's values must stay below the array size, as the index is not checked.
std::array<FieldEditorMaker, 8>& Makers() {
    static std::array<FieldEditorMaker, 8> makers{};
    return makers;
}

// The editor of each field kind.
FFHANDLER* MakeEditor(FieldKind kind, DOC* doc, IXMLDOMNode* node) {
    switch (kind) {
    case FieldKind::Button:
        return new FFCHANDLER(doc, node);
    case FieldKind::Number:
        return new FNHANDLER(doc, node);
    case FieldKind::CheckBox:
        return new CHBHANDLER(doc, node);
    case FieldKind::List:
        return new LBHANDLER(doc, node);
    case FieldKind::Date:
        return new DTHANDLER(doc, node);
    case FieldKind::File:
        return new FFBINHANDLER(doc, node);
    // Text fields come here and get the plain editor, with the whole content selected on entry.
    default:
        return new FFHANDLER(doc, node, true);
    }
}

// An attribute that is present but empty counts as absent, which decides the field kind in
// FieldKindOf.
bool HasAttribute(IXMLDOMNode* node, const WCHAR* name) {
    return !AttributeText(node, name).empty();
}

// The smart pointer's constructor queries for the element interface, so a node that is not an
// element gives null; callers test for that.
IXMLDOMElementPtr ElementOf(IXMLDOMNode* node) {
    return IXMLDOMElementPtr(node);
}

void SetMark(IXMLDOMNode* node, bool on) {
    IXMLDOMElementPtr element = ElementOf(node);
    if (!element) return;
    if (on)
        element->setAttribute(_bstr_t(u"activated"), _variant_t(u"true"));
    else
        element->removeAttribute(_bstr_t(u"activated"));
}

// formVrnmaxchars as a number: absent, empty, negative or not a number is no limit, and a
// value beyond the 32-bit range is as good as none.
int32_t MaxCharsOf(IXMLDOMNode* node) {
    const std::u16string text = AttributeText(node, u"formVrnmaxchars");
    int64_t value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i == text.size() || text[i] < u'0' || text[i] > u'9') return 0;
    // Reading stops at the first character that is not a digit, so " 12abc" gives 12.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Testing after each digit keeps the 64-bit value from overflowing on long input:
        // 99999999999 returns at its tenth digit.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return int32_t(value);
}

// Whether an item of the field's chain carries characters (element starts and ends do not).
int32_t CharactersOf(CHAROVERIDE* item, DOC* doc) {
    if (item->OwnerElement() == item || item->EndItem() == item) return 0;
    return item->DisplayLength(doc);
}

// The cursor's offset into the field's characters, -1 outside it; `length` gets the field's
// character count.
int32_t OffsetInField(DOC* doc, CHELEMENT* field, const CharCursor& at, int32_t* length) {
    // Walks the field's chain from its start item to its end item, adding up characters. With runs
    // of 5 and 3 characters and the cursor at offset 2 in the second, the result is 5 + 2 = 7 and
    // the length 8.
    int32_t offset = -1, sum = 0;
    CHAROVERIDE* end = field->EndItem();
    POOLITEM* target = at.Item();
    for (CHAROVERIDE* item = field; item != nullptr; item = item->Next()) {
        // On an item without characters the cursor's own offset is ignored, so a caret on the end
        // item yields the full length. The loop goes on after a match because the length needs the
        // remaining runs.
        if (static_cast<POOLITEM*>(item) == target)
            offset =
                sum +
                (CharactersOf(item, doc) > 0 ? std::min(at.offset, item->DisplayLength(doc)) : 0);
        if (item == end) break;
        sum += CharactersOf(item, doc);
    }
    if (length != nullptr) *length = sum;
    return offset;
}

// The order is fixed: a name's index is the bit number of its CT_CTYPE1 flag. decimal_digits has
// index 2, and 1 << 2 is 4, the value of C1_DIGIT.
const WCHAR* const kClassNames[] = {
    u"uppercase",        u"lowercase",          u"decimal_digits",
    u"space_characters", u"punctuation",        u"control_characters",
    u"blank_characters", u"hexadecimal_digits", u"any_linguistic"};

WCHAR Upper(WCHAR c) {
    // CharUpperW converts a terminated string in place, hence the second, zero element.
    WCHAR buffer[2] = {c, 0};
    CharUpperW(buffer);
    return buffer[0];
}

bool ShiftDown() {
    // The high bit of the key state means pressed, which makes the signed result negative.
    return GetKeyState(VK_SHIFT) < 0;
}

HWND ViewHwndOf(DOC* doc) {
    return doc->viewWindow != nullptr ? doc->viewWindow->hwnd : nullptr;
}

// The frame round the open field moves with the editor: the view paints again.
void RepaintFields(DOC* doc) {
    if (HWND view = ViewHwndOf(doc)) InvalidateRect(view, nullptr, FALSE);
}

} // namespace

// ----- the character rules

bool CharMatchesClass(std::u16string_view classes, WCHAR character) {
    // Two notations are accepted: a bracketed list of literal characters, or class names joined by
    // bars, of which one match is enough. An empty rule matches nothing here; CharacterAllowed
    // treats it as no restriction before it calls.
    if (classes.empty()) return false;
    // The brackets hold plain characters without ranges: "[a-z]" accepts a, the hyphen and z.
    if (classes.size() >= 2 && classes.front() == u'[' && classes.back() == u']')
        return classes.substr(1, classes.size() - 2).find(character) != std::u16string_view::npos;
    WORD type = 0;
    if (!GetStringTypeW(CT_CTYPE1, &character, 1, &type)) return false;
    size_t from = 0;
    // For "uppercase|decimal_digits" the first pass takes positions 0 to 8 and sets from to 10;
    // the second finds no bar, uses the size 24, and leaves from at 25, which ends the loop.
    // Unknown names match nothing.
    while (from <= classes.size()) {
        size_t bar = classes.find(u'|', from);
        if (bar == std::u16string_view::npos) bar = classes.size();
        const std::u16string_view name = classes.substr(from, bar - from);
        for (size_t index = 0; index < std::size(kClassNames); ++index)
            if (name == kClassNames[index] && (type & (1u << index)) != 0) return true;
        from = bar + 1;
    }
    return false;
}

// ----- the bad-key message

namespace {

const PLATFORM_DIALOG_ITEM kBadKeyItems[] = {
    {u"STATIC", u"???", kBadKeyText, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER | SS_CENTERIMAGE,
     0, 7, 7, 184, 43},
};
PLATFORM_DIALOG_RESOURCE(kBadKeyDialog,
                         (PLATFORM_DIALOG_TEMPLATE{
                             WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
                             WS_EX_TOOLWINDOW, 0, 0, 198, 57, u"LHCS_BadKeyPressedTitle", 8,
                             u"MS Sans Serif", kBadKeyItems, int(std::size(kBadKeyItems))}));

// The dialog has no button; its timer closes it. The start parameter is the key of the text to
// show, not the text itself.
INT_PTR CALLBACK BadKeyProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemTextW(dialog, kBadKeyText, GetUIString(reinterpret_cast<const char*>(lParam)));
        SetTimer(dialog, kBadKeyTimer, kBadKeyMessageMs, nullptr);
        MessageBeep(MB_ICONEXCLAMATION);
        StrSetTranslateDialog(dialog);
        return 0;
    case WM_TIMER:
        if (wParam != kBadKeyTimer) return 0;
        KillTimer(dialog, kBadKeyTimer);
        EndDialog(dialog, 0);
        return 0;
    default:
        return 0;
    }
}

} // namespace

// The dialog is modal, so the caller waits here until the timer has ended it. The key must stay
// valid for that time, as its pointer is handed on uncopied.
void ShowBadKeyMessage(HWND parent, const char* key) {
    DialogBoxParamW(PlatformCurrentModule(), MAKEINTRESOURCEW(kBadKeyDialog), parent, BadKeyProc,
                    reinterpret_cast<LPARAM>(key));
}

// ----- the document's editor

FFHANDLER* FieldEditorOf(const DOC* doc) {
    auto found = Slots().find(doc);
    return found != Slots().end() ? found->second.editor.get() : nullptr;
}

void DestroyFieldEditor(DOC* doc) {
    auto found = Slots().find(doc);
    if (found == Slots().end()) return;
    // The editor is taken out of the slot before it is destroyed, so FieldEditorOf answers null
    // while the destructor runs leave expressions or writes the value.
    std::unique_ptr<FFHANDLER> editor = std::move(found->second.editor);
    // During a creation the slot must stay, since its flag is what refuses a nested creation.
    if (!found->second.creating) Slots().erase(found);
    try {
        editor.reset();
    } catch (...) {
    }
    // A leave expression may have closed the document, so it is checked before the repaint touches
    // it.
    if (DOC::IsAlive(doc)) RepaintFields(doc);
}

void ForgetFieldEditor(const DOC* doc) {
    auto found = Slots().find(doc);
    if (found == Slots().end()) return;
    // The handlers must not run on a document that is going: the editor sees it gone.
    std::unique_ptr<FFHANDLER> editor = std::move(found->second.editor);
    // Unlike DestroyFieldEditor, this drops the slot even during a creation; CreateFieldEditor
    // then misses it and deletes the editor it has just made.
    Slots().erase(found);
    editor.reset();
}

// Replaces the built-in editor for one kind in all documents; a null maker brings the built-in one
// back. Editors already open are unaffected.
void SetFieldEditorMaker(FieldKind kind, FieldEditorMaker maker) {
    Makers()[size_t(kind)] = maker;
}

// The order of the tests decides when a node carries several attributes: with formVrn and
// formVrnnumber it is a text field. formVrnbutton counts only together with formVrn.
FieldKind FieldKindOf(IXMLDOMNode* node) {
    if (HasAttribute(node, u"formVrn"))
        return HasAttribute(node, u"formVrnbutton") ? FieldKind::Button : FieldKind::Text;
    if (HasAttribute(node, u"formVrnnumber")) return FieldKind::Number;
    if (HasAttribute(node, u"formVrnradio") || HasAttribute(node, u"formVrnchkbx"))
        return FieldKind::CheckBox;
    if (HasAttribute(node, u"formVrnlist") || HasAttribute(node, u"formVrnindexlist"))
        return FieldKind::List;
    if (HasAttribute(node, u"formVrndate") || HasAttribute(node, u"formVrntime"))
        return FieldKind::Date;
    if (HasAttribute(node, u"formVrnbinfile")) return FieldKind::File;
    return FieldKind::None;
}

// Ends the previous editor, builds the one for the node's kind and stores it in the document's
// slot. The returned pointer is borrowed: the slot owns the editor until the next creation,
// DestroyFieldEditor or ForgetFieldEditor.
FFHANDLER* CreateFieldEditor(DOC* doc, IXMLDOMNode* node) {
    if (doc == nullptr || node == nullptr) return nullptr;
    EditorSlot& slot = Slots()[doc];
    if (slot.creating) return nullptr;
    slot.creating = true;
    // Clears the flag on every way out, exceptions included. It finds the slot by key because a
    // handler may have removed it, which would leave a stored reference dangling.
    struct Guard {
        DOC* doc;
        ~Guard() {
            auto found = Slots().find(doc);
            if (found != Slots().end()) found->second.creating = false;
        }
    } guard{doc};
    if (doc->HasDataModel()) doc->BindAllFields();
    // A caller that did not end the previous editor: it leaves first.
    if (std::unique_ptr<FFHANDLER> previous = std::move(slot.editor)) {
        try {
            previous.reset();
        } catch (...) {
        }
        // The previous editor's leave expression can close the document; nothing of it may be used
        // after that.
        if (!DOC::IsAlive(doc)) return nullptr;
    }
    const FieldKind kind = FieldKindOf(node);
    // The kind is tested after the previous editor has left, so choosing a node that is no field
    // still ends the open edit.
    if (kind == FieldKind::None) return nullptr;
    // While the constructor runs, the slot holds no editor: an enter expression that asks for the
    // current editor gets null.
    FFHANDLER* made = nullptr;
    if (FieldEditorMaker maker = Makers()[size_t(kind)])
        made = maker(doc, node);
    else
        made = MakeEditor(kind, doc, node);
    if (!DOC::IsAlive(doc)) return nullptr; // an enter handler closed the document
    auto found = Slots().find(doc);
    if (found == Slots().end()) {
        delete made;
        return nullptr;
    }
    found->second.editor.reset(made);
    RepaintFields(doc);
    return made;
}

bool NodeRefDiffers(IXMLDOMNode* a, IXMLDOMNode* b) {
    if (a == b) return false;
    if (a == nullptr || b == nullptr) return true;
    // COM guarantees identity for IUnknown alone; two different interface pointers can belong to
    // the same object, so both are queried before comparing.
    IUnknownPtr ua(a), ub(b);
    return ua.GetInterfacePtr() != ub.GetInterfacePtr();
}

// ----- the caret in the field

bool SelectionInField(DOC* doc, IXMLDOMNode* field, int32_t& start, int32_t& end) {
    // Gives the selection as ordered offsets in the field's characters. On false the outputs are
    // not usable: start may be -1 and end untouched.
    CHELEMENT* element = NodeLayoutElement(doc, field);
    if (element == nullptr) return false;
    start = OffsetInField(doc, element, doc->ActivePos().cursor, nullptr);
    if (start < 0) return false;
    end = start;
    if (doc->HasTextSelection()) {
        end = OffsetInField(doc, element, doc->OtherPos().cursor, nullptr);
        // A selection whose other end lies outside the field shrinks to the active position.
        if (end < 0) end = start;
        // The active end may be the later one: active 7 and other 2 become 2 to 7.
        if (end < start) std::swap(start, end);
    }
    return true;
}

void SelectionInText(DOC* doc, IXMLDOMNode* field, const std::u16string& text, int32_t& start,
                     int32_t& end) {
    // A failed lookup can leave -1 in start, so both offsets are reset to the field's beginning.
    if (!SelectionInField(doc, field, start, end)) start = end = 0;
    // An empty field shows a placeholder: offsets count the field's own characters.
    start = std::min<int32_t>(start, int32_t(text.size()));
    // With an empty text and a selected placeholder of 12 characters, 0 to 12 becomes 0 to 0.
    end = std::min<int32_t>(end, int32_t(text.size()));
}

namespace {

// The caret's offset in the open field and the field's length; false without an editor,
// with a selected range or with the caret outside the field.
bool CaretInField(DOC* doc, int32_t& offset, int32_t& length) {
    FFHANDLER* editor = FieldEditorOf(doc);
    // A selection makes both caret tests false, so in OnKey a movement key then goes to Edit
    // instead of leaving the field.
    if (editor == nullptr || doc->HasTextSelection()) return false;
    CHELEMENT* element = NodeLayoutElement(doc, editor->Node());
    if (element == nullptr) return false;
    offset = OffsetInField(doc, element, doc->ActivePos().cursor, &length);
    return offset >= 0;
}

} // namespace

bool CaretAtFieldStart(DOC* doc) {
    int32_t offset = 0, length = 0;
    // In a field without characters this and CaretAtFieldEnd are both true, so a movement key in
    // either direction tries to leave.
    return CaretInField(doc, offset, length) && offset == 0;
}

bool CaretAtFieldEnd(DOC* doc) {
    int32_t offset = 0, length = 0;
    return CaretInField(doc, offset, length) && offset >= length;
}

// ----- the editor

FFHANDLER::FFHANDLER(DOC* doc, IXMLDOMNode* node, bool selectAll) : doc_(doc), node_(node) {
    // Entering a field: its rules are read, the node is marked, the caret is placed, and without a
    // data model the enter expression runs last. That expression may close the document, so
    // nothing after it may use the document.
    chars_ = AttributeText(node, u"formVrnchars");
    maxchars_ = MaxCharsOf(node);
    SetMark(node, true);
    PositionRecord record = MakePosition(GetNodeXPath(node).Text(), 0, PositionRecord::kInside);
    MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 0, false);
    record.kind = PositionRecord::kInsideFromEnd;
    // The same record, now measured from the field's end, extends the selection from the start
    // just set, which selects the whole content.
    if (selectAll) MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 0, true);
    RefreshCaret(doc, true);
    RefreshCaret(doc, true);
    if (!doc->HasDataModel()) {
        const std::u16string onEnter = AttributeText(node, u"formVrnonenter");
        if (!onEnter.empty()) EvaluateExpression(doc, node, onEnter);
    }
}

FFHANDLER::~FFHANDLER() {
    // The document pointer may be stale by now, so IsAlive must be asked before it is followed. A
    // gone document or a detached layout gets no leave handling.
    if (!DOC::IsAlive(doc_) || doc_->TestFlags(kDocLayoutDetached)) return;
    // The mark names the current field: it goes with the editor in either case, so that
    // no form keeps two fields marked current.
    SetMark(node_, false);
    // Without a data model the leave expression runs, or the click handler when there is none,
    // whether or not the text changed. With a data model the value is written only after a change.
    if (!doc_->HasDataModel()) {
        const std::u16string onLeave = AttributeText(node_, u"formVrnonleave");
        if (!onLeave.empty())
            EvaluateExpression(doc_, node_, onLeave);
        else
            RunClickHandler(doc_, node_);
    } else if (changed_) {
        std::unique_ptr<FORMELEMENT> control(FormElement());
        if (control) doc_->ChangeFormField(control.get(), false);
    }
}

// The caller owns the new object; the callers here hold it in a unique_ptr.
FORMELEMENT* FFHANDLER::FormElement() const {
    return CreateFormElement(node_, doc_);
}

bool FFHANDLER::IsReadOnly() const {
    std::unique_ptr<FORMELEMENT> control(FormElement());
    // A node that yields no form element counts as editable.
    return control && control->HasExternFlag();
}

void FFHANDLER::SetEditState(bool changed) {
    changed_ = changed;
    // An edit withdraws the error mark of the earlier value. Passing false does not bring the mark
    // back.
    if (changed && !doc_->HasDataModel())
        if (IXMLDOMElementPtr element = ElementOf(node_))
            element->removeAttribute(_bstr_t(u"formVrnerror"));
}

std::u16string FFHANDLER::FieldText() const {
    // The layout element writes its text back first, because the result is read from the node.
    if (CHELEMENT* element = NodeLayoutElement(doc_, node_)) element->WriteBack();
    return NodeText(node_);
}

bool FFHANDLER::RunViewCommand(int code, LPARAM character) {
    // With a selection, Escape ends the current mode and the view command is not run; false tells
    // the caller so.
    if (doc_->HasTextSelection() && code == VCMD_ESCAPE) {
        if (SELOBJ* mode = doc_->CurrentMode()) mode->EndMode();
        return false;
    }
    if (!doc_->HasTextSelection()) CaretHooks().createCaret(doc_, true);
    return ExecuteViewCommand(doc_, code, character);
}

// Returns whether the caret may leave the field. With a data model the value is applied and its
// binding judged; without one the host's answer to the leave event decides.
bool FFHANDLER::Commit(bool keep) {
    CHELEMENT* element = NodeLayoutElement(doc_, node_);
    if (doc_->HasDataModel()) {
        if (element != nullptr) element->WriteBack();
        bool applied = false;
        std::unique_ptr<FORMELEMENT> control;
        // Without an open editor no value is applied, and the result below is then true.
        if (FieldEditorOf(doc_) != nullptr) {
            control.reset(FormElement());
            if (control) applied = doc_->ChangeFormField(control.get(), keep);
        }
        // The binding's state is refreshed even when ChangeFormField reported nothing applied, and
        // before the validity test reads it.
        if (control) FieldEditorState::NotifyBindingChanged(doc_, control.get());
        if (!keep) {
            if (applied)
                doc_->RelayoutFromMarks();
            else
                doc_->UpdateView(doc_->viewWindow, false, false);
        }
        // An applied value that left its binding in error keeps the caret in the field,
        // unless the binding is read-only (the person cannot mend it there).
        return !applied || !control || FieldEditorState::IsValueValid(control.get()) ||
               FieldEditorState::BindStateFlag(doc_, control.get());
    }
    // A field without a layout element has no shown text to ask about, so leaving is allowed.
    if (element == nullptr) return true;
    return AskToLeave(FieldText());
}

bool FFHANDLER::AskToLeave(const std::u16string& text) {
    const std::u16string type = AttributeText(node_, u"formVrntype");
    const std::u16string priority = AttributeText(node_, u"formVrnpriority");
    EVENTARGS args;
    args.FromThreeTexts(priority.c_str(), text.c_str(), type.c_str());
    // The host's answer is returned as it is: false keeps the caret in the field.
    return doc_->FireEventArgs(kEventLeaveFormField, args);
}

// The result tells where to go: -1 to the previous field, 1 to the next, 0 to stay. A movement key
// leaves only from the field's edge and only when Commit agrees.
int FFHANDLER::OnKey(int code, LPARAM argument) {
    const bool readOnly = IsReadOnly();
    switch (code) {
    case VCMD_LEFT:
    case 2:
        // Without Shift the first key press just collapses the selection; the caret does not move
        // further and the field is not left.
        if (doc_->HasTextSelection() && !ShiftDown()) {
            CollapseSelection(doc_, true);
            CaretHooks().createCaret(doc_, true);
            return 0;
        }
        [[fallthrough]];
    case VCMD_UP:
    case VCMD_WORDLEFT:
    case 20:
        if (CaretAtFieldStart(doc_)) return Commit(true) ? -1 : 0;
        // Movement calls Edit directly, not GuardedEdit, so the caret can also move within a
        // read-only field.
        Edit(code, argument);
        return 0;
    case VCMD_RIGHT:
    case 3:
    case VCMD_DOWN:
    case VCMD_WORDRIGHT:
    case 21:
        if (CaretAtFieldEnd(doc_)) return Commit(true) ? 1 : 0;
        Edit(code, argument);
        return 0;
    case VCMD_DELETE:
    case VCMD_DELETEWORDRIGHT:
        // At the field's end there is nothing of its own left to delete, so the key is dropped
        // before it can reach what follows.
        if (!doc_->HasTextSelection() && CaretAtFieldEnd(doc_)) return 0;
        GuardedEdit(code, argument, readOnly);
        return 0;
    case VCMD_LINEBREAK:
        CloneSectionByKey();
        return 0;
    case VCMD_ENTER:
        if (ShiftDown()) {
            RunViewCommand(VCMD_ENTER, argument);
            return 0;
        }
        [[fallthrough]];
    case VCMD_NEXTFIELD: {
        // Shift is read before Commit, so the direction stays that of the key press even if the
        // key is released while the leave event runs.
        const bool back = ShiftDown();
        if (!Commit(true)) return 0;
        return back ? -1 : 1;
    }
    case VCMD_HOME:
    case VCMD_END: {
        // The caret to the field's own start or end (Shift extends the selection).
        PositionRecord record = MakePosition(GetNodeXPath(node_).Text(), 0,
                                             code == VCMD_HOME ? PositionRecord::kInside
                                                               : PositionRecord::kInsideFromEnd);
        MoveCaret(doc_, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 0, ShiftDown());
        CaretHooks().createCaret(doc_, true);
        return 0;
    }
    default:
        GuardedEdit(code, argument, readOnly);
        return 0;
    }
}

// Leaves without looking at the caret's position, unlike OnKey. False means the key does not leave
// and result is untouched; true with result 0 means Commit refused.
bool FFHANDLER::LeaveByKey(int code, int& result) {
    int direction = 0;
    switch (code) {
    case VCMD_LEFT:
    case 2:
    case VCMD_UP:
    case VCMD_WORDLEFT:
    case 20:
        direction = -1;
        break;
    case VCMD_RIGHT:
    case 3:
    case VCMD_WORDRIGHT:
    case 21:
        direction = 1;
        break;
    case VCMD_ENTER:
    case VCMD_NEXTFIELD:
        direction = ShiftDown() ? -1 : 1;
        break;
    default:
        return false;
    }
    result = Commit(true) ? direction : 0;
    return true;
}

void FFHANDLER::CloneSectionByKey() {
    if (doc_->CanCloneSection()) doc_->CloneFormSection(false);
}

void FFHANDLER::GuardedEdit(int code, LPARAM argument, bool readOnly) {
    if (node_ == nullptr) return;
    if (readOnly) {
        // Keys that would change the text bring up the message; other codes are dropped silently.
        if (code == VCMD_DELETE || code == VCMD_TYPECHAR || code == VCMD_BACKSPACE ||
            code == VCMD_DELETEWORDRIGHT || code == VCMD_DELETEWORDLEFT)
            ShowBadKeyMessage(ViewHwndOf(doc_), "LHCS_RoField");
        return;
    }
    Edit(code, argument);
}

bool FFHANDLER::CharacterAllowed(int code, WCHAR character) {
    // The rule applies to typed characters alone; other commands pass unchecked.
    if (code != VCMD_TYPECHAR || chars_.empty()) return true;
    if (CharMatchesClass(chars_, character)) return true;
    ShowBadKeyMessage(ViewHwndOf(doc_), "LHCS_DisabledCharacter");
    return false;
}

// Prepares the change, asks the host through the key-down event and then runs the view command.
// Refusal by the rules or by the host leaves the text as it was.
void FFHANDLER::Edit(int code, LPARAM argument) {
    const std::u16string type = AttributeText(node_, u"formVrntype");
    WCHAR character = WCHAR(argument & 0xFFFF);
    std::u16string text = FieldText();
    int32_t start = 0, end = 0;
    SelectionInText(doc_, node_, text, start, end);
    // The first character of the field: typed at its start (over a selection that begins
    // there too, as in an empty field whose placeholder is selected).
    if (code == VCMD_TYPECHAR && !doc_->HasDataModel() && start == 0 &&
        AttributeText(node_, u"formVrntrdata") == u"firstupper")
        character = Upper(character);
    // The check comes after the change to upper case: in a firstupper field limited to uppercase,
    // an "a" typed at offset 0 is tested as "A" and passes.
    bool allowed = CharacterAllowed(code, character);
    text = FieldText();
    // With a limit of 5 and the text "hello", a sixth character is refused. A selection lifts the
    // test, because typing replaces the selected text.
    if (code == VCMD_TYPECHAR && !doc_->HasTextSelection() && maxchars_ > 0 &&
        text.size() >= size_t(maxchars_))
        allowed = false;
    const WCHAR typed[2] = {code == VCMD_TYPECHAR ? character : WCHAR(0), 0};
    EVENTARGS args;
    // The host receives the selection and the text from before the change, and hears of the key
    // even when the rules have already refused it.
    args.FromIntsAndTexts(UINT(code), UINT(start), UINT(end), typed, text.c_str(), type.c_str());
    DOC* doc = doc_;
    // Kept for comparison only: after the event this editor may be deleted, so neither the pointer
    // nor its members may be followed until the check below has passed. The document pointer is
    // copied for the same reason.
    const FFHANDLER* self = this;
    const bool agreed = doc->FireEventArgs(kEventFormFieldKeyDown, args);
    // The host may have closed the document or moved to another field meanwhile (this
    // editor is then gone).
    if (!DOC::IsAlive(doc) || FieldEditorOf(doc) != self) return;
    if (!agreed || !allowed) return;
    SetEditState(true);
    CaretHooks().createCaret(doc_, true);
    // A typed character is passed from the local variable, so the view inserts the upper-case form
    // where firstupper applied.
    ExecuteViewCommand(doc_, code, code == VCMD_TYPECHAR ? LPARAM(character) : argument);
}
