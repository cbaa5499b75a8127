// The print spooler's printer handles and device modes. The printers are the machine's (as Qt
// lists them) and the PDF printer (PLATFORM_PDF_PRINTER_NAME). A printer's device mode starts
// from its defaults (A4 portrait, one copy, for the PDF printer) and holds the paper codes of
// the device mode (DMPAPER_*): each code of the common paper table maps to its page size.
#pragma once

#include "platform/win32/gdi.h"
#include "platform/win32/types.h"
#include "platform/win32/user.h"

#include <string>
#include <utility>
#include <vector>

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

// The PDF printer also serves as the PDF printer driver that programs steer through the
// registry: opened (OpenPrinterW, CreateDCW) under the driver's printer name, it prints as
// the PDF printer does, and at StartDocW it first hands the job to the program:
// - PLATFORM_PDF_DRIVER_NAME: the registered message "PDFXC3_StartDoc" is sent (and
//   waited for) with the job id in lParam to the window whose handle is the 32-bit value
//   "VrnXML.App" of the key HKEY_CURRENT_USER
//   "Software\Tracker Software\PDF-XChange 3.0\Drivers\Control\Receips"; then the job's key (that
//   path's "Control\" and the id as eight upper-case hexadecimal digits) is read and deleted:
//   "Save.FullFileName" names the output file, "Save.ShowSaveDialog" "No" keeps the driver's save
//   dialog (the layer's GetSaveFileNameW) from showing, "Save.WhenExists" "Overwrite" lets the job
//   replace an existing file (otherwise the job fails with ERROR_FILE_EXISTS).
// - PLATFORM_PDF_DRIVER_OLDER_NAME (answered instead of the first name only while
//   PlatformSetPdfDriverGeneration(2) is in force): the job's key, HKEY_LOCAL_MACHINE
//   "Software\DocuTrack\PDFXChange 2\Control\" and the id ("%.8x"), is made first, then
//   "PDFXC2_StartDoc" is sent to every top-level window of the process; "FName" names the output,
//   ".pdf" added when it has no such extension; an existing file is replaced.
// Without an output name the driver asks for one with its save dialog (cancelled: the job
// fails with ERROR_CANCELLED). Fonts are always embedded. The driver's other options are
// recorded with the job and change nothing. The file is written beside its target under
// another name and takes the target's name only once it is whole: a job that fails or is
// aborted leaves no file behind (and an existing file as it was).
#define PLATFORM_PDF_DRIVER_NAME u"PDF-XChange 3.0"
#define PLATFORM_PDF_DRIVER_OLDER_NAME u"PDF-XChange 2.5 DE"
// Which name the driver answers, so that programs' tests take every road: 3 (the default)
// PLATFORM_PDF_DRIVER_NAME, 2 PLATFORM_PDF_DRIVER_OLDER_NAME, 0 none (no driver installed).
void PlatformSetPdfDriverGeneration(int generation);
// The last job handed to a program: its id, output file and the options read from its key
// (by name, as text: strings as they are, numbers in decimal, bytes in hexadecimal).
struct PLATFORM_PDF_DRIVER_JOB {
    DWORD id = 0;
    std::u16string output;
    std::vector<std::pair<std::u16string, std::u16string>> options;
};
PLATFORM_PDF_DRIVER_JOB PlatformLastPdfDriverJob();
