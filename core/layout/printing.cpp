// Printing with the print dialog's record or on a printer named by driver and device.
#include "core/layout/printing.h"
#include "core/layout/viewwindow.h"

#include "core/automation/printentry.h"
#include "core/document/doc.h"
#include "core/layout/boxes.h"
#include "core/layout/doclayout.h"
#include "core/layout/fonts.h"
#include "core/layout/pagination.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

namespace {

void WholePage(DOC* doc, PAINTCTX* ctx, DOCPAGE* page) {
    page->DrawPage(doc, ctx, nullptr);
}

std::atomic<PageDrawer> pageDrawer{&WholePage};

// The context draws on a device context that is not its own: it never deletes it.
void BorrowDC(PAINTCTX& ctx, HDC dc) {
    ctx.dc = nullptr;
    ctx.SetDC(dc);
}

void ReturnDC(PAINTCTX& ctx) {
    ctx.dc = nullptr;
    ctx.Release();
}

DOCPAGE* PageAt(DOC* doc, int index) {
    DOCPAGE* page = doc->FirstPage();
    for (int i = 0; page != nullptr && i < index; ++i)
        page = page->NextPage();
    return page;
}

const PAGEMASTER* MasterOf(DOC* doc, DOCPAGE* page) {
    return doc->FindPageMaster(page != nullptr ? page->masterName.Text() : nullptr);
}

// The page the view shows, else the first.
DOCPAGE* ViewOrFirstPage(DOC* doc) {
    if (const ViewWindow* view = ViewOf(doc))
        if (DOCPAGE* page = PageAt(doc, view->pageIndex)) return page;
    return doc->FirstPage();
}

std::u16string JobName(DOC* doc) {
    std::u16string path;
    for (const _variant_t* v : {&doc->filePath, &doc->savedPath})
        if (path.empty() && v->vt == VT_BSTR && v->bstrVal != nullptr) path = v->bstrVal;
    const size_t slash = path.find_last_of(u"/\\");
    if (slash != std::u16string::npos) path = path.substr(slash + 1);
    return path.empty() ? std::u16string(u"Form") : path;
}

// Text measures alike on every context of the same resolution: the platform measures at the
// device's resolution from the same fonts, and printers and the reference context all work
// at a twip to the pixel. On such a printer the pages break exactly as they are laid out.
bool MeasuresLikeLayout(DOC* doc, HDC dc) {
    HDC reference = LayoutOf(doc).measure.dc;
    return reference != nullptr &&
           GetDeviceCaps(reference, LOGPIXELSX) == GetDeviceCaps(dc, LOGPIXELSX) &&
           GetDeviceCaps(reference, LOGPIXELSY) == GetDeviceCaps(dc, LOGPIXELSY);
}

// What the job did to the document's layout, so that it can be undone afterwards.
enum class JobLayout { Failed, Kept, OnPrinter };

// The whole document laid out for the printer, pumping nothing. A printer that measures as
// the layout did keeps the pages as they are (the one pagination that the screen shows) and
// only lays out what a layout that stopped early left; any other gets the whole document
// laid out on its own context. Failed when a layout is already running (a job started from
// inside one) or the document went away.
JobLayout LayOutForPrinter(DOC* doc, HDC dc) {
    const LIVEHANDLE handle = doc->Handle();
    if (doc->HasFormatState()) return JobLayout::Failed;
    if (MeasuresLikeLayout(doc, dc)) {
        SetupTwipsDC(dc);
        if (doc->Status() & kStatusLazyStopped) doc->FormatAll();
        return DOC::IsAlive(handle) ? JobLayout::Kept : JobLayout::Failed;
    }
    UseMeasuringDC(doc, dc);
    doc->SetStateFlag(0x20, false);
    const bool done = doc->FormatAll();
    return done && DOC::IsAlive(handle) ? JobLayout::OnPrinter : JobLayout::Failed;
}

// After a job laid out on the printer, the pages are laid out for the screen again.
void BackToReferenceDevice(DOC* doc, JobLayout layout) {
    if (layout != JobLayout::OnPrinter || !DOC::IsAlive(doc)) return;
    UseMeasuringDC(doc, nullptr);
    doc->SetStateFlag(0x20, false);
    doc->Format(nullptr, kFormatDocumentAgain, 0, 1);
}

// StartPage and what every page gets before it is drawn, on both paths alike: twips, the
// paper's origin, and the measuring font chosen again on the context.
bool StartPrintedPage(DOC* doc, HDC dc) {
    if (StartPage(dc) < 0) return false;
    SetupTwipsDC(dc);
    SetPhysicalOrigin(dc);
    LayoutOf(doc).measureFont.size = 0;
    return true;
}

struct Job {
    DOC* doc;
    HDC dc;
    PAINTCTX* ctx;
    // The device mode the context prints with: each page gets its own sheet through it.
    DEVMODEW mode;
    // The page printed last, so that the pages are walked once.
    mutable int lastIndex = -1;
    mutable DOCPAGE* lastPage = nullptr;

