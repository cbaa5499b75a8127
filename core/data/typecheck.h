// Type checks of single bound values: the value is put into a one-element test document
// and validated against an internal schema whose only element has the type under test,
// together with the model's own schemas. Failures become texts from the core's string
// set. DOC::BuildTypeCheckSchema and DOC::CheckValueType (declared with DOC) use these.
#pragma once

#include "platform/msxml.h"

#include <string>

// The validation error code whose reasons are translated: a value that does not fit its
// simple type (a facet or the type's lexical space).
constexpr LONG kValueTypeErrorCode = LONG(0xC00CE184);

// The internal schema before its namespace declarations are set: one element `pole` in
// the namespace "internal", importing the data's namespace.
std::u16string TypeCheckSchemaText();

// The message for a validation failure: empty for code 0; the reason as it is for codes
// other than kValueTypeErrorCode. For that code: "<facet> constraint failed" gives the
// string set's text under the facet's name (the name itself when the set has none); a
// first line "Error parsing '...' as ... datatype." gives the text under "pattern"; any
// other first line the text under that line (the line itself when none); a reason without
// a line break gives the empty text.
std::u16string TranslateValidationError(LONG code, const std::u16string& reason);
