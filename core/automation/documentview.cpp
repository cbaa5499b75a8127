// The document's view, display states, printing, page setup and its two small dialogs.
#include "core/automation/document.h"
#include "core/automation/inputbox.h"

#include "core/automation/printentry.h"
#include "core/automation/view.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/undoaction.h"
#include "core/foundation/pagemaster.h"
#include "core/foundation/uitext.h"
#include "core/layout/boxes.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

// The printer chosen last, shared by every document of the process (UI thread only).
struct PrinterChoice {
    // These global memory handles belong to this struct. PageSetup passes them to the dialog and
    // frees an old one when the dialog answers a different handle. Both start null.
    HGLOBAL devMode = nullptr;
    HGLOBAL devNames = nullptr;
};
PrinterChoice& Printer() {
    static PrinterChoice choice;
    return choice;
}

// COM treats a null BSTR as an empty string, so null is answered as one before BstrText sees it.
std::u16string Text(BSTR text) {
    return text != nullptr ? BstrText(text) : std::u16string();
}

// The page master of the page the view shows, else the document's first page's.
PAGEMASTER* MasterOfShownPage(DOC* doc) {
    // The walk ends on the last page when pageIndex lies past it: with 3 pages, an index of 7
    // stops at the third. A form without pages leaves page null, and the lookup then gets a null
    // name.
    DOCPAGE* page = doc->FirstPage();
    if (const ViewWindow* view = doc->viewWindow)
        for (int i = 0; page != nullptr && page->NextPage() != nullptr && i < view->pageIndex; ++i)
            page = page->NextPage();
    PAGEMASTER* master = doc->FindPageMaster(page != nullptr ? page->masterName.Text() : nullptr);
    return master != nullptr ? master : doc->DefaultPageMaster();
}

// Twips shown in the dialog's units (a per 1440 twips), rounded to nearest; and back.
LONG ToDialogUnits(int32_t twips, int a) {
    // With a = 2540 (hundredths of a millimetre), 567 twips give 1000.125 and so 1000; with a =
    // 1000 (thousandths of an inch) they give 393.75 and so 394.
    return LONG(std::lround(double(twips) * a / 1440.0));
}
int32_t FromDialogUnits(LONG units, int a, int32_t shownFrom) {
    // A value the person left alone keeps the twips it was.
    if (units == ToDialogUnits(shownFrom, a)) return shownFrom;
    // Thousandths of an inch are coarser than twips: 568 twips show as 394, and 394 computes back
    // to 567. Without the early return above, confirming the dialog untouched would shift such a
    // margin.
    return int32_t(std::lround(double(units) * 1440.0 / a));
}

// The dialog answers the paper of the printer's device mode, whose size in twips may
// differ from the form's by rounding (210 mm is 11,905.5 twips): a paper within the
// tolerance the paper codes use is the page's own size.
int32_t PaperLength(LONG units, int a, int32_t old) {
    // Example in hundredths of a millimetre: a page 11,900 twips wide meets an answer of 21000,
    // which is 11,906 twips. The difference of 6 is below 10, so the page keeps 11,900.
    const int32_t twips = FromDialogUnits(units, a, old);
    return std::abs(twips - old) < 10 ? old : twips;
}

// ----- the one-line input box (template 115)

constexpr WORD kInputPrompt = 1033;
constexpr WORD kInputEdit = 1010;

