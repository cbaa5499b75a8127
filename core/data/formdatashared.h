// What the data extraction, check and load share: the form as a style sheet reads it, a
// style-sheet document from a text, and the lines they add to the document's log.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

// The form's DOM with the pending field texts written back, as a transformation reads it:
// the DOM itself when it carries no working attribute, else a stripped copy (the form
// keeps every one of its own). Null when no copy can be made.
IXMLDOMDocument2Ptr FormAsRead(DOC* doc);
// A style-sheet document (white space not kept, reading only in the form's folder) of the
// form's template `name`, else of the core's UI text `fallbackKey`; an empty document when
// the text does not parse (parseError tells why).
IXMLDOMDocument2Ptr FormStyleSheet(DOC* doc, const WCHAR* name, const char* fallbackKey);
// Adds a line and then the node's XML text to the document's log, when it keeps one.
void LogTransformOutput(DOC* doc, const WCHAR* line, IXMLDOMNode* output);
// Shows the document's parse error (first) or the other's, when either has one; the
// parse-error code, else 0.
LONG ReportFirstParseError(DOC* doc, IXMLDOMDocument* first, IXMLDOMDocument* second);
