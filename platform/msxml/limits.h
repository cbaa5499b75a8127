// Process-wide limits of what the XML document layer reads and parses: every load, every
// file or URL a style sheet or schema reads, every external entity. A document that
// would break a limit fails with a parse error (or a failed transformation) that names
// the limit; nothing is read or expanded past it.
#pragma once

#include <cstdint>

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