// The prompt is a static control with an id of its own because InputBoxProc fills it in at run
// time.
const PLATFORM_DIALOG_ITEM kInputItems[] = {
    {u"STATIC", u"", kInputPrompt, SS_LEFT, 0, 7, 7, 226, 10},
    {u"EDIT", u"", kInputEdit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 7, 20, 226, 14},
    {u"BUTTON", u"LM_OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 129, 41, 50, 14},
    {u"BUTTON", u"LM_CANCEL", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 183, 41, 50, 14},
};
// ShowInputBox asks for this template by the number 115, and the closing 4 is the number of rows
// in kInputItems; keep both in step when either side changes.
PLATFORM_DIALOG_RESOURCE(115, (PLATFORM_DIALOG_TEMPLATE{
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 240,
                                  62, u"", 8, u"MS Shell Dlg", kInputItems, 4}));

// Lives on the stack of ShowInputBox while the modal dialog runs; InputBoxProc reads and writes it
// through a pointer.
struct InputBoxState {
    std::u16string title;
    std::u16string text; // the initial text, then what was entered
    std::u16string prompt;
};

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* state = reinterpret_cast<InputBoxState*>(lParam);
        // Later messages do not carry the state pointer, so it is kept in the dialog's user slot,
        // where the IDOK branch picks it up.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        StrSetTranslateDialog(dialog);
        // The caller's title, prompt and text are set after the translation pass, so that pass
        // does not run over them.
        SetWindowTextW(dialog, state->title.c_str());
        SetDlgItemTextW(dialog, kInputPrompt, state->prompt.c_str());
        SetDlgItemTextW(dialog, kInputEdit, state->text.c_str());
        // TRUE lets the dialog manager set the focus itself, which goes to the first tab stop, the
        // edit field.
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
            HWND edit = GetDlgItem(dialog, kInputEdit);
            const int length = GetWindowTextLengthW(edit);
            // One unit more than the text, for the terminator GetWindowTextW writes. For "abc" the
            // length is 3, the buffer 4, and the answered count 3 then trims the terminator off.
            std::u16string text(size_t(length) + 1, u'\0');
            text.resize(size_t(GetWindowTextW(edit, text.data(), length + 1)));
            if (state != nullptr) state->text = text;
            EndDialog(dialog, 1);
            return TRUE;
        }
        // Escape and the caption's close button arrive here as IDCANCEL too. The state's text
        // stays as it was.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// ----- the view

_XMLVrnHistory* _DocumentI::GetViewReservedWord() const {
    return view_ != nullptr ? view_->History() : nullptr;
}

HRESULT _DocumentI::get_View(_XMLVrnView** view) {
    if (view == nullptr) return Error(E_POINTER);
    // A view whose last reference is going is no longer handed out.
    *view = view_ != nullptr && view_->Count() != 0 ? view_ : nullptr;
    // The caller receives a reference of its own and has to release it.
    if (*view != nullptr) (*view)->AddRef();
    return S_OK;
}

HRESULT _DocumentI::CreateView(HWND parent, _XMLVrnView** out) {
    if (out == nullptr) return Error(E_POINTER);
    *out = nullptr;
    if (doc_ == nullptr) return Error(E_FAIL, u"The document has no form to show");
    _ViewI* view = _ViewI::Create(this, parent);
    if (view == nullptr) return Error(E_OUTOFMEMORY, u"The view cannot be made");
    view_ = view;
    // This reference is for the pointer handed out through out.
    view->AddRef();
    *out = view;
    // The view's own frame window is preferred, with the document's window as fallback.
    // UpdateWindow paints it at once instead of waiting for the message loop.
    const ViewWindow* frame = view->Frame();
    HWND shown = frame != nullptr ? frame->hwnd : doc_->window;
    if (shown != nullptr) UpdateWindow(shown);
    return S_OK;
}

HRESULT _DocumentI::get_ViewMode(LONG* mode) {
    if (mode == nullptr) return Error(E_POINTER);
    if (doc_ == nullptr) return Error(E_FAIL);
    // The flag outranks the display kind: while it is set the answer is 2, whatever kind lies
    // beneath.
    if (doc_->IsStateFlag8()) {
        *mode = 2;
        return S_OK;
    }
    const LONG kind = doc_->DisplayKind();
    if (kind != 0 && kind != 1) return Error(E_FAIL, u"The view shows no page display kind");
    *mode = kind;
    return S_OK;
}

