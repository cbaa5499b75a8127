// The walk over a parsed style sheet that makes the importer's callbacks.
#pragma once

#include "addins/cascor/cssimporter.h"
#include "addins/cascor/tree.h"

namespace cascor {

void Walk(const Tree& tree, cssImporter& importer);

} // namespace cascor
