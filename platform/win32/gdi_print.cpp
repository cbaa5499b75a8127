// Screen, printer and information contexts, printing over QPrinter (with a PDF printer on
// every machine) and enhanced metafiles over QPicture.
#include "platform/win32/commdlg.h"
#include "platform/win32/gdi_internal.h"
#include "platform/win32/kernel.h"
#include "platform/win32/kernel_file.h"
#include "platform/win32/paper_internal.h"
#include "platform/win32/spooler_internal.h"
#include "platform/win32/user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace platform::gdi {

namespace {

std::mutex pdfMutex;
QString pdfOutput;

QString Str(LPCWSTR s) {
    return s ? QString::fromUtf16(s) : QString();
}

// The sheet of a paper code (A4 for a code the table does not hold).
QPageSize PageSizeOf(short code) {
    const PaperSize* paper = FindPaper(code);
    if (!paper) return QPageSize(QPageSize::A4);
    // Exactly the sheet, in points: Qt measures a standard size it matches by its own rounded
    // points, which can be a few points off the sheet.
    return QPageSize(QSizeF(paper->widthMm, paper->heightMm) * (72.0 / 25.4), QPageSize::Point,
                     QString(), QPageSize::ExactMatch);
}

void ApplyDevMode(DC* dc) {
    QPrinter* pr = dc->printer.get();
    const DEVMODEW& dm = dc->devMode;
    QPageSize size = PageSizeOf(dm.dmPaperSize);
    // A sheet given by its size (tenths of a millimetre) is that size exactly, never the
    // standard sheet that is nearest to it.
    if ((dm.dmFields & DM_PAPERLENGTH) && (dm.dmFields & DM_PAPERWIDTH) && dm.dmPaperLength > 0 &&
        dm.dmPaperWidth > 0)
        size = QPageSize(QSizeF(dm.dmPaperWidth, dm.dmPaperLength) * (72.0 / 254.0),
                         QPageSize::Point, QString(), QPageSize::ExactMatch);
    pr->setPageSize(size);
    pr->setPageOrientation(dm.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                  : QPageLayout::Portrait);
    pr->setFullPage(true);
    pr->setPageMargins(QMarginsF(0, 0, 0, 0));
    // Copies belong to the job: a sheet changed between pages (ResetDC) leaves them.
    if (pr->printerState() != QPrinter::Active) {
        pr->setCopyCount(std::max<short>(1, dm.dmCopies));
        pr->setCollateCopies(dm.dmCollate == DMCOLLATE_TRUE);
    }
    QRect page = pr->pageLayout().fullRectPixels(pr->resolution());
    dc->deviceSize = page.size();
    dc->dpiX = dc->dpiY = pr->resolution();
}

HDC MakePrinterDC(LPCWSTR device, LPCWSTR output, const DEVMODEW* devMode, bool info) {
    QString name = Str(device);
    bool pdf = IsPdfPrinter(name);
    QPrinterInfo pi;
    if (!pdf) {
        pi = QPrinterInfo::printerInfo(name);
        if (pi.isNull()) {
            SetLastError(1801); // ERROR_INVALID_PRINTER_NAME
            return nullptr;
        }
    }
    auto dc = std::make_unique<DC>();
    dc->surface = Surface::Printer;
    dc->info = info;
    dc->deviceName = name;
    dc->pdfDriver = PdfDriverGeneration(name);
    dc->printer = pdf ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                      : std::make_unique<QPrinter>(pi, QPrinter::HighResolution);
    if (pdf) dc->printer->setOutputFormat(QPrinter::PdfFormat);
    // Every printer works at a twip to the pixel, as the reference context does: text is
    // measured at the device's resolution, so a layout measured on one prints unchanged on
    // any other.
    dc->printer->setResolution(PLATFORM_FALLBACK_IC_DPI);
    dc->devMode = devMode ? *devMode : DEVMODEW{};
    if (!devMode) {
        dc->devMode.dmSize = sizeof(DEVMODEW);
        dc->devMode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
        dc->devMode.dmOrientation = DMORIENT_PORTRAIT;
        dc->devMode.dmPaperSize = DMPAPER_A4;
        dc->devMode.dmCopies = 1;
    }
    int n = std::min<int>(static_cast<int>(name.size()), CCHDEVICENAME - 1);
    std::fill(std::begin(dc->devMode.dmDeviceName), std::end(dc->devMode.dmDeviceName), 0);
    std::copy_n(name.utf16(), n, dc->devMode.dmDeviceName);
    dc->outputFile = Str(output);
    dc->st.pen = GetStockObject(BLACK_PEN);
    dc->st.brush = GetStockObject(WHITE_BRUSH);
    dc->st.font = GetStockObject(DEVICE_DEFAULT_FONT);
    ApplyDevMode(dc.get());
    return static_cast<HDC>(AddObject(std::move(dc)));
}

// The driver's save dialog: the output chosen, or nothing when it was cancelled.
QString AskPdfOutput(const QString& proposed) {
    std::vector<WCHAR> file(32768, 0);
    std::u16string initial = proposed.toStdU16String();
    std::copy_n(initial.begin(), std::min<size_t>(initial.size(), file.size() - 1), file.begin());
    OPENFILENAMEW record{};
    record.lStructSize = sizeof record;
    record.lpstrFilter = u"PDF (*.pdf)\0*.pdf\0";
    record.lpstrFile = file.data();
    record.nMaxFile = DWORD(file.size());
    record.lpstrDefExt = u"pdf";
    record.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&record)) return {};
    return QString::fromUtf16(file.data());
}

