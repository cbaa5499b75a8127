// What the common dialogs share: their error code, the hook, and the check of a record's size.
// Not part of the layer's public headers.
#pragma once

#include "platform/win32/commdlg.h"

#include <initializer_list>

namespace platform::user {

void SetCommDlgError(DWORD code);
// Runs the dialog through the hook, or through the Qt dialog when no hook is set.
BOOL RunCommonDialog(PLATFORM_COMMDLG* dialog, BOOL (*qtDialog)(PLATFORM_COMMDLG*));
// Tells the hook of a modeless dialog just made.
void TellCommonDialogHook(PLATFORM_COMMDLG* dialog);
// Whether a record's lStructSize is the record's size or one of the 32-bit sizes the callers
// written for the original pass; sets CDERR_STRUCTSIZE when it is not.
bool StructSizeOk(DWORD given, size_t native, std::initializer_list<DWORD> legacy);

// The Qt dialogs.
BOOL QtFileDialog(PLATFORM_COMMDLG* dialog);
BOOL QtPrintDialog(PLATFORM_COMMDLG* dialog);
BOOL QtPageSetupDialog(PLATFORM_COMMDLG* dialog);

} // namespace platform::user
