// The printers of the machine and their device modes, shared by the spooler and the print and
// page-setup dialogs. Not part of the layer's public headers.
#pragma once

#include "platform/win32/spooler.h"

#include <QString>
#include <QStringList>

namespace platform::gdi {

// The machine's printers, then the PDF printer.
QStringList PrinterNames();
bool PrinterExists(const QString& name);
// The default printer's name; empty when the machine has none (the PDF printer is never the
// default). Asks the print server each time and remembers the answer: print dialogs and
// print jobs ask, so the name follows a change of the default from the next of them on.
QString DefaultPrinterName();
// The name the last DefaultPrinterName() answered (asked the first time only). Every document
// measures on the default printer: asking the print server for each of them would cost a
// connection per document opened.
QString RememberedDefaultPrinterName();
// A printer's device mode as it starts: its default paper (A4 for the PDF printer), portrait,
// one copy, not collated.
DEVMODEW DefaultDevMode(const QString& name);
// 3 for the PDF printer driver's name, 2 for its older name (while the layer answers it),
// 0 for any other printer.
int PdfDriverGeneration(const QString& name);
// The PDF printer under its own name or as the driver.
bool IsPdfPrinter(const QString& name);
// What a driver job's program asked for at its start.
struct PdfDriverJob {
    QString output;         // empty: not named
    bool showDialog = true; // the driver's save dialog asks for (or confirms) the output
    bool overwrite = false; // an existing file may be replaced
};
// The hand-over at the start of a job (on the thread that prints).
PdfDriverJob StartPdfDriverJob(int generation);

// Takes into mode the fields of in that in->dmFields names, as far as in->dmSize holds them
// and the values are ones a printer takes.
void MergeDevMode(DEVMODEW& mode, const DEVMODEW& in);

} // namespace platform::gdi
