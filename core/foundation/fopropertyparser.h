// FO property resolution: the resolved character and paragraph formats, the vocabulary
// kind, the table spans and the item flags of an element of the XSL-FO or form namespace,
// from what its parent passes on, what its kind implies and its own attributes.
#pragma once

class CHELEMENT;
class DOC;

// Resolves the element item's formats; answers true. A document must be given (it holds
// the item pool for picture items and evaluates expressions).
bool FoPropertyParser(CHELEMENT* item, DOC* doc);
