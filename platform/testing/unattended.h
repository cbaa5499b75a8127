// Running without a person: the answer that closing a message box gives, for the message-box
// hooks of the test programs and of the command-line tools.
#pragma once

#include "platform/win32.h"

namespace testing_support {

// The answer of a box closed without a choice: OK for a box with only that button, no for a
// yes-or-no question, cancel otherwise.
inline int ClosedBoxAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

} // namespace testing_support
