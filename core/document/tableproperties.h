// What the table selection writes onto a table besides its commands: the border, margin
// and padding properties of the selected cells by placement and the columns' declared
// widths.
#pragma once

#include "platform/msxml.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DOC;

// A column (0-based) and the column-width it gets (empty: automatic).
using DeclaredWidths = std::vector<std::pair<int32_t, std::u16string>>;
// Sets the column-width of the table's columns (repeated declarations are written out
// first) as one undo step under "SetColumnWidthUs" with the table refresh; false when the
// table declares none of the columns (nothing is recorded).
bool SetDeclaredColumnWidths(DOC* doc, IXMLDOMNode* table, const DeclaredWidths& widths);
