// An icon library that has the entries of the toolbar icon library but hands out no
// picture at all, for the image lists' tests.
#include "platform/win32.h"

extern "C" {

DLLEXPORT HICON WINAPI GetIcon(int, int, int) {
    return nullptr;
}

DLLEXPORT BOOL WINAPI FreeIcon(HICON) {
    return FALSE;
}

} // extern "C"
