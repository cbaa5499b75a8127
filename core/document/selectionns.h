// The text of the XML layer's "SelectionNamespaces" property: xmlns:prefix='URI'
// declarations separated by single spaces.
#pragma once

#include "platform/win32/types.h"

#include <string>
#include <utility>
#include <vector>

using NamespaceDeclarations = std::vector<std::pair<std::u16string, std::u16string>>;

// Appends " xmlns:prefix='uri'" (without the space when text is empty). A URI holding an
// apostrophe is quoted with double quotes; one holding both marks cannot be written and
// is left out (false).
bool AppendNamespaceDeclaration(std::u16string& text, const std::u16string& prefix,
                                const std::u16string& uri);

// The prefixed declarations of a property text, in order; text that does not read as
// declarations ends the list.
NamespaceDeclarations ParseSelectionNamespaces(std::u16string_view text);