    DOCPAGE* Page(int index) const {
        if (lastPage == nullptr || index < lastIndex) {
            lastPage = PageAt(doc, index);
        } else {
            for (int i = lastIndex; lastPage != nullptr && i < index; ++i)
                lastPage = lastPage->NextPage();
        }
        lastIndex = index;
        return lastPage;
    }
};

// Twips as the device mode's tenths of a millimetre.
short TenthsOfMm(int32_t twips) {
    return short(std::clamp<int64_t>((int64_t(twips) * 254 + 720) / 1440, 1, SHRT_MAX));
}

// The page on a sheet of its own size: the paper of the table that matches its master, or
// else a sheet of exactly the page's size, set on the context (ResetDC) before the page
// starts when it differs from the sheet in use.
bool TakePaperOf(Job& job, DOCPAGE* page) {
    if (page == nullptr) return true;
    DEVMODEW wanted = job.mode;
    const PAGEMASTER* master = MasterOf(job.doc, page);
    const int32_t orientation = master != nullptr ? master->orientation : PAGEMASTER::kPortrait;
    const int code = PaperSizeFromCode(page->width, page->height, orientation);
    wanted.dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
    wanted.dmFields &= ~DWORD(DM_PAPERWIDTH | DM_PAPERLENGTH);
    wanted.dmPaperWidth = wanted.dmPaperLength = 0;
    if (code != 0) {
        wanted.dmPaperSize = short(code);
        wanted.dmOrientation = short(orientation);
    } else {
        // A sheet the table does not hold: the page's own width and height, upright.
        wanted.dmPaperSize = 0;
        wanted.dmOrientation = DMORIENT_PORTRAIT;
        wanted.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
        wanted.dmPaperWidth = TenthsOfMm(page->width);
        wanted.dmPaperLength = TenthsOfMm(page->height);
    }
    if (wanted.dmPaperSize == job.mode.dmPaperSize &&
        wanted.dmOrientation == job.mode.dmOrientation &&
        wanted.dmPaperWidth == job.mode.dmPaperWidth &&
        wanted.dmPaperLength == job.mode.dmPaperLength &&
        (wanted.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) ==
            (job.mode.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)))
        return true;
    if (ResetDCW(job.dc, &wanted) == nullptr) return false;
    job.mode = wanted;
    return true;
}

bool PrintPage(Job& job, int index) {
    DOCPAGE* page = job.Page(index);
    if (!TakePaperOf(job, page)) return false;
    if (!StartPrintedPage(job.doc, job.dc)) return false;
    if (page != nullptr) {
        job.ctx->SetBox(page);
        job.ctx->SetColour(0);
        DrawWholePage(job.doc, job.ctx, page);
    }
    return EndPage(job.dc) >= 0;
}

// The copy, page and repeat loops: collated output is copy after copy of the whole range,
// uncollated output repeats each page before the next.
bool PrintRange(Job& job, int from, int to, int copies, bool collate) {
    const int outer = collate ? copies : 1;
    const int inner = collate ? 1 : copies;
    for (int copy = 0; copy < outer; ++copy)
        for (int index = from; index < to; ++index)
            for (int repeat = 0; repeat < inner; ++repeat)
                if (!PrintPage(job, index)) return false;
    return true;
}

} // namespace

void SetPhysicalOrigin(HDC dc) {
    SetViewportOrgEx(dc, -GetDeviceCaps(dc, PHYSICALOFFSETX), -GetDeviceCaps(dc, PHYSICALOFFSETY),
                     nullptr);
}

PageDrawer SetPageDrawer(PageDrawer drawer) {
    return pageDrawer.exchange(drawer != nullptr ? drawer : &WholePage);
}

void DrawWholePage(DOC* doc, PAINTCTX* ctx, DOCPAGE* page) {
    pageDrawer.load()(doc, ctx, page);
}

void PaintSetPreview(PAINTCTX& ctx, int twipsPerInch) {
    ctx.SetPreview();
    ctx.SetTwipsPerInch(twipsPerInch);
}

void PaintSetPrinting(PAINTCTX& ctx) {
    ctx.SetPrinting();
}

bool PaintIsPrinting(const PAINTCTX& ctx) {
    return ctx.IsPrinting();
}

