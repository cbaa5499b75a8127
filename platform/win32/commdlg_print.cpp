// The print and page-setup dialogs: the device mode and names in movable global blocks, the
// page range and copies, the paper and margins in the record's units, and the printer or
// information context of the choice.
#include "platform/win32/commdlg_internal.h"
#include "platform/win32/kernel_globalmem.h"
#include "platform/win32/paper_internal.h"
#include "platform/win32/spooler_internal.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPageSize>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>

#include <cmath>
#include <cstring>

namespace platform::user {

namespace {

namespace gdi = platform::gdi;

// Carries the print and page-setup records through a dialog and back. PrintDlgW and PageSetupDlgW
// check the record, turn the caller's blocks into a starting printer and mode, store these back in
// the record and run the dialog on it. The dialog answers by changing the same record, so
// afterwards the entry point reads the blocks again through StartingChoice and bounds the page
// range or the margins. Blocks can be replaced at each of these steps: the handle now in the
// record counts, not one saved earlier.
QString PdfName() {
    return QString::fromUtf16(PLATFORM_PDF_PRINTER_NAME);
}

// Device names: the driver, the device and the output, after the four offsets.
HGLOBAL MakeDevNames(const QString& device, const QString& output, bool isDefault) {
    // Offsets count WCHARs from the start of the block. The DEVNAMES header takes 4, so "winspool"
    // starts at 4, its terminator is at 12 and the device starts at 13; a three-letter device puts
    // the output at 17.
    const QString driver = QStringLiteral("winspool");
    size_t chars = sizeof(DEVNAMES) / sizeof(WCHAR) + driver.size() + 1 + device.size() + 1 +
                   output.size() + 1;
    // The zeroed memory supplies the terminators: put copies the letters alone and steps one
    // further.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chars * sizeof(WCHAR));
    auto* names = static_cast<DEVNAMES*>(GlobalLock(block));
    if (!names) return nullptr;
    auto* text = reinterpret_cast<WCHAR*>(names);
    WORD at = sizeof(DEVNAMES) / sizeof(WCHAR);
    // Appends one string and answers where it began. The order of the calls is the order in the
    // block, and the size above must count each string put here.
    auto put = [&](const QString& s) {
        WORD start = at;
        std::copy_n(s.utf16(), s.size(), text + at);
        at = static_cast<WORD>(at + s.size() + 1);
        return start;
    };
    names->wDriverOffset = put(driver);
    names->wDeviceOffset = put(device);
    names->wOutputOffset = put(output);
    names->wDefault = isDefault ? DN_DEFAULTPRN : 0;
    GlobalUnlock(block);
    return block;
}

// The device and output named by a device-names block (bounded by its size).
bool ReadDevNames(HGLOBAL block, QString* device, QString* output) {
    // Offsets come from the caller, so the block's real size bounds each read.
    SIZE_T size = GlobalSize(block);
    auto* names = static_cast<const DEVNAMES*>(block ? GlobalLock(block) : nullptr);
    if (!names) return false;
    size_t chars = size / sizeof(WCHAR);
    auto* text = reinterpret_cast<const WCHAR*>(names);
    // An offset past the end gives an empty string, and a string without a terminator stops at the
    // end of the block.
    auto read = [&](WORD offset) {
        QString s;
        for (size_t i = offset; i < chars && text[i]; ++i)
            s.append(QChar(text[i]));
        return s;
    };
    // The offsets themselves can be read only when the block holds the whole header.
    bool ok = size >= sizeof(DEVNAMES);
    if (ok) {
        *device = read(names->wDeviceOffset);
        *output = read(names->wOutputOffset);
    }
    GlobalUnlock(block);
    // An output without a device does not count as an answer; StartingChoice then turns to the
    // device mode's name.
    return ok && !device->isEmpty();
}

// A device mode from a block of whatever size the caller made (the rest zero).
bool ReadDevMode(HGLOBAL block, DEVMODEW* mode) {
    SIZE_T size = GlobalSize(block);
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) return false;
    *mode = DEVMODEW{};
    // A shorter block leaves the tail of the mode zero; from a longer one, what lies past DEVMODEW
    // is ignored.
    std::memcpy(mode, p, std::min<SIZE_T>(size, sizeof(DEVMODEW)));
    GlobalUnlock(block);
    // The mode is usable only if the block reaches through dmFields, since those bits tell which
    // other members hold a value.
    return size >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
}

// Writes the mode into the caller's block (grown when too small), or into a new one.
HGLOBAL StoreDevMode(HGLOBAL block, const DEVMODEW& mode) {
    // Growing may move the block to another handle, so callers must put the returned handle back
    // in the record and drop the old one. A block already large enough keeps its handle, its size
    // and any bytes past DEVMODEW.
    if (block && GlobalSize(block) < sizeof(DEVMODEW))
        block = GlobalReAlloc(block, sizeof(DEVMODEW), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!block) block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
    void* p = GlobalLock(block);
    if (!p) return nullptr;
    std::memcpy(p, &mode, sizeof mode);
    GlobalUnlock(block);
    return block;
}

// A name that fills the whole array has no terminator, so the count stops at CCHDEVICENAME.
QString DeviceOf(const DEVMODEW& mode) {
    size_t n = 0;
    while (n < CCHDEVICENAME && mode.dmDeviceName[n])
        ++n;
    return QString::fromUtf16(mode.dmDeviceName, static_cast<qsizetype>(n));
}

// The printer a dialog starts on and its device mode: the caller's names and mode, else the
// default printer, else the PDF printer.
struct Choice {
    // An empty output means none was named; MakeContext then passes null for it.
    QString device, output;
    DEVMODEW mode{};
};

// Both entry points call this before the dialog and again after it, so whatever a hook or a Qt
// dialog left in the blocks goes through the same fallbacks as the caller's own input. It copies
// what it needs, so the blocks may be freed afterwards.
Choice StartingChoice(HGLOBAL devMode, HGLOBAL devNames) {
    Choice c;
    DEVMODEW given{};
    bool hasMode = ReadDevMode(devMode, &given);
    // The names block goes first; the name inside the device mode is used only when that block
    // gives no device.
    if (!ReadDevNames(devNames, &c.device, &c.output) && hasMode) c.device = DeviceOf(given);
    if (c.device.isEmpty() || !gdi::PrinterExists(c.device)) {
        c.device = gdi::DefaultPrinterName();
        // The output belonged to the printer just given up, so it must not follow to the default
        // one.
        c.output.clear();
    }
    if (c.device.isEmpty()) c.device = PdfName();
    // Starts from the chosen printer's own defaults, so a missing or partial mode from the caller
    // still ends as a full one.
    c.mode = gdi::DefaultDevMode(c.device);
    if (hasMode) gdi::MergeDevMode(c.mode, given);
    return c;
}

// The paper's size (as it lies with the orientation) in millimetres.
QSizeF PaperMillimetres(const DEVMODEW& mode) {
    // An explicit width and length, in tenths of a millimetre (2100 is 210 mm), win over the paper
    // code. With neither a usable size nor a known code the sheet is 210 x 297.
    QSizeF size(210, 297);
    if ((mode.dmFields & DM_PAPERWIDTH) && (mode.dmFields & DM_PAPERLENGTH) &&
        mode.dmPaperWidth > 0 && mode.dmPaperLength > 0)
        size = QSizeF(mode.dmPaperWidth / 10.0, mode.dmPaperLength / 10.0);
    else if (const gdi::PaperSize* p = gdi::FindPaper(mode.dmPaperSize))
        size = QSizeF(p->widthMm, p->heightMm);
    // Sizes may come in either way round, so the sides are swapped only when they disagree with
    // the orientation: 210 x 297 in landscape becomes 297 x 210, while a sheet given as 297 x 210
    // in landscape stays.
    bool wide = size.width() > size.height();
    if ((mode.dmOrientation == DMORIENT_LANDSCAPE) != wide) size.transpose();
    return size;
}

// Millimetres to the page-setup record's units and back.
LONG ToUnits(double mm, bool inches) {
    // Thousandths of an inch or hundredths of a millimetre, rounded to the nearest: 210 mm gives
    // 8268 or 21000.
    return static_cast<LONG>(std::lround(inches ? mm / 25.4 * 1000.0 : mm * 100.0));
}

double FromUnits(LONG v, bool inches) {
    return inches ? v * 25.4 / 1000.0 : v / 100.0;
}

BOOL MakeContext(PRINTDLGW* pd, const Choice& c) {
    // Cleared first, so that a failure or a call that asks for no context leaves no stale handle
    // in the record.
    pd->hDC = nullptr;
    if (!(pd->Flags & (PD_RETURNDC | PD_RETURNIC))) return TRUE;
    // These strings own the text behind the pointers passed below and must outlive the call.
    std::u16string device = c.device.toStdU16String(), output = c.output.toStdU16String();
    LPCWSTR out = output.empty() ? nullptr : output.c_str();
    // When both flags are set, the full device context is made rather than the information
    // context.
    pd->hDC = (pd->Flags & PD_RETURNDC) ? CreateDCW(u"winspool", device.c_str(), out, &c.mode)
                                        : CreateICW(u"winspool", device.c_str(), out, &c.mode);
    if (!pd->hDC) {
        SetCommDlgError(PDERR_CREATEICFAILURE);
        return FALSE;
    }
    return TRUE;
}

} // namespace

