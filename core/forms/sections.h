// Repeating sections: parts of a form that the person filling it in copies and removes
// (the rows of a table, the blocks of a list of persons). A section is an element that
// carries formVrnrepe; its copies are the elements of the same name in its scope, the copy
// of the enclosing section it lies in, else the whole form. formVrnminoccurs and
// formVrnmaxoccurs limit the number of copies. The operations are DOC methods (declared with
// DOC, core/forms/sections.cpp); this is what their callers share with them.
#pragma once

#include "platform/msxml.h"

// Status word bit set while a section is being inserted or removed: an insert or removal
// that finds it set does nothing.
constexpr DWORD kStatusSectionEditing = 0x2000000;

// A limit attribute of a section as read: absent (or empty), a number, or a text that is
// not a decimal integer of 32 bits ("abc", "10^12"), which makes the operation fail.
struct SectionLimit {
    enum State { kAbsent, kNumber, kInvalid } state = kAbsent;
    long long value = 0;
};
SectionLimit ReadSectionLimit(IXMLDOMNode* section, const WCHAR* name);
