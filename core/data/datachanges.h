// Changes of a model form's data as a whole or field by field, and the data leaving the
// form: a field's value put into the instance, data loaded into the instance and the form
// cleared (each one undo step), the instance extracted as a data document, and the small
// services around them (the colours of signed fields, the current signer's number). The
// DOC members are declared with DOC (core/document/doc.h).
#pragma once

#include "platform/msxml.h"

#include <array>

class DOC;

// The backgrounds of signed fields (0x00BBGGRR), indexed from 0; the last entry is also
// the colour of a signer the form does not count.
inline constexpr std::array<COLORREF, 12> kSignerColours = {0xD8D8FC, 0xFCEAD8, 0xD8EAFC, 0xFCD8D8,
                                                            0xFCD8EA, 0xD8FCEA, 0xFCD8FC, 0xD8FCD8,
                                                            0xEAD8FC, 0xEAFCD8, 0xD8D8FC, 0xFCFCD8};
inline constexpr COLORREF kDefaultSignerColour = 0xFCFCD8;

// The field elements of a form without a data model, as a selection.
inline constexpr WCHAR kFormFieldSelection[] =
    u"//fo:page-sequence//*[@formVrn|@formVrnlist|@formVrnchkbx|@formVrnradio|"
    u"@formVrnindexlist|@formVrndate|@formVrnnumber|@formVrntime|@formVrnbinfile]";

// Clears every field of the form as one undo step: a model form gets its data back as the
// form stores it; any other form collapses its repeating sections and puts each field back
// to its default.
void CleanForm(DOC* doc);

// Releases every state of the model, makes the state DOM again from the instance and
// attaches the states of every binding: what the states must go through whenever the
// instance changed its shape. Nothing without a model.
void ReattachModelStates(DOC* doc);

// DOC::ExtractData's work (the plain behaviour of the saving services): the instance as a
// new data document, the "dataextract" template applied when the form has one, the XML
// declaration put first and the placeholders removed; null without a data model.
IXMLDOMDocument2Ptr ExtractModelData(DOC* doc, bool keepNamespaces);

// A new document holding a copy of the element, its root declaring every namespace the
// copy's elements and attributes use; null when the element cannot be copied.
IXMLDOMDocument2Ptr CopyNamespaceDeclarations(IXMLDOMNode* element);