// The Qt dialogs: they change the record as the user chooses, as a hook would.

namespace {

QString PaperName(const gdi::PaperSize& p) {
    // Qt finds the name from the measurements. A size it knows reads like "A4 (210.0 x 297.0 mm)";
    // one it calls custom is shown by its measurements alone.
    QString name = QPageSize(QSizeF(p.widthMm, p.heightMm), QPageSize::Millimeter).name();
    QString size =
        QStringLiteral("%1 x %2 mm").arg(p.widthMm, 0, 'f', 1).arg(p.heightMm, 0, 'f', 1);
    if (name.startsWith(QLatin1String("Custom"))) return size;
    return name + QStringLiteral(" (") + size + u')';
}

// The box is made without a parent; adding it to the dialog's form hands it over.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

BOOL QtPrintDialog(PLATFORM_COMMDLG* d) {
    auto* pd = static_cast<PRINTDLGW*>(d->record);
    Choice c = StartingChoice(pd->hDevMode, pd->hDevNames);
    // Decides where copies and collate live, both for filling the boxes and for the answer: in the
    // device mode, or in nCopies and PD_COLLATE.
    bool inMode = pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE;
    QDialog dialog(WidgetFromHwnd(d->owner));
    dialog.setWindowTitle(QStringLiteral("Print"));
    // Widgets are made without parents; the layouts give them to the dialog, which destroys them
    // when the function returns.
    auto* form = new QFormLayout(&dialog);
    auto* printer = new QComboBox;
    printer->setObjectName(QStringLiteral("printer"));
    printer->addItems(gdi::PrinterNames());
    // The list cannot be edited, so a name it does not hold leaves the first printer current.
    printer->setCurrentText(c.device);
    form->addRow(QStringLiteral("&Printer:"), printer);
    // The PDF printer writes a file: where, the user says here.
    auto* output = new QLineEdit(!c.output.isEmpty() ? c.output
                                                     : QDir(QStandardPaths::writableLocation(
                                                                QStandardPaths::DocumentsLocation))
                                                           .filePath(QStringLiteral("print.pdf")));
    output->setObjectName(QStringLiteral("output"));
    auto pdfChosen = [printer] { return printer->currentText() == PdfName(); };
    // The signal comes only on a change, so the first state has to be set by hand.
    output->setEnabled(pdfChosen());
    QObject::connect(printer, &QComboBox::currentTextChanged,
                     [output, pdfChosen] { output->setEnabled(pdfChosen()); });
    form->addRow(QStringLiteral("PDF &file:"), output);
    auto* range = new QGroupBox(QStringLiteral("Print range"));
    auto* rangeRow = new QHBoxLayout(range);
    auto* all = new QRadioButton(QStringLiteral("&All"));
    all->setObjectName(QStringLiteral("all"));
    auto* pages = new QRadioButton(QStringLiteral("Pa&ges"));
    pages->setObjectName(QStringLiteral("pages"));
    auto* from = new QSpinBox;
    from->setObjectName(QStringLiteral("from"));
    auto* to = new QSpinBox;
    to->setObjectName(QStringLiteral("to"));
    // A maximum below the minimum collapses to the single page nMinPage, which keeps the bounds
    // valid for std::clamp.
    int lo = pd->nMinPage, hi = std::max(pd->nMinPage, pd->nMaxPage);
    for (QSpinBox* box : {from, to})
        box->setRange(lo, hi);
    from->setValue(std::clamp<int>(pd->nFromPage, lo, hi));
    to->setValue(std::clamp<int>(pd->nToPage, lo, hi));
    rangeRow->addWidget(all);
    rangeRow->addWidget(pages);
    rangeRow->addWidget(from);
    rangeRow->addWidget(to);
    // Stays null when the caller rules a selection out, so each later use tests it first.
    QRadioButton* selection = nullptr;
    if (!(pd->Flags & PD_NOSELECTION)) {
        selection = new QRadioButton(QStringLiteral("&Selection"));
        selection->setObjectName(QStringLiteral("selection"));
        rangeRow->addWidget(selection);
        selection->setChecked(pd->Flags & PD_SELECTION);
    }
    pages->setEnabled(!(pd->Flags & PD_NOPAGENUMS));
    // The buttons in the group exclude one another, so with both PD_SELECTION and PD_PAGENUMS
    // given this later call wins. "All" is checked last, when neither of the others is.
    pages->setChecked((pd->Flags & PD_PAGENUMS) && !(pd->Flags & PD_NOPAGENUMS));
    all->setChecked(!pages->isChecked() && !(selection && selection->isChecked()));
    form->addRow(range);
    auto* copies = new QSpinBox;
    copies->setObjectName(QStringLiteral("copies"));
    copies->setRange(1, 9999);
    copies->setValue(std::max<int>(1, inMode ? c.mode.dmCopies : pd->nCopies));
    form->addRow(QStringLiteral("&Copies:"), copies);
    auto* collate = new QCheckBox(QStringLiteral("C&ollate"));
    collate->setObjectName(QStringLiteral("collate"));
    collate->setChecked(inMode ? c.mode.dmCollate == DMCOLLATE_TRUE : (pd->Flags & PD_COLLATE));
    form->addRow(collate);
    form->addRow(OkCancel(&dialog));
    // Nothing has been written to the record up to here, so a cancel leaves it as the dialog found
    // it.
    if (dialog.exec() != QDialog::Accepted) return FALSE;
    // Cleared before they are set again, so no earlier choice survives; with neither range flag
    // set the answer is all pages.
    pd->Flags &= ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE);
    if (pages->isChecked()) pd->Flags |= PD_PAGENUMS;
    if (selection && selection->isChecked()) pd->Flags |= PD_SELECTION;
    // A range entered backwards is turned round: 8 to 3 is stored as 3 to 8.
    pd->nFromPage = static_cast<WORD>(std::min(from->value(), to->value()));
    pd->nToPage = static_cast<WORD>(std::max(from->value(), to->value()));
    QString device = printer->currentText();
    // The user may have changed printers, so the mode is built anew from the chosen one's defaults
    // and the earlier settings are merged in.
    DEVMODEW mode = gdi::DefaultDevMode(device);
    // Copies and collate come from the boxes below, not from the earlier mode.
    c.mode.dmFields &= ~(DM_COPIES | DM_COLLATE);
    gdi::MergeDevMode(mode, c.mode);
    if (inMode) {
        mode.dmCopies = static_cast<short>(copies->value());
        mode.dmCollate = collate->isChecked() ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    } else {
        pd->nCopies = static_cast<WORD>(copies->value());
        if (collate->isChecked()) pd->Flags |= PD_COLLATE;
    }
    // The strings change length, so the block is replaced rather than rewritten. The device and
    // output were read from the widgets, so nothing here still points into the freed one.
    if (pd->hDevNames) GlobalFree(pd->hDevNames);
    // The file name goes along only with the PDF printer; for others the output is empty.
    pd->hDevNames = MakeDevNames(device, pdfChosen() ? output->text() : QString(),
                                 device == gdi::DefaultPrinterName());
    pd->hDevMode = StoreDevMode(pd->hDevMode, mode);
    return TRUE;
}

