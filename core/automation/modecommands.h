// The editing commands of a view's mode object (interface _XMLVrnMode): the clipboard,
// attributes, the fragments inserted at the caret (lists, headings, links, form fields,
// barcodes), ids and jumps, form-field and section marking, tables, documents, the ruler
// and barcode modes, the language, spelling, and find and replace with the process-wide
// find dialog. Each command is a free function over the document the mode object stands
// for and the view window it was made with (null when it has none); the mode object's face
// forwards its slots here. Every command looks up the document's current mode afresh.
#pragma once

#include "core/automation/application.h"

class DOC;

namespace modecommands {

// ----- the clipboard: one undo group each around the current mode's command. Paste
// answers S_FALSE when the mode pasted nothing.
HRESULT Paste(DOC* doc, HWND viewWindow);
HRESULT Cut(DOC* doc, HWND viewWindow);
HRESULT Delete(DOC* doc, HWND viewWindow);

// ----- attributes: E_INVALIDARG for a null, empty or invalid qualified name.
HRESULT SetAttribute(DOC* doc, HWND viewWindow, BSTR name, VARIANT value);

// ----- modes and tables
HRESULT StartCreateBarcode(DOC* doc, HWND viewWindow);
HRESULT InsertTable(DOC* doc, HWND viewWindow, LONG rows, LONG columns);
HRESULT StartRulerMode(DOC* doc, HWND viewWindow);
HRESULT SetBlockAttribute(DOC* doc, HWND viewWindow, LONG what, LONG placement, LONG value);

// ----- find, replace, spelling and language
HRESULT FindText(DOC* doc, HWND viewWindow, BSTR text, LONG reserved, LONG flags);
HRESULT CheckSpelling(DOC* doc, HWND viewWindow);
HRESULT ShowFindDialog(DOC* doc, HWND viewWindow);
HRESULT ShowReplaceDialog(DOC* doc, HWND viewWindow);
HRESULT FindNext(DOC* doc, HWND viewWindow);
HRESULT get_HasSearchText(DOC* doc, HWND viewWindow, VARIANT_BOOL* has);
HRESULT CloseFindDialog(DOC* doc, HWND viewWindow);
HRESULT ReplaceAll(DOC* doc, HWND viewWindow, BSTR find, BSTR replace, LONG flags, LONG* count);
HRESULT ChooseLanguage(DOC* doc, HWND viewWindow);

// ----- fragments at the caret: each leaves the caret at the start inside the new element
// and the document with exactly one sel="caret" mark; a fragment that does not parse is
// refused with E_INVALIDARG and the document is left unchanged.
HRESULT InsertBulletedList(DOC* doc, HWND viewWindow);
HRESULT InsertNumberedList(DOC* doc, HWND viewWindow);
HRESULT InsertListItem(DOC* doc, HWND viewWindow);
HRESULT InsertParagraph(DOC* doc, HWND viewWindow);
HRESULT InsertHeading(DOC* doc, HWND viewWindow);
HRESULT InsertSection(DOC* doc, HWND viewWindow);
HRESULT InsertBold(DOC* doc, HWND viewWindow);
HRESULT InsertItalic(DOC* doc, HWND viewWindow);
HRESULT InsertInternalLink(DOC* doc, HWND viewWindow, BSTR target, BSTR text);
HRESULT InsertTitle(DOC* doc, HWND viewWindow);
HRESULT InsertCheckBox(DOC* doc, HWND viewWindow, BSTR name, BSTR on, BSTR off);
HRESULT InsertListField(DOC* doc, HWND viewWindow, BSTR name, VARIANT_BOOL indexed);
HRESULT InsertDateField(DOC* doc, HWND viewWindow, BSTR name);
HRESULT InsertRadioButton(DOC* doc, HWND viewWindow, BSTR group, BSTR on);
HRESULT InsertNumberField(DOC* doc, HWND viewWindow, BSTR name, BSTR format);
HRESULT InsertBarcode(DOC* doc, HWND viewWindow, BSTR text);
HRESULT EditBarcode(DOC* doc, HWND viewWindow);
HRESULT InsertDocument(DOC* doc, HWND viewWindow, VARIANT source);

// ----- ids and jumps
HRESULT SetElementId(DOC* doc, HWND viewWindow, BSTR id);
HRESULT JumpToTarget(DOC* doc, HWND viewWindow, BSTR id);
HRESULT ClearElementId(DOC* doc, HWND viewWindow, BSTR id);

// ----- form fields and repeating sections
HRESULT SetAsFormFieldEx(DOC* doc, HWND viewWindow, LONG kind, BSTR name, BSTR text, BSTR tooltip,
                         BSTR type);
HRESULT SetAsFormField(DOC* doc, HWND viewWindow, BSTR name);
HRESULT SetAsFormFieldNamed(DOC* doc, HWND viewWindow, BSTR name, BSTR minOccurs, BSTR maxOccurs);
HRESULT CloneSection(DOC* doc, HWND viewWindow);
HRESULT DeleteSection(DOC* doc, HWND viewWindow);
HRESULT SelectFormElement(DOC* doc, HWND viewWindow, XMLVrnFormElement* element);

} // namespace modecommands
