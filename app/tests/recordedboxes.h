// Message boxes a test expects, recorded instead of shown: the texts in order.
#pragma once

#include "platform/win32.h"

#include <QStringList>

inline QStringList& RecordedBoxes() {
    static QStringList boxes;
    return boxes;
}

inline int RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    RecordedBoxes() << QString::fromUtf16(text);
    return IDOK;
}