BOOL QtPageSetupDialog(PLATFORM_COMMDLG* d) {
    auto* psd = static_cast<PAGESETUPDLGW*>(d->record);
    // PageSetupDlgW has already reduced the unit flags to exactly one, so testing this one is
    // enough.
    bool inches = psd->Flags & PSD_INTHOUSANDTHSOFINCHES;
    Choice c = StartingChoice(psd->hDevMode, psd->hDevNames);
    QDialog dialog(WidgetFromHwnd(d->owner));
    dialog.setWindowTitle(QStringLiteral("Page Setup"));
    auto* form = new QFormLayout(&dialog);
    auto* paper = new QComboBox;
    paper->setObjectName(QStringLiteral("paper"));
    for (const gdi::PaperSize& p : gdi::PaperSizes())
        paper->addItem(PaperName(p), int(p.code));
    // A paper code not in the list makes findData answer -1, and the first paper is shown instead.
    paper->setCurrentIndex(std::max(0, paper->findData(int(c.mode.dmPaperSize))));
    paper->setEnabled(!(psd->Flags & PSD_DISABLEPAPER));
    form->addRow(QStringLiteral("Si&ze:"), paper);
    auto* portrait = new QRadioButton(QStringLiteral("P&ortrait"));
    portrait->setObjectName(QStringLiteral("portrait"));
    auto* landscape = new QRadioButton(QStringLiteral("L&andscape"));
    landscape->setObjectName(QStringLiteral("landscape"));
    (c.mode.dmOrientation == DMORIENT_LANDSCAPE ? landscape : portrait)->setChecked(true);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(portrait);
    orientation->addWidget(landscape);
    for (QRadioButton* b : {portrait, landscape})
        b->setEnabled(!(psd->Flags & PSD_DISABLEORIENTATION));
    form->addRow(QStringLiteral("Orientation:"), orientation);
    const RECT& m = psd->rtMargin;
    // The rows run left, right, top, bottom, and boxes keeps the same order; the answer below
    // depends on it.
    struct Edge {
        const char* name;
        const char* label;
        LONG value;
        LONG minimum;
    } edges[] = {{"left", "&Left:", m.left, psd->rtMinMargin.left},
                 {"right", "&Right:", m.right, psd->rtMinMargin.right},
                 {"top", "&Top:", m.top, psd->rtMinMargin.top},
                 {"bottom", "&Bottom:", m.bottom, psd->rtMinMargin.bottom}};
    QDoubleSpinBox* boxes[4];
    for (int i = 0; i < 4; ++i) {
        auto* box = new QDoubleSpinBox;
        box->setObjectName(QString::fromLatin1(edges[i].name));
        box->setDecimals(inches ? 3 : 2);
        box->setSuffix(inches ? QStringLiteral(" in") : QStringLiteral(" mm"));
        box->setRange(FromUnits(std::max<LONG>(0, edges[i].minimum), inches),
                      inches ? 40.0 : 1000.0);
        box->setValue(FromUnits(edges[i].value, inches));
        box->setEnabled(!(psd->Flags & PSD_DISABLEMARGINS));
        form->addRow(QString::fromLatin1(edges[i].label), box);
        boxes[i] = box;
    }
    form->addRow(OkCancel(&dialog));
    if (dialog.exec() != QDialog::Accepted) return FALSE;
    c.mode.dmPaperSize = static_cast<short>(paper->currentData().toInt());
    // The paper is now chosen by code. The explicit width and length bits must go, because
    // PaperMillimetres would otherwise prefer the old measurements.
    c.mode.dmFields =
        (c.mode.dmFields | DM_PAPERSIZE | DM_ORIENTATION) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    c.mode.dmOrientation = landscape->isChecked() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    auto units = [&](int i) {
        return static_cast<LONG>(std::lround(boxes[i]->value() * (inches ? 1000.0 : 100.0)));
    };
    // RECT runs left, top, right, bottom while the boxes run left, right, top, bottom, hence the
    // indices 0, 2, 1, 3.
    psd->rtMargin = RECT{units(0), units(2), units(1), units(3)};
    psd->hDevMode = StoreDevMode(psd->hDevMode, c.mode);
    return TRUE;
}

} // namespace platform::user