HRESULT _DocumentI::put_ViewMode(LONG mode) {
    if (doc_ == nullptr) return Error(E_FAIL);
    // Mode 2, and any mode put while the flag is set, goes through the toggle and returns here;
    // the kind asked for is not applied on this path.
    if (mode == 2 || doc_->IsStateFlag8()) {
        doc_->TogglePreview();
        doc_->LayoutFrame(-1, -1);
        return S_OK;
    }
    // Every nonzero mode that gets here counts as 1, so a 5 is taken as 1.
    const LONG kind = mode != 0 ? 1 : 0;
    // Either sign of a difference is enough: SetViewKind reporting a change, or displayKind
    // holding another kind. With neither, the costly layout and format below are skipped.
    const bool changed = doc_->SetViewKind(kind) || doc_->displayKind != kind;
    if (!changed) return S_OK;
    doc_->displayKind = kind;
    ViewWindow* view = doc_->viewWindow;
    // Going to kind 0 also resets the zoom and scroll position. The scroll bars are updated last,
    // once both are settled; scrolling needs at least one page.
    if (kind == 0 && view != nullptr) {
        view->SetZoomAndRedraw(kZoomStep, 1440, false);
        if (doc_->FirstPage() != nullptr) view->ScrollTo(1, 0, 0);
        UpdateScrollBars(view);
    }
    doc_->LayoutFrame(-1, -1);
    doc_->Format(nullptr, 18, 0, 0);
    return S_OK;
}

HRESULT _DocumentI::get_ViewOptions(LONG* bits) {
    // Without a form this answers 0 and succeeds, whereas put_ViewOptions fails.
    if (bits == nullptr) return Error(E_POINTER);
    *bits = doc_ != nullptr ? LONG(doc_->GetViewFlags()) : 0;
    return S_OK;
}

HRESULT _DocumentI::put_ViewOptions(LONG bits) {
    if (doc_ == nullptr || !doc_->SetViewFlags(DWORD(bits)))
        return Error(E_FAIL, u"The view options cannot be changed");
    return S_OK;
}

HRESULT _DocumentI::get_PageCount(LONG* count) {
    if (count == nullptr) return Error(E_POINTER);
    if (doc_ != nullptr) *count = LONG(int16_t(doc_->PageCount()));
    return S_OK;
}

// ----- states

HRESULT _DocumentI::put_ReadOnly(VARIANT_BOOL readOnly) {
    if (doc_ == nullptr) return Error(E_FAIL);
    // Any nonzero flag turns the state on, so both VARIANT_TRUE (-1) and the 1 that get_ReadOnly
    // answers are accepted.
    if (readOnly != 0)
        doc_->SetStatusBit3();
    else
        doc_->ClearStatusBit3();
    // Fields draw otherwise in a read-only form: the view is painted again.
    if (doc_->viewWindow != nullptr && doc_->viewWindow->hwnd != nullptr)
        InvalidateRect(doc_->viewWindow->hwnd, nullptr, TRUE);
    return S_OK;
}

HRESULT _DocumentI::get_ReadOnly(VARIANT_BOOL* readOnly) {
    // The answer for true is 1 and not VARIANT_TRUE (-1), so callers must test for nonzero.
    if (readOnly == nullptr) return Error(E_POINTER);
    *readOnly = doc_ != nullptr && doc_->IsStatusBit3or14() ? 1 : 0;
    return S_OK;
}

HRESULT _DocumentI::put_FormFillMode(VARIANT_BOOL on) {
    if (doc_ == nullptr) return Error(E_FAIL);
    doc_->SetEditState(on != 0);
    return S_OK;
}

HRESULT _DocumentI::get_FormFillMode(VARIANT_BOOL* on) {
    if (on == nullptr) return Error(E_POINTER);
    *on = doc_ != nullptr && doc_->IsFlag20Set() ? 1 : 0;
    return S_OK;
}

// ----- printing and page setup

HRESULT _DocumentI::PrintWithDialog() {
    if (doc_ == nullptr) return Error(E_FAIL);
    switch (PrintDocumentWithDialog(doc_, doc_->window, Printer().devMode)) {
    case PrintOutcome::kFailed:
        return Error(E_FAIL, u"The form could not be printed");
    // Cancelling is no error: the caller gets S_OK as after printing and cannot tell the two
    // apart.
    case PrintOutcome::kPrinted:
    case PrintOutcome::kCancelled:
        break;
    }
    return S_OK;
}

