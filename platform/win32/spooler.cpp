// Printer handles and device modes of the spooler, over Qt's list of printers and the PDF
// printer.
#include "platform/win32/gdi_internal.h"
#include "platform/win32/paper_internal.h"
#include "platform/win32/spooler_internal.h"

#include <QPrinterInfo>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

namespace platform::gdi {

namespace {

// The object behind a printer handle: the HANDLE is its address. OpenPrinterW creates it and
// enters it in livePrinters, DocumentPropertiesW reads its name, and ClosePrinter takes it out and
// frees it.
struct Printer {
    QString name;
};

// Guards the set and the printers in it. It must be held while a printer is read, or a
// ClosePrinter on another thread could free it meanwhile.
std::mutex printerMutex;
// A handle is looked up here by address before it is dereferenced, so a stale or foreign value is
// refused without touching its memory.
std::set<Printer*> livePrinters;

QString PdfName() {
    return QString::fromUtf16(PLATFORM_PDF_PRINTER_NAME);
}

void SetName(WCHAR (&field)[CCHDEVICENAME], const QString& name) {
    // Clearing the whole field first supplies the ending zero; the copy stops one character short
    // of the end, so a longer name is cut.
    std::fill(std::begin(field), std::end(field), 0);
    std::copy_n(name.utf16(), std::min<qsizetype>(name.size(), CCHDEVICENAME - 1), field);
}

} // namespace

QStringList PrinterNames() {
    QStringList names = QPrinterInfo::availablePrinterNames();
    // A system printer with the PDF printer's name is dropped first, so that the name appears
    // exactly once, at the end.
    names.removeAll(PdfName());
    names.append(PdfName());
    return names;
}

bool PrinterExists(const QString& name) {
    return IsPdfPrinter(name) || !QPrinterInfo::printerInfo(name).isNull();
}

namespace {

std::mutex defaultMutex;
// Without a value nothing has been asked yet. An empty string is a remembered answer, "no default
// printer", and is not asked for again.
std::optional<QString> rememberedDefault;
std::atomic<PLATFORM_DEFAULTPRINTER_SOURCE> defaultSource{nullptr};

QString AskDefaultPrinterName() {
    if (PLATFORM_DEFAULTPRINTER_SOURCE source = defaultSource.load()) {
        LPCWSTR name = source();
        // A null answer from the source means there is no default printer; Qt is not asked
        // instead.
        return name ? QString::fromUtf16(name) : QString();
    }
    return QPrinterInfo::defaultPrinterName();
}

} // namespace

QString DefaultPrinterName() {
    // Asked before the lock is taken, so a source that itself calls RememberedDefaultPrinterName
    // does not deadlock on defaultMutex.
    QString name = AskDefaultPrinterName();
    std::lock_guard<std::mutex> lock(defaultMutex);
    rememberedDefault = name;
    return name;
}

QString RememberedDefaultPrinterName() {
    {
        // The inner block releases the mutex before DefaultPrinterName locks it again; std::mutex
        // cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(defaultMutex);
        if (rememberedDefault) return *rememberedDefault;
    }
    return DefaultPrinterName();
}

DEVMODEW DefaultDevMode(const QString& name) {
    DEVMODEW dm{};
    SetName(dm.dmDeviceName, name);
    dm.dmSpecVersion = 0x0401;
    dm.dmSize = sizeof(DEVMODEW);
    // The paper length and width flags are left out: dmPaperSize alone gives the paper until
    // MergeDevMode takes over a custom size.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_PRINTQUALITY |
                  DM_COLOR | DM_DUPLEX | DM_COLLATE;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_A4;
    if (!IsPdfPrinter(name)) {
        QPageSize size = QPrinterInfo::printerInfo(name).defaultPageSize();
        QSizeF mm = size.size(QPageSize::Millimeter);
        // A code of 0 means no paper matches the printer's default size; A4 then stays.
        if (short code = PaperCodeForSize(mm.width(), mm.height())) dm.dmPaperSize = code;
    }
    dm.dmScale = 100;
    dm.dmCopies = 1;
    dm.dmPrintQuality = 600;
    dm.dmColor = 2;  // colour
    dm.dmDuplex = 1; // one-sided
    dm.dmCollate = DMCOLLATE_FALSE;
    return dm;
}

// Takes over a field of in only when its flag is set, it lies within dmSize and its value is
// acceptable. A refused field keeps the value mode had, with no error.
void MergeDevMode(DEVMODEW& mode, const DEVMODEW& in) {
    // Callers may pass a shorter, older structure. A 2-byte field at offset 84 needs a dmSize of
    // at least 86, otherwise its bytes are not the caller's to read.
    auto holds = [&](size_t offset, size_t size) { return offset + size <= in.dmSize; };
#define PLATFORM_HOLDS(field) holds(offsetof(DEVMODEW, field), sizeof(in.field))
    DWORD f = in.dmFields;
    if ((f & DM_ORIENTATION) && PLATFORM_HOLDS(dmOrientation) &&
        (in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE))
        mode.dmOrientation = in.dmOrientation;
    if ((f & DM_PAPERSIZE) && PLATFORM_HOLDS(dmPaperSize) && FindPaper(in.dmPaperSize)) {
        mode.dmPaperSize = in.dmPaperSize;
        // A named paper ends an earlier custom size. This must run before the custom size below,
        // which sets the flags again when the caller gives both.
        mode.dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    // A custom size needs both measures. The length lies before the width in the structure, so
    // checking the width covers both.
    if ((f & DM_PAPERLENGTH) && (f & DM_PAPERWIDTH) && PLATFORM_HOLDS(dmPaperWidth) &&
        in.dmPaperLength > 0 && in.dmPaperWidth > 0) {
        mode.dmPaperLength = in.dmPaperLength;
        mode.dmPaperWidth = in.dmPaperWidth;
        mode.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        if (!(f & DM_PAPERSIZE)) mode.dmPaperSize = DMPAPER_USER;
    }
    if ((f & DM_SCALE) && PLATFORM_HOLDS(dmScale) && in.dmScale > 0) mode.dmScale = in.dmScale;
    if ((f & DM_COPIES) && PLATFORM_HOLDS(dmCopies) && in.dmCopies > 0) mode.dmCopies = in.dmCopies;
    // Negative values are the device-independent qualities such as DMRES_HIGH, so only zero is
    // refused.
    if ((f & DM_PRINTQUALITY) && PLATFORM_HOLDS(dmPrintQuality) && in.dmPrintQuality != 0)
        mode.dmPrintQuality = in.dmPrintQuality;
    if ((f & DM_COLOR) && PLATFORM_HOLDS(dmColor) && (in.dmColor == 1 || in.dmColor == 2))
        mode.dmColor = in.dmColor;
    if ((f & DM_DUPLEX) && PLATFORM_HOLDS(dmDuplex) && in.dmDuplex >= 1 && in.dmDuplex <= 3)
        mode.dmDuplex = in.dmDuplex;
    if ((f & DM_COLLATE) && PLATFORM_HOLDS(dmCollate) &&
        (in.dmCollate == DMCOLLATE_FALSE || in.dmCollate == DMCOLLATE_TRUE))
        mode.dmCollate = in.dmCollate;
#undef PLATFORM_HOLDS
}

} // namespace platform::gdi

PLATFORM_DEFAULTPRINTER_SOURCE
PlatformSetDefaultPrinterSource(PLATFORM_DEFAULTPRINTER_SOURCE source) {
    auto previous = platform::gdi::defaultSource.exchange(source);
    // Asks the new source at once, on this thread; otherwise RememberedDefaultPrinterName would go
    // on giving the previous source's answer. A null source brings back Qt's default.
    platform::gdi::DefaultPrinterName();
    return previous;
}

using namespace platform::gdi;

BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, LPPRINTER_DEFAULTSW) {
    if (!printer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = nullptr;
    QString name = printerName ? QString::fromUtf16(printerName) : QString();
    if (name.isEmpty() || !PrinterExists(name)) {
        SetLastError(1801); // ERROR_INVALID_PRINTER_NAME
        return FALSE;
    }
    // The unique_ptr owns the printer until it is in the set, so an insert that throws leaks
    // nothing.
    auto p = std::make_unique<Printer>();
    p->name = name;
    std::lock_guard<std::mutex> lock(printerMutex);
    livePrinters.insert(p.get());
    *printer = p.release();
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    std::lock_guard<std::mutex> lock(printerMutex);
    auto* p = static_cast<Printer*>(printer);
    // A second close of the same handle finds no entry and fails here instead of freeing the
    // object twice.
    if (!livePrinters.erase(p)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete p;
    return TRUE;
}

LONG DocumentPropertiesW(HWND, HANDLE printer, LPWSTR deviceName, DEVMODEW* out, DEVMODEW* in,
                         DWORD mode) {
    QString name;
    {
        std::lock_guard<std::mutex> lock(printerMutex);
        auto* p = static_cast<Printer*>(printer);
        // The name is copied so that it stays valid after the lock is released. An unknown handle
        // is no error yet: deviceName may still name the printer.
        if (livePrinters.count(p)) name = p->name;
    }
    if (name.isEmpty() && deviceName) name = QString::fromUtf16(deviceName);
    if (name.isEmpty() || !PrinterExists(name)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // Mode 0 asks for the buffer size only. The printer has been checked by then, so a bad name
    // gives -1 even here.
    if (mode == 0) return static_cast<LONG>(sizeof(DEVMODEW));
    DEVMODEW dm = DefaultDevMode(name);
    // The merge works on a local copy, so in and out may be the same buffer.
    if ((mode & DM_IN_BUFFER) && in) MergeDevMode(dm, *in);
    if (mode & DM_OUT_BUFFER) {
        if (!out) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        *out = dm;
    }
    // No dialog is shown whatever mode asks for, so the answer is the one for a confirmed dialog.
    return IDOK;
}