// Where a PDF job writes: the document's output, the job's program's choice (driver), the
// process's PDF output, or a file in the temporary folder. The job writes a new file beside
// it that takes its name at the end, so that a failed job leaves no partial file.
bool StartPdfOutput(HDC hdc, DC* dc, const DOCINFOW* info) {
    QString out = info && info->lpszOutput ? QString::fromUtf16(info->lpszOutput) : dc->outputFile;
    bool replace = true;
    if (dc->pdfDriver) {
        const PdfDriverJob job = StartPdfDriverJob(dc->pdfDriver);
        if (!job.output.isEmpty()) out = job.output;
        replace = job.overwrite;
        if (job.showDialog) {
            out = AskPdfOutput(out);
            if (out.isEmpty()) {
                SetLastError(ERROR_CANCELLED);
                return false;
            }
            replace = true; // the dialog asked before it answered an existing file
        }
    }
    if (out.isEmpty()) {
        std::lock_guard<std::mutex> lock(pdfMutex);
        out = pdfOutput;
    }
    if (out.isEmpty())
        out = QDir::temp().filePath(
            QStringLiteral("print-%1.pdf").arg(reinterpret_cast<quintptr>(hdc)));
    if (!replace && QFileInfo::exists(out)) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    QByteArray pattern = QFile::encodeName(out) + ".part-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                     : errno == ENOSPC                   ? ERROR_DISK_FULL
                                                         : ERROR_ACCESS_DENIED);
        return false;
    }
    ::close(fd);
    dc->partialFile = QFile::decodeName(pattern);
    dc->printer->setOutputFileName(dc->partialFile);
    dc->outputFile = out;
    dc->replaceOutput = replace;
    return true;
}

// A PDF file is whole when it ends with its end-of-file marker (a write that failed on the
// way, a full disk, cut it short).
bool PdfFileComplete(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 8) return false;
    file.seek(std::max<qint64>(0, file.size() - 64));
    return file.readAll().contains("%%EOF");
}

// The written file takes the output's name: replacing it, or only when there is none.
bool FinishPdfOutput(DC* dc, bool wrote) {
    if (dc->partialFile.isEmpty()) return true;
    const QByteArray partial = QFile::encodeName(dc->partialFile);
    const QByteArray target = QFile::encodeName(dc->outputFile);
    bool ok = true;
    if (!wrote) {
        // No page: nothing to keep, as before.
    } else if (!PdfFileComplete(dc->partialFile)) {
        SetLastError(ERROR_CANTWRITE);
        ok = false;
    } else if (dc->replaceOutput) {
        ok = ::rename(partial.constData(), target.constData()) == 0;
    } else {
        ok = ::link(partial.constData(), target.constData()) == 0;
        if (!ok) SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
    }
    ::unlink(partial.constData());
    dc->partialFile.clear();
    return ok;
}

HDC MakeScreenDC(bool info) {
    auto dc = std::make_unique<DC>();
    dc->surface = Surface::Screen;
    dc->info = info;
    dc->dpiX = ScreenDpiX();
    dc->dpiY = ScreenDpiY();
    dc->deviceSize = platform::user::ScreenSize();
    dc->st.pen = GetStockObject(BLACK_PEN);
    dc->st.brush = GetStockObject(WHITE_BRUSH);
    dc->st.font = GetStockObject(SYSTEM_FONT);
    return static_cast<HDC>(AddObject(std::move(dc)));
}

bool IsDisplay(LPCWSTR s) {
    return s && QString::fromUtf16(s).compare(QLatin1String("DISPLAY"), Qt::CaseInsensitive) == 0;
}

