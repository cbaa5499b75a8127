// Locking a form into a plain XSL-FO document, and finding a form element by a host's
// path of field names.
#pragma once

#include <string>

class DOC;

// Strips the form's behaviour: the form parameters keep only lockstate (now "locked"),
// producer, form-id, creationdate, Tarvex-version and form-no and lose their children; the
// behaviour attributes (expressions, events, limits, lists, computed values, tooltips,
// errors) go from every element, as do fo:multi-switch elements and comments; the field
// markers and values stay. The document becomes read-only; nothing is recorded for undo.
// With validation the locked form is checked against "fo.xsd" beside the core (its
// namespace's schema); the answer is whether that check passed, false when the schema
// file is missing or does not load. Without validation: true.
bool LockForm(DOC* doc, bool validate);

// The schema file locking checks against: "fo.xsd" beside the core, or (not empty) the given
// path instead, so that a test can name a missing or another schema.
void SetLockSchemaPath(const std::u16string& path);

// The absolute XPath of the element a path of field names leads to ("form/person[2]/name":
// from the document element, each further name selects the first element below the
// current one that has an attribute of that value; positions are ignored; a name that
// finds nothing starts the walk again at the document element). Empty when none.
std::u16string FieldPathToXPath(DOC* doc, const std::u16string& path);
