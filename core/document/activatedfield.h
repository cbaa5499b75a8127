// The current field's "activated" mark. The document remembers the element it last
// marked, so that whoever opens the current field again (the form-filling mode after
// every section copy) finds it without searching the whole form.
#pragma once

#include "core/document/doc.h"

// Puts the mark on the element and remembers it as the document's current field.
void SetActivatedMark(DOC* doc, IXMLDOMNode* element);
// The element bearing the mark: the one remembered while it still bears the mark and is
// still in the document's tree, else the first marked element in document order (a
// search of the whole form); null when none bears it.
IXMLDOMNodePtr ActivatedElement(DOC* doc);
// Drops what is remembered for a document that is going.
void ForgetActivatedElement(const DOC* doc);
