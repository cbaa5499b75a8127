// Export to PDF: the program has no PDF writer of its own; it prints the form through the
// PDF printer driver and steers the driver through the registry so that the file lands at
// the chosen path without the driver's own save dialog. The newer driver generation asks
// the program for each job's options (the program registers a window as the receiver of
// the driver's start-of-document message); the older one is given its options in a key
// it has made for the job.
#pragma once

#include "core/automation/application.h"
#include "platform/win32.h"

#include <QString>

#include <functional>

class QWidget;
class TXMLSaveDialog;

inline constexpr int kPdfDriverNone = 0;
inline constexpr int kPdfDriverOlder = 2;
inline constexpr int kPdfDriverNewer = 3;

// At start-up: which driver can be opened (3 the newer, 2 the older, 0 none), and the
// registration of its start-of-document message (the older driver's name when there is
// no driver). Fixed for the run; tests detect again.
int DetectPdfDriver();
int PdfDriverVersion();
UINT PdfStartDocMessage();
// Whether "Export to PDF" can be offered.
bool IsPdfExportAvailable();

// The printer name of the driver in use (the newer one's when there is none).
QString GetPdfPrinterName();
// The output file: the path with its file name's own extension replaced by ".pdf" (a
// dot in a folder's name stays); a path without a folder goes to the desktop folder.
void SetPdfOutputName(const QString& path);
QString PdfOutputName();
// Registers (or removes) the window as the receiver of the newer driver's message.
void SetPdfReceiver(bool on, HWND window);
bool IsPdfReceiverSet();
// The newer driver's message: only the first after a registration answers it, with the
// job's options in the job's key.
void HandlePdfDriverMessage(UINT message, LPARAM jobId);
// The older driver's job options, into the key the driver made for the job.
void WritePdfJobOptions2(DWORD jobId);
// For the main window's window procedure: true when the message was the driver's (and
// has been handled).
bool DispatchPdfDriverMessage(UINT message, WPARAM wParam, LPARAM lParam);

// Prints the document to the driver as the chosen file (steps after the save dialog);
// the receiver, named by window, is removed again whatever happens. False when the core
// could not print or no file was written.
bool PrintDocumentToPdf(HWND window, _XMLVrnDocument* document, const QString& chosenFile);
// The whole command: the save dialog proposing the document's name as a PDF, then the
// printing. An error box tells a failure; false when cancelled or failed. onShow acts in
// the dialog once it shows (tests).
bool ExportToPdf(QWidget* owner, HWND window, _XMLVrnDocument* document,
                 const std::function<void(TXMLSaveDialog&)>& onShow = {});
