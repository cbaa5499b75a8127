// The user's UI language as the registry keeps it: under HKEY_CURRENT_USER
// "SOFTWARE\Velmaris\<application>\lang", the default value names the extension of the
// language's string-set files, and a 32-bit value of that name holds its LCID.
#pragma once

#include "platform/win32/types.h"

#include <string>

namespace babelset {

// The extension of the application's chosen language ("hsh" when none is chosen).
std::string LanguageExtension(const char* application);
// The chosen language's LCID (1033 when none is chosen or it has none).
LCID LanguageLcid(const char* application);
// The GDI character set of a language.
int CharsetOfLcid(LCID lcid);

} // namespace babelset
