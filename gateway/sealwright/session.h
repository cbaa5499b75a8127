// One operation of the library: the process-wide lock and, the first time it is needed,
// the start-up of xmlsec and its OpenSSL engine, which then stay running for the life of
// the process (the library is never unloaded once loaded). Also the one way documents
// are parsed.
#pragma once

#include <libxml/tree.h>

#include <mutex>
#include <string>

namespace sealwright {

class Session {
public:
    // withSecurity: start xmlsec (not needed to edit a document).
    explicit Session(bool withSecurity);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return ok_; }

private:
    std::unique_lock<std::mutex> lock_;
    bool ok_ = false;
};

// Parses a document from memory (length > 0) or from the file `text` names (length 0):
// no network, no external DTD subset, no entities (a document that declares one, internal
// or external, is refused). Null on failure, with the reason logged.
xmlDocPtr ParseDocument(const char* text, int length);

// Frees a document at the end of a scope.
struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

} // namespace sealwright
