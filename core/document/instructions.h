// The processing instructions of a form among the document's top-level nodes: the form
// instruction "formVrn" (the form's settings string) and the "xml-stylesheet"
// instructions that name the form's XSLT and CSS style sheets.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

// The data of the form instruction; empty when there is none. With remove, every form
// instruction is removed and the data of the last one is answered.
std::u16string TakeFormInstruction(IXMLDOMDocument* dom, bool remove);
// The href of the first style-sheet instruction of the type ("text/css" or "text/xsl");
// empty when none.
std::u16string GetStylesheetHref(IXMLDOMDocument* dom, bool css);
// Removes every style-sheet instruction of the type; true when one was removed.
bool RemoveStylesheetInstruction(IXMLDOMDocument* dom, bool css);
// When href differs from the document's CSS href: the CSS instructions are replaced by
// one for href (none for an empty href), placed before the document element; true. The
// same href changes nothing (false).
bool SetStylesheetInstruction(DOC* doc, const WCHAR* href);
// Replaces the CSS instructions by one for href (none for an empty href), whatever the
// document's CSS href is.
void WriteStylesheetInstruction(IXMLDOMDocument* dom, const WCHAR* href);
// The same for the XSLT instructions (css false) or the CSS ones (css true).
void WriteStylesheetInstruction(IXMLDOMDocument* dom, const WCHAR* href, bool css);
