// The element commands a place in the form offers when it is edited structurally: the
// elements that may be inserted at the caret, wrapped around a text selection or that a
// selected element may become, and the commands on the element itself. They follow the
// schema tree of the element's namespace where one is cached (core/data/schematree.h),
// else fixed rules for XSL-FO. The interaction modes answer their ElementPath with these;
// the element context menu and the automation objects ask for the schema names alone.
#pragma once

#include "core/document/position.h"
#include "core/document/selobj.h"
#include "platform/msxml.h"

#include <array>
#include <string>

class DOC;
class FORMELEMENT;

// Command codes of an element choice (carried out by the modes' ApplyElementCommand).
enum ElementCommand : int {
    kInsertAtCaret = 1,         // a new element at the caret
    kWrapSelection = 2,         // a new element around the selected text
    kChangeSelectedElement = 4, // the selected element becomes another
    kElementItself = 8,         // the element the selection lies in
    kFieldElement = 32,         // a form field at the caret
    kFillField = 96,            // the field being filled
    kStructureElement = 160,    // a list, table or flow element
    kTextElement = 168,         // a block or inline element
    kElementAtCaret = 176,      // the element the caret is in
    kOtherVocabularyElement = 188,
};

// At most this many names come from a schema; with the element's own command and the
// empty end a list has kElementPathSteps (52) entries.
constexpr int kMaxSchemaChoices = 50;
using ElementNameSlots = std::array<std::u16string, kMaxSchemaChoices + 1>;

// The names the schema allows at the place: inside the element, or (outside) next to it
// in its parent. At most 50 names followed by an empty one; the count. 0 when the
// namespace (the element's, else the document element's, when none is given) has no
// schema tree.
int SchemaElementChoices(DOC* doc, IXMLDOMNode* element, bool outside, ElementNameSlots& names,
                         const WCHAR* namespaceUri = nullptr);
// The same under the names the automation objects and the context menu use.
int AllowedElementNames(DOC* doc, IXMLDOMNode* element, bool parent, ElementNameSlots& names,
                        const WCHAR* namespaceUri);
int SchemaElementQuery(DOC* doc, const WCHAR* namespaceUri, IXMLDOMNode* element,
                       ElementNameSlots& names);

// The element a position record names, and whether the place lies outside it (before or
// after it): what text editing offers choices for.
IXMLDOMNodePtr ChoiceElementOfRecord(DOC* doc, const PositionRecord& record, bool* outside);

// Each fills `steps` (index = command code, name = element name), always ends the list
// with an empty name and answers whether it wrote a choice.
// Text editing with a text selection; the element at the selection's active end.
bool SelectionElementChoices(DOC* doc, IXMLDOMNode* element, bool outside, ElementPathSteps& steps);
// Text editing without a selection; the element at the caret (null: none).
bool CaretElementChoices(DOC* doc, IXMLDOMNode* element, bool outside, ElementPathSteps& steps);
// The element selection (and the frame, picture and bar-code modes).
bool SelectedElementChoices(DOC* doc, IXMLDOMNode* element, bool outside, ElementPathSteps& steps);
// Form filling: `editing` is the field of the open in-place editor (null when none).
bool FormFillChoices(DOC* doc, FORMELEMENT* editing, ElementPathSteps& steps);
