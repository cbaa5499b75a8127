// The core's type library: the description compiled into the core (written to the
// type-library file when the core is registered) and the type info of each interface,
// taken from the registered library when it matches the core, else from the compiled
// description, so late binding never depends on a file.
#pragma once

#include "core/automation/application.h"

// The type info of one of the core's interfaces (not counted: kept until
// ReleaseTypeInfos); null for an IID that is not the core's.
ITypeInfo* TarvexTypeInfo(REFIID iid);
// Drops every kept type info and library (the core is being unloaded).
void ReleaseTypeInfos();
// The type-library file beside the library at modulePath: the text after the last '.' of
// its file name replaced by "tlb" ("name.tlb" for a file name without a '.').
std::u16string TypeLibPathFor(const std::u16string& modulePath);
