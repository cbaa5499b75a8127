// The core side of the document's two print methods, as plain functions that the
// automation document wraps: the paper code of a page size, the print-dialog record with
// its device mode, and the argument rules of printing on a named printer. Both print
// functions answer the real outcome of the job.
#pragma once

#include "platform/win32.h"

class DOC;

// The DMPAPER code of the first paper whose width and height (swapped for orientation 2)
// each differ by less than 10 twips from the given ones; 0 when none.
int PaperSizeFromCode(int32_t width, int32_t height, int32_t orientation);

// Fills the print-dialog record: pages 1 to the page count, from and to the view's page
// (1 without a view), the return-a-context, no-selection, copies-in-the-device-mode and
// no-print-to-file flags, one copy; the device mode (when given) gets the page master's
// orientation and paper size and one copy. The record keeps the handle; the caller owns it.
void FillPrintDialogRecord(DOC* doc, HWND owner, HGLOBAL devMode, PRINTDLGW& record);

// What became of a print request made through the dialog.
enum class PrintOutcome { kPrinted, kCancelled, kFailed };

// The print dialog and, when it is confirmed, the job on the context it returned (which is
// deleted afterwards).
PrintOutcome PrintDocumentWithDialog(DOC* doc, HWND owner, HGLOBAL devMode);

// Printing on a named printer without a dialog, pages counted from 1: a first page below 1
// becomes 1; a negative last page, or one beyond the page count, prints to the end; the
// copies pass unchanged (0 makes a job without pages).
bool PrintDocumentOut(DOC* doc, const WCHAR* driver, const WCHAR* device, int first, int last,
                      int copies);
