// Computed fields: the value a form element shows when it is not simply its stored text
// (a date, a cross reference, an XPath expression, a sum, a template's output or a form
// expression, or the host's answer for the field), placeholders, and date and time
// fields in the user's locale. DOC::ComputeField and DOC::RecalcExternal are declared
// with DOC.
#pragma once

#include "platform/msxml.h"

#include <string>
#include <string_view>

class DOC;

// How deep computed values may refer to further computed values; a deeper chain shows
// the empty text where it is cut, as a cycle does.
constexpr int kMaxComputeDepth = 64;

// Reads a number as the user's locale writes it: an optional leading "-" or "+", digits,
// the locale's group separators (a plain space too where the locale groups with a
// space) and one decimal separator; the reading stops at anything else and after 200
// characters. True when at least one digit was read.
bool ParseLocaleNumber(std::u16string_view text, double* value);
// The user's separators, read once for many numbers.
struct NumberSeparators {
    NumberSeparators();
    std::u16string decimal, group;
};
bool ParseNumberWith(std::u16string_view text, const NumberSeparators& separators, double* value);

// A sum as computed fields show it: rounded to two decimals, "." as the decimal point, no
// group separators, no digit before the point below 1 (".05", ".50", "-12.34").
std::u16string FormatSum(double sum);

// The text the layout shows for a run's node: a text node of an element that is not
// computed shows its own text; everything else is DOC::ComputeField.
std::u16string LayoutFieldText(DOC* doc, IXMLDOMNode* node, bool* placeholder);
