// What a mode hands the OLE drag of its selection: the record that names the dragged
// source in the document (deleted after a move, its marks removed in any case) and the
// payload block the drag offers.
#pragma once

#include "platform/win32.h"

#include <string>

struct DRAGSOURCE {
    // 1: the source is the elements the XPath selects (marked by an attribute).
    int kind = 0;
    std::u16string xpath;
};

// A clipboard payload block (the private format's text), freed with the record unless
// taken.
struct CLIPPAYLOAD {
    explicit CLIPPAYLOAD(HGLOBAL payload) : block(payload) {}
    ~CLIPPAYLOAD() {
        if (block != nullptr) GlobalFree(block);
    }
    CLIPPAYLOAD(const CLIPPAYLOAD&) = delete;
    CLIPPAYLOAD& operator=(const CLIPPAYLOAD&) = delete;
    HGLOBAL Take() {
        HGLOBAL taken = block;
        block = nullptr;
        return taken;
    }

    HGLOBAL block = nullptr;
};