HRESULT _DocumentI::PrintOut(BSTR driver, BSTR device, LONG first, LONG last, LONG copies) {
    if (doc_ == nullptr) return Error(E_FAIL);
    // The locals keep the characters alive for the whole call below. A null driver or device
    // reaches it as an empty string, not as a null pointer.
    const std::u16string driverText = Text(driver), deviceText = Text(device);
    if (!PrintDocumentOut(doc_, driverText.c_str(), deviceText.c_str(), int(first), int(last),
                          int(copies)))
        return Error(E_FAIL, u"The form could not be printed");
    return S_OK;
}

// Shows the system's page setup dialog filled from the page master and turns the answer into
// margin and paper edits. Answers S_FALSE after a confirmed dialog and S_OK when it was cancelled
// or did not open, so SUCCEEDED alone does not tell whether anything was applied.
HRESULT _DocumentI::PageSetup() {
    if (doc_ == nullptr) return Error(E_FAIL);
    PAGEMASTER* master = MasterOfShownPage(doc_);
    if (master == nullptr) return Error(E_FAIL, u"The form has no page master");
    PrinterChoice& printer = Printer();
    PAGESETUPDLGW record{};
    record.lStructSize = sizeof record;
    record.hwndOwner = doc_->window;
    record.hInstance = CoreModule();
    record.hDevMode = printer.devMode;
    record.hDevNames = printer.devNames;
    const int32_t unit = GetEffectiveOptions().Get(15);
    const bool millimetres = unit == 0 || unit == 1;
    // Units per inch, used by every conversion below. It must agree with the PSD_ unit flag set
    // next, because the dialog reads and writes its lengths in the unit of that flag.
    const int a = millimetres ? 2540 : 1000;
    record.Flags = PSD_NONETWORKBUTTON | PSD_DISABLEPRINTER | PSD_MARGINS |
                   (millimetres ? PSD_INHUNDREDTHSOFMILLIMETERS : PSD_INTHOUSANDTHSOFINCHES);
    // The margins as the page shows them: the master's own plus its body region's.
    const int32_t margins[4] = {
        master->marginLeft + master->bodyLeft, master->marginTop + master->bodyTop,
        master->marginRight + master->bodyRight, master->marginBottom + master->bodyBottom};
    record.rtMargin = {ToDialogUnits(margins[0], a), ToDialogUnits(margins[1], a),
                       ToDialogUnits(margins[2], a), ToDialogUnits(margins[3], a)};
    record.ptPaperSize = {ToDialogUnits(master->width, a), ToDialogUnits(master->height, a)};
    if (printer.devMode != nullptr)
        if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(printer.devMode))) {
            // The orientation is copied as a plain number and compared with kPortrait and
            // kLandscape after the dialog, so the page master and DEVMODEW must share the same
            // values.
            mode->dmOrientation = short(master->orientation);
            mode->dmPaperSize =
                short(PaperSizeFromCode(master->width, master->height, master->orientation));
            // Device mode members count only when their dmFields bits are set; without these two
            // bits the orientation and paper written above could be ignored.
            mode->dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
            GlobalUnlock(printer.devMode);
        }
    // A zero answer leaves before any edit of the form and before the stored handles are replaced.
    if (!PageSetupDlgW(&record)) return S_OK;

    // The printer the dialog answered becomes the process's choice.
    if (record.hDevMode != printer.devMode && printer.devMode != nullptr)
        GlobalFree(printer.devMode);
    // As with the device mode, a handle that came back unchanged is still in use; freeing it would
    // leave the stored choice pointing at released memory.
    if (record.hDevNames != printer.devNames && printer.devNames != nullptr)
        GlobalFree(printer.devNames);
    printer.devMode = record.hDevMode;
    printer.devNames = record.hDevNames;
    // The page's own orientation stands when there is no device mode or it holds neither of the
    // two known values.
    int32_t orientation = master->orientation;
    if (printer.devMode != nullptr)
        if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(printer.devMode))) {
            if (mode->dmOrientation == PAGEMASTER::kPortrait ||
                mode->dmOrientation == PAGEMASTER::kLandscape)
                orientation = mode->dmOrientation;
            GlobalUnlock(printer.devMode);
        }

    DOC::MarginsRequest request;
    request.name = master->name.IsEmpty() ? nullptr : master->name.Text();
    // Old and new margins are both sums of the master's margin and its body region's. A side left
    // alone in the dialog comes back with exactly its old value, so the two compare equal.
    request.oldLeft = margins[0];
    request.oldTop = margins[1];
    request.oldRight = margins[2];
    request.oldBottom = margins[3];
    request.newLeft = FromDialogUnits(record.rtMargin.left, a, margins[0]);
    request.newTop = FromDialogUnits(record.rtMargin.top, a, margins[1]);
    request.newRight = FromDialogUnits(record.rtMargin.right, a, margins[2]);
    request.newBottom = FromDialogUnits(record.rtMargin.bottom, a, margins[3]);
    const int32_t oldWidth = master->width, oldHeight = master->height;
    const int32_t newWidth = PaperLength(record.ptPaperSize.x, a, oldWidth);
    const int32_t newHeight = PaperLength(record.ptPaperSize.y, a, oldHeight);
    // Copied before the edits start, so the name given to SetPageSize does not rest on the
    // master's own buffer after SetMargins has run.
    const std::u16string name = request.name != nullptr ? request.name : u"";
    {
        // Margins and paper size become one undo step. The block closes the group before the
        // relayout.
        UndoGroupScope group(doc_, "PageSetupUs", true);
        doc_->SetMargins(request);
        doc_->SetPageSize(name.empty() ? nullptr : name.c_str(), oldWidth, oldHeight, newWidth,
                          newHeight, master->orientation, orientation);
    }
    doc_->RelayoutFromMarks();
    return S_FALSE;
}

