// The form plug-ins a form may call (CallDll) and the classes it may create (CallInterface):
// only those on the allow-list of the settings store, so that a form from elsewhere cannot
// run code of its choosing. The list's values live under kFormPluginsKey of the current
// user: a value named after a library as forms write it ("Specimen.dll") whose text is
// empty (the library lies in the core's folder) or an absolute path, or a value named
// after a class id in its braced form. The project's own plug-in "Specimen.dll" is allowed
// without an entry. Anything else is refused: "form plug-in not allowed: " and the name
// go to the debug channel, and once per document and name to the user.
#pragma once

#include "platform/win32/types.h"

#include <string>

constexpr const WCHAR* kFormPluginsKey = u"SOFTWARE\\Velmaris\\Tarvex\\FormPlugins";

// The allowed library's location for a name as a form writes it: an absolute path, or the
// bare name to be found in the core's folder; empty when the name is not allowed.
std::u16string AllowedFormLibrary(const std::u16string& name);
// Whether the class id (braced form, any letter case) is on the list.
bool FormClassAllowed(const std::u16string& classId);
