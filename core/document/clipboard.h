// The clipboard payload of the selection commands.
#pragma once

#include "platform/com.h"
#include "platform/msxml.h"
#include "platform/win32.h"

#include <string>
#include <string_view>

// The largest clipboard text a paste takes (UTF-16 characters); larger ones are refused.
constexpr size_t kMaxPasteCharacters = 16u * 1024 * 1024;

// The fragment's nodes under a new `clpb` document element of a separate document,
// working attributes removed, as zero-terminated UTF-16 XML text in a new movable global
// block (the caller owns it); null for a null fragment.
HGLOBAL SelectionToClipboardXml(IXMLDOMDocumentFragment* fragment);
// The text without the characters XML 1.0 does not allow (controls other than tab, line
// feed and carriage return, lone surrogates, U+FFFE and U+FFFF).
std::u16string XmlCharactersOnly(std::u16string_view text);
