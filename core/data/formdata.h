// A form's data leaving the form, checked before it leaves, and coming back from a data
// file: the data document of a filled form (the model's instance, or the output of the
// form's extraction style sheet), the form's data check with its error marks and warnings,
// and the load of a data document into a form without a data model through the form's
// load style sheet. The DOC member DOC::DataCheck is declared with DOC.
//
// The core's default style sheets (UI texts "Formdatatemplate" and "Formfillxsl") write and
// read one data format: a root "formdata" holding, for every field of the page sequences in
// document order, a "field" element whose "name" is the field's name, whose text is the
// field's text and which carries the field's formVrnstate, character and time or date
// value attributes. A field whose name repeats (repeating sections, radio groups) takes the
// entry of the same occurrence. Data of any other root leave the form as it is.
#pragma once

#include "platform/msxml.h"

class DOC;

// The form's data as a new document: the model's data (keepNamespaces: with the namespace
// declarations it needs), or the form transformed by its "dataextract" template (else the
// core's default extraction style sheet). Forms without a model get the root attributes
// "Tarvex-version" and "save-date" unless option 28 is 1; every document loses the
// placeholder "00.0" of empty number fields (element texts emptied, attributes removed).
// An empty document when the style sheet does not load; null when the form gives none.
IXMLDOMDocument2Ptr BuildFormDataDocument(DOC* doc, bool keepNamespaces);

// Checks the form: the model's own check and the "datacheck" template's report. Errors go
// onto their fields (formVrnerror), warnings into one message box when there is no error,
// and the field editor opens on the first faulty field. *ok (when given) tells whether
// every check passed. S_OK, or the parse-error code of the form or of the report.
HRESULT CheckFormData(DOC* doc, VARIANT_BOOL* ok);

// Takes the error marks (formVrnerror) off every field of the form, unrecorded.
void RemoveErrorMarks(DOC* doc);

// Loads a data document into a form without a data model: the form's "dataload" template
// (else the core's default load style sheet) merges the data, given as the parameter
// "docDataFrom", into a copy of the form, and the document is rebuilt around the output.
// Nothing of the form changes unless the output has a root element. True when the form
// was rebuilt.
bool LoadFormDataByTransform(DOC* doc, IXMLDOMDocument2* data);
