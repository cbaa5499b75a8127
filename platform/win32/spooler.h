// The print spooler's printer handles and device modes. The printers are the machine's (as Qt
// lists them) and the PDF printer (PLATFORM_PDF_PRINTER_NAME). A printer's device mode starts
// from its defaults (A4 portrait, one copy, for the PDF printer) and holds the paper codes of
// the device mode (DMPAPER_*): each code of the common paper table maps to its page size.
#pragma once

#include "platform/win32/gdi.h"
#include "platform/win32/types.h"
#include "platform/win32/user.h"

#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_OUT_BUFFER DM_COPY
#define DM_IN_PROMPT DM_PROMPT
#define DM_IN_BUFFER DM_MODIFY
#define DM_OUT_DEFAULT DM_UPDATE

#define PRINTER_ACCESS_USE 0x00000008

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    DEVMODEW* pDevMode;
    DWORD DesiredAccess;
};
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;

// The paper code (DMPAPER_*) of a sheet given in twips, width and height as the sheet
// stands: the first code of the table whose sheet differs by less than 10 twips on each
// side (so Letter answers 1, the first of its equal codes); 0 when none does.
short PlatformPaperCodeFromTwips(int width, int height);

// FALSE with ERROR_INVALID_PRINTER_NAME for a printer that is not there.
BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, LPPRINTER_DEFAULTSW defaults);
BOOL ClosePrinter(HANDLE printer);
// With no mode: the size of the printer's device mode in bytes. DM_OUT_BUFFER writes the
// printer's device mode into out (with DM_IN_BUFFER, merged first with the fields of in that
// in->dmFields names and the printer takes: a paper code of the table, orientation, copies,
// collation, ...). DM_IN_PROMPT shows no dialog here. IDOK, or a negative value on failure.
LONG DocumentPropertiesW(HWND hwnd, HANDLE printer, LPWSTR deviceName, DEVMODEW* out, DEVMODEW* in,
                         DWORD mode);