HDC MakeDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devMode, bool info) {
    if (IsDisplay(driver) || IsDisplay(device) || (!device && !driver)) return MakeScreenDC(info);
    if (!device || !*device) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return MakePrinterDC(device, output, devMode, info);
}

} // namespace

} // namespace platform::gdi

using namespace platform::gdi;

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devMode) {
    return MakeDC(driver, device, output, devMode, false);
}

HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devMode) {
    return MakeDC(driver, device, output, devMode, true);
}

HDC ResetDCW(HDC hdc, const DEVMODEW* devMode) {
    DC* dc = GetDCObject(hdc);
    if (!dc || dc->surface != Surface::Printer || !devMode || dc->pageStarted) return nullptr;
    dc->devMode = *devMode;
    ApplyDevMode(dc);
    dc->fontInstance = nullptr;
    return hdc;
}

void PlatformSetPdfPrinterOutput(LPCWSTR path) {
    std::lock_guard<std::mutex> lock(pdfMutex);
    pdfOutput = Str(path);
}

HDC PlatformCreateDefaultPrinterIC() {
    QString def = RememberedDefaultPrinterName();
    if (!def.isEmpty()) {
        std::u16string name = def.toStdU16String();
        if (HDC ic = CreateICW(u"WINSPOOL", name.c_str(), nullptr, nullptr)) return ic;
    }
    HDC ic = MakeScreenDC(true);
    if (DC* dc = GetDCObject(ic)) dc->dpiX = dc->dpiY = PLATFORM_FALLBACK_IC_DPI;
    return ic;
}

BOOL PlatformGetDefaultPrinterName(LPWSTR name, DWORD* size) {
    if (!size) return FALSE;
    QString def = DefaultPrinterName();
    if (def.isEmpty()) {
        SetLastError(1801);
        return FALSE;
    }
    if (!name || *size <= static_cast<DWORD>(def.size())) {
        *size = static_cast<DWORD>(def.size()) + 1;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy_n(def.utf16(), def.size(), name);
    name[def.size()] = 0;
    *size = static_cast<DWORD>(def.size()) + 1;
    return TRUE;
}

int StartDocW(HDC hdc, const DOCINFOW* info) {
    DC* dc = GetDCObject(hdc);
    if (!dc || dc->surface != Surface::Printer || dc->info || dc->docStarted) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SP_ERROR;
    }
    QPrinter* pr = dc->printer.get();
    if (info && info->lpszDocName) pr->setDocName(QString::fromUtf16(info->lpszDocName));
    if (pr->outputFormat() == QPrinter::PdfFormat && !StartPdfOutput(hdc, dc, info))
        return SP_ERROR;
    // A job writes page after page of content streams, each a buffer of a few hundred
    // kilobytes freed when the next page starts: they are kept for reuse.
    PlatformKeepFreedMemory();
    DefaultPrinterName(); // a job is where a changed default shows; later documents measure on it
    dc->docStarted = true;
    dc->anyPage = false;
    dc->pages = 0;
    static int jobs = 0;
    return ++jobs;
}

namespace {
std::atomic<PLATFORM_PRINTPAGE_HOOK> printPageHook{nullptr};
bool PageRefused(HDC hdc, int page, bool end) {
    PLATFORM_PRINTPAGE_HOOK hook = printPageHook.load();
    return hook != nullptr && !hook(hdc, page, end ? TRUE : FALSE);
}
} // namespace

PLATFORM_PRINTPAGE_HOOK PlatformSetPrintPageHook(PLATFORM_PRINTPAGE_HOOK hook) {
    return printPageHook.exchange(hook);
}

int StartPage(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !dc->docStarted || dc->pageStarted) return SP_ERROR;
    if (PageRefused(hdc, dc->pages + 1, false)) return SP_ERROR;
    if (!dc->anyPage) {
        dc->painter = std::make_unique<QPainter>();
        if (!dc->painter->begin(dc->printer.get())) {
            dc->painter.reset();
            AbortDoc(hdc);
            return SP_ERROR;
        }
        dc->anyPage = true;
    } else if (!dc->printer->newPage()) {
        return SP_ERROR;
    }
    dc->painterDevice = dc->printer.get();
    dc->pageStarted = true;
    dc->pages++;
    return 1;
}

int EndPage(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !dc->pageStarted) return SP_ERROR;
    if (PageRefused(hdc, dc->pages, true)) return SP_ERROR;
    dc->pageStarted = false;
    return 1;
}

