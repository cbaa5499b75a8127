// What the table selection writes onto a table besides its commands: the border, margin
// and padding properties of the selected cells by placement, a column's declared width,
// and the refresh of the table's layout around changes to its column declarations.
#pragma once

#include "platform/msxml.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DOC;

// Records, in the open undo group, a step that lays the table out again with its columns
// read anew: on Do when `afterChange` (recorded after the column changes), on Undo when
// not (recorded before them, so that it runs after they are undone).
void RecordTableRelayout(DOC* doc, IXMLDOMNode* table, bool afterChange);

// A column (0-based) and the column-width it gets (empty: automatic).
using DeclaredWidths = std::vector<std::pair<int32_t, std::u16string>>;
// Sets the column-width of the table's columns (repeated declarations are written out
// first) as one undo step under "SetColumnWidthUs" with the table refresh; false when the
// table declares none of the columns (nothing is recorded).
bool SetDeclaredColumnWidths(DOC* doc, IXMLDOMNode* table, const DeclaredWidths& widths);
