// The walk over one parsed entry of a style sheet that makes the importer's callbacks.
#pragma once

#include "addins/cascor/cssimporter.h"
#include "addins/cascor/tree.h"

namespace cascor {

// Reports a rule set (entry 340) to the importer; at-rules report nothing.
void Report(const Node& entry, cssImporter& importer);

} // namespace cascor