int EndDoc(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !dc->docStarted) return SP_ERROR;
    if (dc->pageStarted) EndPage(hdc);
    bool ok = true;
    const bool wrote = dc->painter != nullptr;
    if (dc->painter) {
        ok = dc->painter->end();
        dc->painter.reset();
    }
    dc->painterDevice = nullptr;
    dc->docStarted = false;
    if (!FinishPdfOutput(dc, ok && wrote)) ok = false;
    return ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    if (!dc || dc->surface != Surface::Printer) return SP_ERROR;
    if (dc->painter) {
        dc->printer->abort();
        if (dc->painter->isActive()) dc->painter->end();
        dc->painter.reset();
    }
    dc->painterDevice = nullptr;
    // The job's own file goes; the output's name was never taken.
    if (!dc->partialFile.isEmpty()) QFile::remove(dc->partialFile);
    dc->partialFile.clear();
    dc->docStarted = dc->pageStarted = false;
    return 1;
}

// Enhanced metafiles.

HDC CreateEnhMetaFileW(HDC reference, LPCWSTR fileName, const RECT* bounds, LPCWSTR) {
    DC* ref = reference ? GetDCObject(reference) : nullptr;
    auto dc = std::make_unique<DC>();
    dc->surface = Surface::MetaFile;
    dc->dpiX = ref ? ref->dpiX : ScreenDpiX();
    dc->dpiY = ref ? ref->dpiY : ScreenDpiY();
    dc->deviceSize = ref ? ref->deviceSize : platform::user::ScreenSize();
    dc->st.pen = GetStockObject(BLACK_PEN);
    dc->st.brush = GetStockObject(WHITE_BRUSH);
    dc->st.font = GetStockObject(SYSTEM_FONT);
    dc->picture = std::make_unique<QPicture>();
    dc->metaFileName = Str(fileName);
    if (bounds) {
        // Bounds are in 0.01 mm.
        auto px = [](int v, int dpi) { return static_cast<int>(std::lround(v * dpi / 2540.0)); };
        dc->metaBounds =
            QRect(QPoint(px(bounds->left, dc->dpiX), px(bounds->top, dc->dpiY)),
                  QPoint(px(bounds->right, dc->dpiX) - 1, px(bounds->bottom, dc->dpiY) - 1));
    }
    dc->painter = std::make_unique<QPainter>();
    if (!dc->painter->begin(dc->picture.get())) return nullptr;
    dc->painterDevice = dc->picture.get();
    return static_cast<HDC>(AddObject(std::move(dc)));
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    if (!dc || dc->surface != Surface::MetaFile) return nullptr;
    if (dc->painter && dc->painter->isActive()) dc->painter->end();
    dc->painter.reset();
    dc->painterDevice = nullptr;
    auto mf = std::make_unique<EnhMetaFile>();
    mf->picture = *dc->picture;
    mf->frame = dc->metaBounds.isValid() ? dc->metaBounds : mf->picture.boundingRect();
    if (!dc->metaFileName.isEmpty() && !mf->picture.save(dc->metaFileName)) {
        Remove(hdc);
        SetLastError(ERROR_CANTWRITE);
        return nullptr;
    }
    Remove(hdc);
    return static_cast<HENHMETAFILE>(AddObject(std::move(mf)));
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect) {
    DC* dc = GetDCObject(hdc);
    auto* mf = LookupAs<EnhMetaFile>(metafile, Kind::EnhMetaFile);
    if (!dc || !mf || !rect) return FALSE;
    QPainter* p = dc->Painter();
    if (!p) return TRUE;
    QRect target = dc->RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    QRect frame = mf->frame;
    if (frame.isEmpty() || target.isEmpty()) return TRUE;
    p->save();
    p->resetTransform();
    bool clipped = false;
    QRegion clip = dc->EffectiveClip(&clipped);
    if (clipped)
        p->setClipRegion(clip);
    else
        p->setClipping(false);
    p->translate(target.topLeft());
    p->scale(double(target.width()) / frame.width(), double(target.height()) / frame.height());
    p->translate(-frame.topLeft());
    p->drawPicture(0, 0, mf->picture);
    p->restore();
    dc->Touched();
    return TRUE;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
    if (!LookupAs<EnhMetaFile>(metafile, Kind::EnhMetaFile)) return FALSE;
    Remove(metafile);
    return TRUE;
}

HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE metafile, LPCWSTR fileName) {
    auto* mf = LookupAs<EnhMetaFile>(metafile, Kind::EnhMetaFile);
    if (!mf) return nullptr;
    auto copy = std::make_unique<EnhMetaFile>();
    copy->picture = mf->picture;
    copy->frame = mf->frame;
    if (fileName && !copy->picture.save(QString::fromUtf16(fileName))) return nullptr;
    return static_cast<HENHMETAFILE>(AddObject(std::move(copy)));
}
