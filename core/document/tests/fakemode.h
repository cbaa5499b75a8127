// A mode that records what the document does with it (until the interaction modes come,
// the tests' only mode).
#pragma once

#include "core/document/doc.h"
#include "core/document/selobj.h"

#include <string>
#include <vector>

class FakeMode : public SELOBJ {
public:
    FakeMode(DOC* doc, std::vector<std::string>* log) : SELOBJ(doc, nullptr), log_(log) {}
    ~FakeMode() override { log_->push_back("deleted"); }
    void Clear() override { log_->push_back("cleared"); }

private:
    std::vector<std::string>* log_;
};