using namespace platform::user;

BOOL PrintDlgW(LPPRINTDLGW pd) {
    // Cleared first, so that a code left by an earlier call is not taken for this one's.
    SetCommDlgError(0);
    if (!pd) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return FALSE;
    }
    // StructSizeOk sets the error itself. A size of 66 passes besides the native one.
    if (!StructSizeOk(pd->lStructSize, sizeof(PRINTDLGW), {66})) return FALSE;
    pd->hDC = nullptr;
    if (pd->Flags & PD_RETURNDEFAULT) {
        // No dialog: the default printer as it stands.
        if (pd->hDevMode || pd->hDevNames) {
            SetCommDlgError(PDERR_RETDEFFAILURE);
            return FALSE;
        }
        QString def = gdi::DefaultPrinterName();
        if (def.isEmpty()) {
            SetCommDlgError(PDERR_NODEFAULTPRN);
            return FALSE;
        }
        Choice c;
        c.device = def;
        c.mode = gdi::DefaultDevMode(def);
        // The context is made before the blocks, so a failure here leaves no new memory in the
        // record.
        if (!MakeContext(pd, c)) return FALSE;
        pd->hDevMode = StoreDevMode(nullptr, c.mode);
        pd->hDevNames = MakeDevNames(def, QString(), true);
        return TRUE;
    }
    // Reversed page limits are refused only when a page range is asked for; otherwise they are met
    // with std::max later.
    if ((pd->Flags & PD_PAGENUMS) && pd->nMinPage > pd->nMaxPage) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return FALSE;
    }
    // The record as the dialog starts: the blocks filled in (made here when the caller gave
    // none, and freed again when the dialog is cancelled).
    HGLOBAL callerMode = pd->hDevMode, callerNames = pd->hDevNames;
    // Must run before the blocks are rewritten or freed below.
    Choice start = StartingChoice(callerMode, callerNames);
    if (!(pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE)) start.mode.dmCopies = 1;
    pd->hDevMode = StoreDevMode(callerMode, start.mode);
    pd->hDevNames =
        MakeDevNames(start.device, start.output, start.device == gdi::DefaultPrinterName());
    // The caller's names block is gone from here on, even if the dialog is cancelled; the record
    // holds its replacement.
    if (callerNames) GlobalFree(callerNames);
    if (pd->nCopies == 0) pd->nCopies = 1;
    PLATFORM_COMMDLG d;
    d.kind = PLATFORM_COMMDLG_PRINT;
    d.owner = pd->hwndOwner;
    d.record = pd;
    if (!RunCommonDialog(&d, QtPrintDialog)) {
        // Frees what the record holds now, since the dialog may have put other blocks there. Where
        // the caller brought a block, the one in the record stays and remains the caller's.
        if (!callerMode && pd->hDevMode) GlobalFree(pd->hDevMode);
        if (!callerNames && pd->hDevNames) GlobalFree(pd->hDevNames);
        if (!callerMode) pd->hDevMode = nullptr;
        if (!callerNames) pd->hDevNames = nullptr;
        return FALSE;
    }
    // The answer: the printer and mode as the dialog left them, the range inside its limits.
    Choice c = StartingChoice(pd->hDevMode, pd->hDevNames);
    // The count is left in one place only, the device mode or nCopies, and the other is set to 1,
    // so a caller that honours both does not print 3 copies 3 times.
    if (pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE) {
        pd->nCopies = 1;
        pd->Flags &= ~PD_COLLATE;
    } else {
        if (pd->nCopies == 0) pd->nCopies = 1;
        c.mode.dmCopies = 1;
    }
    // The dialog can turn this flag on after the check above, so the limits are ordered again. The
    // last page is bounded by the first: with limits 1 to 10, a range of 12 to 3 becomes 10 to 10.
    if (pd->Flags & PD_PAGENUMS) {
        WORD lo = pd->nMinPage, hi = std::max(pd->nMinPage, pd->nMaxPage);
        pd->nFromPage = std::clamp(pd->nFromPage, lo, hi);
        pd->nToPage = std::clamp(pd->nToPage, pd->nFromPage, hi);
    }
    pd->hDevMode = StoreDevMode(pd->hDevMode, c.mode);
    return MakeContext(pd, c);
}

