// FO property resolution: the resolved character and paragraph formats, the vocabulary
// kind, the table spans and the item flags of an element of the XSL-FO or form namespace,
// from what its parent passes on, what its kind implies and its own attributes.
#pragma once

#include <string_view>

class CHELEMENT;
struct BlockProps;
class DOC;

// Resolves the element item's formats; answers true. A document must be given (it holds
// the item pool for picture items and evaluates expressions).
bool FoPropertyParser(CHELEMENT* item, DOC* doc);

// line-height into paragraph value 6: "normal", a length (fixed height), a percentage or
// a plain number (factor); "inherit" and unusable values change nothing.
void ApplyLineHeight(std::u16string_view text, BlockProps& p);
