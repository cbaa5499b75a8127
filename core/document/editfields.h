// Form fields: their kinds and the glyphs of check boxes and radio buttons.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

enum FormFieldKinds : int {
    kFieldNone = 0,
    kFieldCheckBox = 1,
    kFieldText = 2,
    kFieldList = 3,
    kFieldIndexList = 4,
    kFieldRadio = 5,
    kFieldDate = 6,
    kFieldNumber = 7,
    kFieldTime = 8,
    kFieldBinaryFile = 9,
};

// The field kinds that take typed text while the form is filled in: text, date and number
// fields (the others change through their own control or a key that switches them).
inline bool FieldKindTakesTyping(int kind) {
    return kind == kFieldText || kind == kFieldDate || kind == kFieldNumber;
}

// The field kind of an element: from its layout element's character format when it has
// one, else from its first field attribute; 0 for no field.
int FormFieldKind(DOC* doc, IXMLDOMNode* node);
// The glyph (a decimal character code) of a check box or radio button in a state: the
// element's own "characteron" / "characteroff" when not empty, else the standard one.
std::u16string FieldGlyph(IXMLDOMNode* element, bool radio, bool checked);
