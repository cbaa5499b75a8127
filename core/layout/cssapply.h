// Applying style-sheet rules to elements: the label number formatter that rule-made list
// items use, replaceable until the list layout provides its own.
#pragma once

#include <string>

// Writes number n in the list style `code` (paragraph value 27); the plain formatter
// writes decimal digits for every code.
using LabelNumberFormatter = std::u16string (*)(int number, int code);
// Replaces the formatter (null: the plain one); answers the previous one.
LabelNumberFormatter SetLabelNumberFormatter(LabelNumberFormatter formatter);
std::u16string FormatLabelNumber(int number, int code);