bool DOC::PrintWithDialog(PRINTDLGW& record) {
    PAINTCTX ctx;
    ctx.Init();
    HDC dc = record.hDC;
    if (dc == nullptr) return false;
    const std::u16string name = JobName(this);
    DOCINFOW info{20, name.c_str(), nullptr, nullptr, 0};
    bool ok = StartDocW(dc, &info) > 0;

    DEVMODEW mode{};
    mode.dmSize = sizeof(DEVMODEW);
    mode.dmCopies = 1;
    mode.dmFields = DM_COPIES;
    if (ok && record.hDevMode != nullptr) {
        if (auto* locked = static_cast<DEVMODEW*>(GlobalLock(record.hDevMode))) {
            const PAGEMASTER* master = MasterOf(this, ViewOrFirstPage(this));
            locked->dmOrientation = short(master->orientation);
            locked->dmPaperSize =
                short(PaperSizeFromCode(master->width, master->height, master->orientation));
            mode = *locked;
            GlobalUnlock(record.hDevMode);
        }
    }
    const JobLayout layout = ok ? LayOutForPrinter(this, dc) : JobLayout::Failed;
    ok = ok && layout != JobLayout::Failed;
    if (ok) {
        BorrowDC(ctx, dc);
        PaintSetPrinting(ctx);
        if (!(record.Flags & PD_PAGENUMS)) {
            record.nFromPage = 1;
            record.nToPage = WORD(PageCount());
        }
        SetPhysicalOrigin(dc);
        Job job{this, dc, &ctx, mode};
        const int from = std::max(0, int(record.nFromPage) - 1);
        const int to = std::min(int(record.nToPage), int(PageCount()));
        // Copies and collation come with the device mode (the dialog is asked to put them
        // there), else with the record.
        const bool withMode = record.hDevMode != nullptr;
        const int copies = std::max(1, withMode ? int(mode.dmCopies) : int(record.nCopies));
        const bool collate = withMode ? mode.dmCollate != 0 : (record.Flags & PD_COLLATE) != 0;
        ok = PrintRange(job, from, to, copies, collate);
    }
    if (ok) ok = EndDoc(dc) > 0;
    if (!ok) AbortDoc(dc);
    ReturnDC(ctx);
    // The context is the caller's: the document goes back to its own reference device.
    BackToReferenceDevice(this, layout);
    return ok;
}

bool DOC::PrintToPrinter(const WCHAR* driver, const WCHAR* device, int firstPage, int lastPage,
                         int copies) {
    PAINTCTX ctx;
    ctx.Init();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(device), &printer, nullptr)) return false;
    const LONG size =
        DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(device), nullptr, nullptr, 0);
    HDC dc = nullptr;
    bool collate = false;
    DEVMODEW mode{};
    if (size > 0) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size) * 2);
        auto* bytes = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
        if (bytes != nullptr) {
            auto* in = reinterpret_cast<DEVMODEW*>(bytes);
            auto* out = reinterpret_cast<DEVMODEW*>(bytes + size);
            in->dmSize = sizeof(DEVMODEW);
            DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(device), in, nullptr,
                                DM_OUT_BUFFER);
            const PAGEMASTER* master = MasterOf(this, PageAt(this, std::max(0, firstPage - 1)));
            in->dmFields = 0;
            if (in->dmOrientation != master->orientation) {
                in->dmOrientation = short(master->orientation);
                in->dmFields = DM_ORIENTATION;
            }
            const short paper =
                short(PaperSizeFromCode(master->width, master->height, master->orientation));
            if (in->dmPaperSize != paper) {
                in->dmPaperSize = paper;
                in->dmFields |= DM_PAPERSIZE;
            }
            in->dmCopies = 1;
            in->dmFields |= DM_COPIES;
            DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(device), out, in,
                                DM_IN_BUFFER | DM_OUT_BUFFER);
            dc = CreateDCW(driver, device, nullptr, out);
            collate = out->dmCollate != 0;
            mode = *out;
            GlobalUnlock(block);
        }
        if (block) GlobalFree(block);
    }
    ClosePrinter(printer);
    if (dc == nullptr) return false;

    const std::u16string name = JobName(this);
    DOCINFOW info{20, name.c_str(), nullptr, nullptr, 0};
    bool ok = StartDocW(dc, &info) > 0;
    const JobLayout layout = ok ? LayOutForPrinter(this, dc) : JobLayout::Failed;
    ok = ok && layout != JobLayout::Failed;
    if (ok) {
        BorrowDC(ctx, dc);
        PaintSetPrinting(ctx);
        const int last = std::min(lastPage, int(PageCount()));
        SetPhysicalOrigin(dc);
        Job job{this, dc, &ctx, mode};
        ok = PrintRange(job, std::max(0, firstPage - 1), last, copies, collate);
    }
    if (ok) ok = EndDoc(dc) > 0;
    if (!ok) AbortDoc(dc);
    ReturnDC(ctx);
    BackToReferenceDevice(this, layout);
    DeleteDC(dc);
    return ok;
}
