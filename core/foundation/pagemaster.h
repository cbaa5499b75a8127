// Page geometry of a form: one PAGEMASTER per fo:simple-page-master, and the page-sequence
// table that says which master each page of the flow uses. ReadPageMasters fills both
// when the document's character stream is first built, together with the items that
// root the body, header and footer content and the form parameters.
#pragma once

#include "core/foundation/strtable.h"
#include "platform/msxml.h"

class DOC;

// Lengths in twips.
struct PAGEMASTER {
    static constexpr int32_t kDefaultWidth = 11906;  // A4, 210 mm
    static constexpr int32_t kDefaultHeight = 16835; // A4, 297 mm as the system rounds it
    static constexpr int32_t kDefaultMargin = 1440;
    static constexpr int32_t kPortrait = 1;
    static constexpr int32_t kLandscape = 2;

    STRHANDLE name; // master-name; empty by default
    int32_t width;
    int32_t height;
    int32_t unset[2]; // not read from the form; kept at 0
    int32_t marginLeft, marginTop, marginRight, marginBottom;
    int32_t bodyLeft, bodyTop, bodyRight, bodyBottom; // margins of the body region
    int32_t headerExtent;                             // region-before extent
    int32_t footerExtent;                             // region-after extent
    int32_t columnCount;
    int32_t columnGap;
    int32_t orientation;
    PAGEMASTER* next; // the record read before this one

    PAGEMASTER() { Init(nullptr); }
    // Every default, and the link to the record read before.
    void Init(PAGEMASTER* next);
};

// One entry of the page-sequence table: the masters of the entry's first, odd and even
// pages and how many pages the entry covers.
struct PAGESEQENTRY {
    static constexpr int32_t kUnbounded = 0x7FFFFFFF;
    static constexpr int32_t kAlternatives = -1;

    STRHANDLE first;
    STRHANDLE odd;
    STRHANDLE even;
    int32_t count = 0;

    void Clear();
};
constexpr int kPageSequenceEntries = 5;

// A page sequence after the first of a form: its master reference and its own table.
// Its flow is laid out after the flows before it, from a new page.
struct PAGESEQUENCE {
    STRHANDLE masterReference;
    PAGESEQENTRY entries[kPageSequenceEntries];
};

// The page-sequence table of the form's sequence i (0 the first, whose table the
// document keeps itself); null when the form has no such sequence.
const PAGESEQENTRY* SequenceEntries(const DOC* doc, int sequence);

// The fo:flow of the next page sequence (one that has a flow) after the sequence of the
// given flow; null after the last.
IXMLDOMNodePtr NextSequenceFlow(IXMLDOMNode* flow);

// Which fo:page-sequence of the form (0 the first) holds the flow.
int SequenceIndexOfFlow(IXMLDOMNode* flow);

// Geometry a form may give, so that layout always has a body area to fill: a column
// count outside 1..kMaxColumns is brought into it; margins and extents that leave less
// than kMinBodyTwips (or half the page when it is smaller) are scaled down.
constexpr int32_t kMaxColumns = 64;
constexpr int32_t kMinBodyTwips = 720;

// Reads the page masters, the page-sequence table, the body, header and footer roots and
// the form parameters of the document's form. True when a body root item was made.
bool ReadPageMasters(DOC* doc);

// Brings a master's geometry into the bounds above; each change is posted to the debug
// channel. True when something had to change.
bool SanitizePageMaster(PAGEMASTER& master);
