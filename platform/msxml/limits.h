// Process-wide limits of what the XML document layer reads and parses: every load, every
// file or URL a style sheet or schema reads, every external entity. A document that
// would break a limit fails with a parse error (or a failed transformation) that names
// the limit; nothing is read or expanded past it.
#pragma once

#include <cstdint>
#include <string>

struct XmlReadLimits {
    // Largest document read from a file or from the network. Local reads also accept
    // regular files only: a device, a FIFO or a folder is refused before it is read.
    uint64_t maxDocumentBytes = 512ull << 20;
    // Network reads: time to connect and time for the whole transfer.
    long connectTimeoutSeconds = 30;
    long transferTimeoutSeconds = 300;
    // The text that entity references expand to, over the whole parse, may be at most
    // this multiple of the bytes parsed (the document and what it loads).
    uint32_t maxEntityExpansion = 100;
};

XmlReadLimits GetXmlReadLimits();
// Replaces the limits for reads and parses that start afterwards (any thread).
void SetXmlReadLimits(const XmlReadLimits& limits);

// Whether the location (a path or file URL) names a local file in the folder or below it,
// links followed before the comparison: the rule that confines the reads of a style sheet
// given a "LocalReadFolder". False for a network location and for an empty folder.
bool XmlLocationInsideFolder(const std::string& folder, const std::string& location);
