// One operation of the library: the process-wide lock, the start-up of xmlsec and its
// OpenSSL engine, and their shut-down when the operation ends, whether it succeeded or
// not. Also the one way documents are parsed.
#pragma once

#include <libxml/tree.h>

#include <mutex>
#include <string>

namespace sealwright {

class Session {
public:
    // withSecurity: start xmlsec (not needed to edit a document).
    explicit Session(bool withSecurity);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return ok_; }

private:
    std::unique_lock<std::mutex> lock_;
    bool security_ = false;
    bool ok_ = false;
};

// Parses a document from memory (length > 0) or from the file `text` names (length 0):
// no network, no external DTD subset, no external entities (a document that declares
// one is refused), internal entities expanded within libxml2's limits. Null on failure,
// with the reason logged.
xmlDocPtr ParseDocument(const char* text, int length);

// Frees a document at the end of a scope.
struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

} // namespace sealwright
