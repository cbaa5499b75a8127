// Texts the editing commands build: escaping values for their place in XML and quoting
// values as XPath literals, so that what a user or a form supplies never changes the
// structure of a snippet or a query.
#pragma once

#include <string>
#include <string_view>

// The text with & < > escaped, and, for an attribute value, both quotes too.
std::u16string EscapeXmlText(std::u16string_view text, bool attribute);
// The value as an XPath string literal: in apostrophes, else in quotes, else as a
// concat() of pieces when it holds both.
std::u16string XPathLiteral(std::u16string_view value);