BOOL PageSetupDlgW(LPPAGESETUPDLGW psd) {
    SetCommDlgError(0);
    if (!psd) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if (!StructSizeOk(psd->lStructSize, sizeof(PAGESETUPDLGW), {84})) return FALSE;
    // Millimetres win when both unit flags are set or neither is. The flags are then rewritten so
    // that exactly one remains, which the dialog and the caller can rely on to read the numbers.
    bool inches =
        (psd->Flags & PSD_INTHOUSANDTHSOFINCHES) && !(psd->Flags & PSD_INHUNDREDTHSOFMILLIMETERS);
    psd->Flags &= ~(PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS);
    psd->Flags |= inches ? PSD_INTHOUSANDTHSOFINCHES : PSD_INHUNDREDTHSOFMILLIMETERS;
    HGLOBAL callerMode = psd->hDevMode, callerNames = psd->hDevNames;
    // Tested before any block is made or freed, so this failure leaves the caller's handles as
    // they were.
    if ((psd->Flags & PSD_RETURNDEFAULT) && gdi::DefaultPrinterName().isEmpty()) {
        SetCommDlgError(PDERR_NODEFAULTPRN);
        return FALSE;
    }
    // A request for the defaults ignores the contents of the caller's blocks.
    Choice start = (psd->Flags & PSD_RETURNDEFAULT) ? StartingChoice(nullptr, nullptr)
                                                    : StartingChoice(callerMode, callerNames);
    psd->hDevMode = StoreDevMode(callerMode, start.mode);
    psd->hDevNames =
        MakeDevNames(start.device, start.output, start.device == gdi::DefaultPrinterName());
    if (callerNames) GlobalFree(callerNames);
    QSizeF paper = PaperMillimetres(start.mode);
    // A 210 x 297 mm sheet gives 21000 x 29700, or 8268 x 11693 in thousandths of an inch.
    psd->ptPaperSize = POINT{ToUnits(paper.width(), inches), ToUnits(paper.height(), inches)};
    // Without the flag the caller's rectangle means nothing and may hold anything, so it is zeroed
    // before the dialog and the final bounds use it.
    if (!(psd->Flags & PSD_MINMARGINS)) psd->rtMinMargin = RECT{0, 0, 0, 0};
    if (!(psd->Flags & PSD_MARGINS)) {
        LONG inch = inches ? 1000 : 2540; // one inch all round, as the original starts
        psd->rtMargin = RECT{inch, inch, inch, inch};
    }
    // The defaults go back with the blocks, paper size and margins already filled in, and no
    // dialog is run.
    if (psd->Flags & PSD_RETURNDEFAULT) return TRUE;
    PLATFORM_COMMDLG d;
    d.kind = PLATFORM_COMMDLG_PAGESETUP;
    d.owner = psd->hwndOwner;
    d.record = psd;
    if (!RunCommonDialog(&d, QtPageSetupDialog)) {
        // Same ownership as in PrintDlgW: blocks go only where the caller brought none. The paper
        // size, margins and unit flags filled in above stay in the record.
        if (!callerMode && psd->hDevMode) GlobalFree(psd->hDevMode);
        if (!callerNames && psd->hDevNames) GlobalFree(psd->hDevNames);
        if (!callerMode) psd->hDevMode = nullptr;
        if (!callerNames) psd->hDevNames = nullptr;
        return FALSE;
    }
    // The paper follows the device mode; margins are never negative nor below the minimum.
    Choice c = StartingChoice(psd->hDevMode, psd->hDevNames);
    psd->hDevMode = StoreDevMode(psd->hDevMode, c.mode);
    // Measured again, since the dialog may have changed the paper or the orientation.
    paper = PaperMillimetres(c.mode);
    psd->ptPaperSize = POINT{ToUnits(paper.width(), inches), ToUnits(paper.height(), inches)};
    RECT& m = psd->rtMargin;
    const RECT& lo = psd->rtMinMargin;
    // With a minimum of 300, a left margin of -50 becomes 300; a negative minimum still leaves at
    // least 0.
    m.left = std::max({m.left, lo.left, LONG(0)});
    m.top = std::max({m.top, lo.top, LONG(0)});
    m.right = std::max({m.right, lo.right, LONG(0)});
    m.bottom = std::max({m.bottom, lo.bottom, LONG(0)});
    return TRUE;
}
