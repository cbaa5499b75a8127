/*
 * Prints a document either through the system print dialog or straight on a named printer.
 * PrintDocumentWithDialog has FillPrintDialogRecord preset the record from the viewed page and its
 * page master, shows the dialog, passes the confirmed record to the document and then releases the
 * handles that came back. PrintDocumentOut needs no record and only adjusts the page range before
 * it starts the job.
 */
#include "core/automation/printentry.h"
#include "core/layout/viewwindow.h"

#include "core/document/doc.h"
#include "core/layout/boxes.h"
#include "core/layout/doclayout.h"

#include <climits>

int PaperSizeFromCode(int32_t width, int32_t height, int32_t orientation) {
    // A landscape page of 16838 by 11906 twips is looked up as 11906 by 16838.
    if (orientation == PAGEMASTER::kLandscape) std::swap(width, height);
    return PlatformPaperCodeFromTwips(width, height);
}

namespace {

int ViewPage(DOC* doc) {
    const ViewWindow* view = ViewOf(doc);
    return view != nullptr ? view->pageIndex : -1;
}

const PAGEMASTER* MasterOfViewPage(DOC* doc) {
    DOCPAGE* page = doc->FirstPage();
    // An index past the end stops at the last page; the -1 of a missing view takes no step and
    // leaves the first page.
    for (int i = 0, n = ViewPage(doc); page != nullptr && page->NextPage() != nullptr && i < n; ++i)
        page = page->NextPage();
    return doc->FindPageMaster(page != nullptr ? page->masterName.Text() : nullptr);
}

} // namespace

void FillPrintDialogRecord(DOC* doc, HWND owner, HGLOBAL devMode, PRINTDLGW& record) {
    record = PRINTDLGW{};
    record.lStructSize = sizeof record;
    record.hwndOwner = owner;
    record.Flags =
        PD_RETURNDC | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE;
    const int view = ViewPage(doc);
    // The view counts pages from 0 and the dialog from 1, so page index 4 presets 5 to 5.
    record.nFromPage = record.nToPage = WORD(view >= 0 ? view + 1 : 1);
    record.nMinPage = 1;
    record.nMaxPage = WORD(doc->PageCount());
    record.nCopies = 1;
    record.hDevMode = devMode;
    if (devMode != nullptr)
        if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(devMode))) {
            const PAGEMASTER* master = MasterOfViewPage(doc);
            mode->dmOrientation = short(master->orientation);
            mode->dmPaperSize =
                short(PaperSizeFromCode(master->width, master->height, master->orientation));
            mode->dmCopies = 1;
            // A driver heeds only the members whose bits are set here, so the three values above
            // depend on this line.
            mode->dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
            GlobalUnlock(devMode);
        }
}

PrintOutcome PrintDocumentWithDialog(DOC* doc, HWND owner, HGLOBAL devMode) {
    PRINTDLGW record;
    FillPrintDialogRecord(doc, owner, devMode, record);
    // FALSE stands for both a cancel and an error; only an extended error of 0 marks the cancel.
    if (!PrintDlgW(&record))
        return CommDlgExtendedError() == 0 ? PrintOutcome::kCancelled : PrintOutcome::kFailed;
    const bool printed = doc->PrintWithDialog(record);
    if (record.hDC != nullptr) DeleteDC(record.hDC);
    // A device mode the dialog made (none was given) is the caller's no longer: freed.
    if (record.hDevMode != nullptr && record.hDevMode != devMode) GlobalFree(record.hDevMode);
    // The record went in without device names, so a handle found here was allocated by the dialog.
    if (record.hDevNames != nullptr) GlobalFree(record.hDevNames);
    return printed ? PrintOutcome::kPrinted : PrintOutcome::kFailed;
}

bool PrintDocumentOut(DOC* doc, const WCHAR* driver, const WCHAR* device, int first, int last,
                      int copies) {
    if (first < 1) first = 1;
    if (last < 0 || last > doc->PageCount()) last = INT_MAX;
    return doc->PrintToPrinter(driver, device, first, last, copies);
}
