// Stand-ins for core operations that the automation document forwards to and that other
// parts of the core are still building: the form's settings sections, submissions and
// simple-type names of its data model, the form lock and the field paths. Each stand-in does
// exactly what its operation is to do as far as the document's faces rely on it; when the real
// operation lands, its stand-in here is replaced by a call to it.
#pragma once

#include "platform/com.h"
#include "platform/msxml.h"

#include <string>

class DOC;

namespace pending {

// The section element of fm:formsettings named `section` (fm:formsettings itself for an
// empty name); with create, the missing elements (and the form parameters) are made.
IXMLDOMElementPtr ReadFormSettings(DOC* doc, const std::u16string& section, bool create);

// Converts the form to plain XSL-FO (its form attributes stripped, the lock recorded in
// the form parameters); with validate, answers whether the last schema check found no
// error, else true.
bool LockForm(DOC* doc, bool validate);

// The absolute XPath of the element a path of field names leads to (each name the value
// of an attribute of a descendant; positions are ignored); empty when none.
std::u16string FieldPathToXPath(DOC* doc, const std::u16string& path);

// The names of the named simple types of the model's schema, joined by "|".
std::u16string SchemaSimpleTypes(DOC* doc);
// fm:model/fm:submit elements: how many there are, the one with that id, the one at a
// 0-based position, a new one with that id appended to fm:model (null without it).
LONG HasSubmission(DOC* doc);
IXMLDOMElementPtr FindSubmissionById(DOC* doc, const std::u16string& id);
IXMLDOMElementPtr FindSubmissionByIndex(DOC* doc, LONG index);
IXMLDOMElementPtr AddSubmission(DOC* doc, const std::u16string& id);

} // namespace pending
