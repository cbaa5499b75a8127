// What a form carries besides its layout, as the automation document hands it to hosts:
// the named parameters of its fm:formparams element, the named simple types of its model's
// schema, the submissions (fm:submit) of its model and its form-settings sections. Ids and
// names are compared in code, never built into a query, so any text finds exactly its own
// element.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

// The attribute `name` of the form parameters; empty without fm:formparams or attribute.
std::u16string FormParameter(DOC* doc, const std::u16string& name);
// Sets the attribute (an empty value removes it) and counts one change without the
// changed event; false (nothing written) without fm:formparams or with a name that is
// not an XML name.
bool SetFormParameter(DOC* doc, const std::u16string& name, const std::u16string& value);

// The names of the named xs:simpleType elements below fm:model/xs:schema of the form
// parameters, in document order, joined by '|'; empty without schema.
std::u16string SchemaSimpleTypes(DOC* doc);
// The model's fm:model element: the first descendant of the form parameters so named;
// null when none.
IXMLDOMElementPtr FindModelElement(DOC* doc);
// The fm:submit child of fm:model (a child of the form parameters) whose id is exactly
// the text; null when none.
IXMLDOMElementPtr FindSubmissionById(DOC* doc, const std::u16string& id);
// The n-th such fm:submit (1 is the first); null for n below 1 or past the last.
IXMLDOMElementPtr FindSubmissionByIndex(DOC* doc, long n);
// The number of those fm:submit elements; 0 without form parameters.
long HasSubmission(DOC* doc);
// A new fm:submit with that id appended to the model element; null without one.
IXMLDOMElementPtr AddSubmission(DOC* doc, const std::u16string& id);
// The form-settings node: with a section name, fm:formsettings/fm:<section> of the form
// parameters, else fm:formsettings itself. With create, what is missing is made in the form
// namespace: the form parameters (kept by the document, not placed in the form), the
// fm:formsettings element (attached to the form parameters) and the section. Null when
// nothing is found (or the section is not an XML name).
IXMLDOMElementPtr ReadFormSettings(DOC* doc, const std::u16string& section, bool create);
