// The declared columns of a table as the table editing changes them. A column declared
// with number-columns-repeated stands for several columns; the layout keeps it that way
// (one column record per repeat, the DOM untouched), and the first command that edits
// the table's columns writes the repeats out as column elements of their own inside its
// own undo group, so that undoing the command gives back the declaration as it was.
#pragma once

#include "platform/win32.h"

class DOC;
struct IXMLDOMNode;

// Writes every repeated fo:table-column of the table out: the attribute removed and the
// column followed by copies of itself until it stands for as many columns as it
// declared. The records join the open undo group (one under the key is opened when none
// is). True when the table had a repeat to write out.
bool ExpandColumnRepeats(DOC* doc, IXMLDOMNode* table, const char* key);