// ----- the small dialogs

bool ShowInputBox(HWND owner, const std::u16string& title, const std::u16string& prompt,
                  std::u16string& text) {
    InputBoxState state{title, text, prompt};
    // The call returns only after the dialog has ended, so passing the address of a local is
    // sound.
    const INT_PTR answer = DialogBoxParamW(CoreModule(), MAKEINTRESOURCEW(115), owner, InputBoxProc,
                                           reinterpret_cast<LPARAM>(&state));
    // Cancel ends the dialog with 0 and a failure to open it gives -1; in both cases the caller's
    // text is untouched.
    if (answer != 1) return false;
    text = state.text;
    return true;
}

HRESULT _DocumentI::InputBox(BSTR title, BSTR initial, BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    *text = nullptr;
    std::u16string entered = Text(initial);
    // The box shows an empty prompt here.
    const bool confirmed =
        ShowInputBox(doc_ != nullptr ? doc_->window : nullptr, Text(title), u"", entered);
    *text = SysAllocString(confirmed ? entered.c_str() : u"");
    if (*text == nullptr) return Error(E_OUTOFMEMORY);
    // Cancelling answers S_OK with an empty string, confirming S_FALSE. A script that sees just
    // the text cannot tell a cancel from an emptied field.
    return confirmed ? S_FALSE : S_OK;
}

HRESULT _DocumentI::MessageBox(BSTR caption, BSTR text, LONG type, LONG* button) {
    const std::u16string captionText = Text(caption), messageText = Text(text);
    // The type is handed on as the MessageBoxW flags, and the answer is its button id, such as
    // IDYES.
    const int pressed = MessageBoxW(doc_ != nullptr ? doc_->window : nullptr, messageText.c_str(),
                                    captionText.c_str(), UINT(type));
    if (button != nullptr) *button = pressed;
    return S_OK;
}
