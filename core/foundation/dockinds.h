// Document kinds and structural roles. The editor handles forms in XSL-FO and other XML
// documents laid out through style-sheet rules; commands that insert or follow a link, a
// table or a list ask here which element name and which link attribute fit the kind of
// document at hand (fo:basic-link in a form, "ulink" elsewhere).
#pragma once

#include "platform/win32/types.h"

#include <string_view>

// Structural roles: 0 link, 1 cross reference, 2 media object, 3 table group, 4 table
// head, 5 table foot, 6 table body, 7 table row, 8 table cell, 9 bulleted list, 10
// numbered list, 11 list item.
constexpr int kStructuralRoleCount = 12;

// The role of an element name of the other vocabulary ("ulink" .. "listitem"); -1 for any
// other name (XSL-FO names included).
int LinkRoleOf(const WCHAR* name);
int LinkRoleOf(std::u16string_view name);

// The element name of a role: the XSL-FO element in an XSL-FO document (fo:inline for a
// role outside 0..11), the other vocabulary's name elsewhere (empty outside 0..11).
const WCHAR* RoleElementName(bool foDocument, int role);

// The XPath step of a link's target attribute by link kind (0 internal, 1 external, 2
// end term); empty where the kind has none in that kind of document.
const WCHAR* LinkTargetAttr(bool foDocument, int kind);
