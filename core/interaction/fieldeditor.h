// The in-place field editor: in form filling the field that holds the caret has one editor,
// held by the document. It marks the field as current, places the caret in it, filters the
// keys that reach the field, asks the host (or the data model) whether a key or a departure
// is allowed and runs the field's enter and leave handlers. FFHANDLER is itself the editor
// of plain text fields and the base of the list, date, check-box, number, button and file
// editors, which override the operations that involve a window control.
#pragma once

#include "platform/msxml.h"
#include "platform/win32.h"

#include <string>
#include <string_view>

class DOC;
class FORMELEMENT;
class ViewWindow;

class FFHANDLER {
public:
    // Entering the field: the mark, the caret at its start (the whole text selected with
    // selectAll) and, without a data model, the field's enter handler.
    FFHANDLER(DOC* doc, IXMLDOMNode* node, bool selectAll);
    // Leaving the field: the mark removed and the leave handler run (without a data
    // model), or the changed value handed to the data model once more.
    virtual ~FFHANDLER();
    FFHANDLER(const FFHANDLER&) = delete;
    FFHANDLER& operator=(const FFHANDLER&) = delete;

    // A view command (the character for a typed key): +1 go to the next field, -1 to the
    // previous one, 0 stay.
    virtual int OnKey(int code, LPARAM argument);
    // A notification of the editor's own window control; the same answer as OnKey.
    virtual int ControlKey(HWND, ViewWindow*, int) { return 0; }
    virtual int CreateControl() { return 0; }
    virtual void DestroyControl() {}
    virtual bool HasNoControl() { return true; }
    // The value is about to leave the field (keep: the caret stays for now); false keeps
    // the caret in the field. It never ends the editor.
    virtual bool Commit(bool keep);
    virtual int Refresh(LPARAM) { return 0; }
    virtual bool UsesCaret() { return true; }
    virtual int ApplyControlValue(LPARAM) { return 0; }
    virtual bool HasControl() { return false; }

    IXMLDOMNode* Node() const { return node_; }
    DOC* Document() const { return doc_; }
    bool IsChanged() const { return changed_; }
    // A key or a control changed the field; without a data model the field's error mark
    // goes with it.
    void SetEditState(bool changed);
    // The field's form control, owned by the caller.
    FORMELEMENT* FormElement() const;
    // The field is computed from elsewhere (its form control's extern mark): read-only.
    bool IsReadOnly() const;
    // A command the document's caret runs on the editor's behalf; Escape over a selected
    // range only ends the current mode.
    bool RunViewCommand(int code, LPARAM character);
    // The field's text with the typing written back into the DOM first.
    std::u16string FieldText() const;

protected:
    // The departure keys of the editors that edit no text: the arrows back and forward,
    // Enter and Tab (Shift: back). Nothing when the code is none of them; else the field
    // commits and `result` is -1 or +1 when it agreed, 0 when it refused.
    bool LeaveByKey(int code, int& result);
    // The host's answer to the field's departure with that text (event 113; yes without
    // a host).
    bool AskToLeave(const std::u16string& text);
    // Ctrl+Enter: a copy of the repeating section round the field, when there is one.
    void CloneSectionByKey();

    // The key's share that reaches the field: read-only fields refuse, the character
    // classes, the first capital, the length limit and the host (event 114) decide.
    virtual void GuardedEdit(int code, LPARAM argument, bool readOnly);
    virtual void Edit(int code, LPARAM argument);
    // Whether the character class (with the message when not) lets the typed key through.
    bool CharacterAllowed(int code, WCHAR character);

    DOC* doc_;
    IXMLDOMNodePtr node_;
    std::u16string chars_; // formVrnchars
    int32_t maxchars_ = 0; // formVrnmaxchars, 0: no limit
    bool changed_ = false;
};

// Opens the editor that fits the field (null for a node that is no field, or while another
// creation runs); the document holds it. The caller has ended the previous editor.
FFHANDLER* CreateFieldEditor(DOC* doc, IXMLDOMNode* node);
// The document's open editor, or null.
FFHANDLER* FieldEditorOf(const DOC* doc);
// Ends the open editor (its leave handlers run); the reference is cleared first and an
// exception from the editor is swallowed.
void DestroyFieldEditor(DOC* doc);
// The document is going: its editor is dropped without running any handler.
void ForgetFieldEditor(const DOC* doc);

// The editor kinds, one per field attribute kind. A maker set for a kind replaces its own
// editor (tests put fakes in).
enum class FieldKind { Text, Button, Number, CheckBox, List, Date, File, None };
using FieldEditorMaker = FFHANDLER* (*)(DOC* doc, IXMLDOMNode* node);
void SetFieldEditorMaker(FieldKind kind, FieldEditorMaker maker);
// The editor kind the field's attributes choose, in their order of priority.
FieldKind FieldKindOf(IXMLDOMNode* node);

// Whether a character passes a field's character rule: "[...]" lists the characters
// allowed, anything else is a "|"-separated list of class names.
bool CharMatchesClass(std::u16string_view classes, WCHAR character);

// The self-closing message for a refused key (a string-set key), modal over parent.
void ShowBadKeyMessage(HWND parent, const char* key);
// How long the message stays (ms).
constexpr UINT kBadKeyMessageMs = 1300;
constexpr int kBadKeyDialog = 110;
constexpr int kBadKeyText = 1038;
constexpr UINT_PTR kBadKeyTimer = 100;

// Two references that are not the same DOM node.
bool NodeRefDiffers(IXMLDOMNode* a, IXMLDOMNode* b);

// The caret (no selected range) stands at the start / the end of the open field.
bool CaretAtFieldStart(DOC* doc);
bool CaretAtFieldEnd(DOC* doc);
// The selection's ends as offsets into the field's text (the end equals the start without
// a range); false when the caret is not inside the field.
bool SelectionInField(DOC* doc, IXMLDOMNode* field, int32_t& start, int32_t& end);
// The same, limited to the field's text (0, 0 when the caret is outside): what the host is
// told.
void SelectionInText(DOC* doc, IXMLDOMNode* field, const std::u16string& text, int32_t& start,
                     int32_t& end);
