// Test helper: the code of the structured exception a statement raises (0 when it
// raises none).
#pragma once

#include "platform/win32.h"

template <class F> DWORD RaisedCode(F&& statement) {
    try {
        statement();
    } catch (const StructuredException& e) {
        return e.Code();
    }
    return 0;
}

inline DWORD PageState(const void* at) {
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(at, &info, sizeof info);
    return info.State;
}
