// The barcode properties dialog and the options dialogs, their templates and the preview
// window class.
#include "core/layout/barcodedialog.h"

#include "core/document/doc.h"
#include "core/foundation/uitext.h"
#include "core/layout/barcodeitem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Controls.
enum : WORD {
    kSymbologyList = 1026,
    kText = 1029,
    kSupplement = 1030,
    kSupplementLabel = 1031,
    kComment = 1028,
    kCommentLabel = 1032,
    kOptions = 1014,
    kPreview = 2048,
    // The four radio buttons use 2036 to 2039, in the order of the orientation values, so the id
    // minus this one gives the value.
    kOrientationFirst = 2036,
    kNarrow = 2040,
    kReduction = 2043,
    kHeight = 2044,
    kResultWidth = 2045,
    kRatio = 2046,
    kRatioUnit = 2047,
    kRatioLabel = 2049,
    kNoLabel = 0xFFFF,
};

constexpr WCHAR kPreviewClass[] = u"BCODEPREVIEW";

// The option check boxes, their flags and the templates that hold them.
struct OptionBox {
    WORD id;
    DWORD flag;
    const WCHAR* key;
};
// One table drives the layout, the initial state and the click handling. A flag may hold two bits:
// box 121 covers 0x180, which boxes 116 and 117 also hold one by one.
constexpr OptionBox kOptionBoxes[] = {
    {125, 0x4000, u"LM_DGBARCODPROP_01"}, {111, 0x1, u"LM_DGBARCODPROP_13"},
    {112, 0x2, u"LM_DGBARCODPROP_14"},    {113, 0x4, u"LM_DGBARCODPROP_15"},
    {124, 0x8000, u"LM_DGBARCODPROP_16"}, {114, 0x8, u"LM_DGBARCODPROP_17"},
    {115, 0x10, u"LM_DGBARCODPROP_18"},   {119, 0x20, u"LM_DGBARCODPROP_19"},
    {121, 0x180, u"LM_DGBARCODPROP_20"},  {120, 0x40, u"LM_DGBARCODPROP_22"},
    {116, 0x80, u"LM_DGBARCODPROP_23"},   {117, 0x100, u"LM_DGBARCODPROP_24"},
    {118, 0x200, u"LM_DGBARCODPROP_25"},
};

bool InTemplate(WORD id, int resource) {
    // Names only the boxes some template lacks. Template 123 gets all thirteen, 124 the seven of
    // the first column plus 116 and 118, and 125 and 126 just those seven.
    switch (id) {
    case 119:
    case 120:
    case 121:
    case 117:
        return resource == 123;
    case 116:
    case 118:
        return resource == 123 || resource == 124;
    default:
        return true;
    }
}

constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// Texts such as LM_OK are keys, handled by StrSetTranslateDialog when the dialog opens. The
// preview item names a window class that Run must have registered before the dialog is created.
const PLATFORM_DIALOG_ITEM kMainItems[] = {
    {u"STATIC", u"LM_DGBARCOD_SYMB", kNoLabel, kLabel, 0, 7, 9, 70, 8},
    {u"COMBOBOX", u"", kSymbologyList, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0,
     80, 7, 173, 100},
    {u"STATIC", u"LM_DGBARCOD_MESS", kNoLabel, kLabel, 0, 7, 26, 70, 8},
    {u"EDIT", u"", kText, kEdit, 0, 80, 24, 173, 12},
    {u"STATIC", u"LM_DGBARCOD_SUPL", kSupplementLabel, kLabel, 0, 7, 42, 70, 8},
    {u"EDIT", u"", kSupplement, kEdit, 0, 80, 40, 60, 12},
    {u"STATIC", u"LM_DGBARCOD_COMMENT", kCommentLabel, kLabel, 0, 7, 58, 70, 8},
    {u"EDIT", u"", kComment, kEdit, 0, 80, 56, 173, 12},
    {u"STATIC", u"LM_DGBARCODPROP_26", kNoLabel, kLabel, 0, 7, 74, 100, 8},
    {kPreviewClass, u"", kPreview, WS_BORDER | WS_VISIBLE, 0, 7, 84, 246, 82},
    {u"BUTTON", u"LM_DGBARCOD_OPTIONS", kOptions, kButton, 0, 7, 174, 70, 14},
    {u"BUTTON", u"LM_OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 142, 174, 53, 14},
    {u"BUTTON", u"LM_CANCEL", IDCANCEL, kButton, 0, 200, 174, 53, 14},
};
PLATFORM_DIALOG_RESOURCE(127, (PLATFORM_DIALOG_TEMPLATE{
                                  kDialog, 0, 0, 0, 260, 195, u"LM_DGBARCODPROP_TITLE", 8,
                                  u"MS Shell Dlg", kMainItems, int(std::size(kMainItems))}));

// The options templates differ in their check boxes and units only.
std::vector<PLATFORM_DIALOG_ITEM> OptionItems(int resource) {
    const WCHAR* mm = resource == 124 || resource == 125 ? u"LM_DGBARCODPROP_08" : u"mm";
    std::vector<PLATFORM_DIALOG_ITEM> items = {
        {u"BUTTON", u"LM_DGBARCODPROP_02", kNoLabel, BS_GROUPBOX | WS_VISIBLE, 0, 7, 7, 120, 62},
        {u"BUTTON", u"LM_DGBARCODPROP_03", kOrientationFirst,
         BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 0, 14, 19, 100, 10},
        {u"BUTTON", u"LM_DGBARCODPROP_04", kOrientationFirst + 1, BS_AUTORADIOBUTTON | WS_VISIBLE,
         0, 14, 31, 100, 10},
        {u"BUTTON", u"LM_DGBARCODPROP_05", kOrientationFirst + 2, BS_AUTORADIOBUTTON | WS_VISIBLE,
         0, 14, 43, 100, 10},
        {u"BUTTON", u"LM_DGBARCODPROP_06", kOrientationFirst + 3, BS_AUTORADIOBUTTON | WS_VISIBLE,
         0, 14, 55, 100, 10},
        {u"STATIC", u"LM_DGBARCODPROP_07", kNoLabel, kLabel, 0, 134, 9, 70, 8},
        {u"EDIT", u"", kNarrow, kEdit | WS_GROUP, 0, 206, 7, 30, 12},
        {u"STATIC", mm, kNoLabel, kLabel, 0, 238, 9, 16, 8},
        {u"STATIC", u"LM_DGBARCODPROP_09", kNoLabel, kLabel, 0, 134, 25, 70, 8},
        {u"EDIT", u"", kReduction, kEdit, 0, 206, 23, 30, 12},
        {u"STATIC", u"%", kNoLabel, kLabel, 0, 238, 25, 16, 8},
        {u"STATIC", u"LM_DGBARCODPROP_10", kNoLabel, kLabel, 0, 134, 41, 70, 8},
        {u"EDIT", u"", kHeight, kEdit, 0, 206, 39, 30, 12},
        {u"STATIC", mm, kNoLabel, kLabel, 0, 238, 41, 16, 8},
        {u"STATIC", u"LM_DGBARCODPROP_11", kNoLabel, kLabel, 0, 134, 57, 70, 8},
        {u"STATIC", u"", kResultWidth, kLabel, 0, 206, 57, 30, 8},
        {u"STATIC", mm, kNoLabel, kLabel, 0, 238, 57, 16, 8},
        {u"STATIC", u"LM_DGBARCODPROP_12", kRatioLabel, kLabel, 0, 134, 73, 70, 8},
        {u"EDIT", u"", kRatio, kEdit, 0, 206, 71, 30, 12},
        {u"STATIC", u": 1", kRatioUnit, kLabel, 0, 238, 73, 16, 8},
    };
    // The next free row of each column, below the fixed controls. The seven first-column boxes run
    // from 76 to 148 and, 10 high, end at 158, clear of the preview label at 162; up to six in the
    // second start at 90 and end at 160.
    short left = 76, right = 90;
    for (const OptionBox& box : kOptionBoxes) {
        if (!InTemplate(box.id, resource)) continue;
        const bool firstColumn = box.id == 125 || (box.id >= 111 && box.id <= 115) || box.id == 124;
        short& y = firstColumn ? left : right;
        items.push_back({u"BUTTON", box.key, box.id, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0,
                         short(firstColumn ? 7 : 134), y, 120, 10});
        y += 12;
    }
    items.push_back({u"STATIC", u"LM_DGBARCODPROP_26", kNoLabel, kLabel, 0, 7, 162, 100, 8});
    items.push_back({kPreviewClass, u"", kPreview, WS_BORDER | WS_VISIBLE, 0, 7, 172, 246, 34});
    items.push_back({u"BUTTON", u"LM_OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 142,
                     212, 53, 14});
    items.push_back({u"BUTTON", u"LM_CANCEL", IDCANCEL, kButton, 0, 200, 212, 53, 14});
    return items;
}

// Keeps the item vector beside the template that points into it, since the registered template is
// used after the loop ends.
struct OptionTemplate {
    std::vector<PLATFORM_DIALOG_ITEM> items;
    PLATFORM_DIALOG_TEMPLATE tpl;
};

// Runs during static initialisation and registers resources 123 to 126, the numbers ResourceFor
// returns. The array is static so that the registered addresses stay valid.
const bool kOptionTemplatesRegistered = [] {
    static OptionTemplate templates[4];
    for (int i = 0; i < 4; ++i) {
        OptionTemplate& t = templates[i];
        t.items = OptionItems(123 + i);
        t.tpl = PLATFORM_DIALOG_TEMPLATE{kDialog,
                                         0,
                                         0,
                                         0,
                                         260,
                                         233,
                                         u"LM_DGBARCODPROP_00",
                                         8,
                                         u"MS Shell Dlg",
                                         t.items.data(),
                                         int(t.items.size())};
        PlatformRegisterDialogTemplate(&kOptionBoxes, MAKEINTRESOURCEW(123 + i), &t.tpl);
    }
    return true;
}();

// Hundredths shown as millimetres with a decimal comma; no digit before it below 1 mm.
std::u16string Millimetres(int32_t hundredths) {
    const bool negative = hundredths < 0;
    // Widened before abs, because the smallest int32_t has no positive counterpart in 32 bits. 30
    // gives ",30", 2500 gives "25,00" and -5 gives "-,05".
    const int64_t v = std::abs(int64_t(hundredths));
    std::string s = (v >= 100 ? std::to_string(v / 100) : std::string()) + "," +
                    char('0' + (v / 10) % 10) + char('0' + v % 10);
    if (negative) s = "-" + s;
    return std::u16string(s.begin(), s.end());
}

// A decimal the user typed: its first comma is the decimal point.
double Decimal(std::u16string text) {
    text = text.substr(0, kBarcodeFieldChars);
    // Only the first comma is replaced, so strtod stops at a second one. Text that does not begin
    // with a number counts as 0.
    size_t comma = text.find(u',');
    if (comma != std::u16string::npos) text[comma] = u'.';
    std::string narrow(text.begin(), text.end());
    const double v = std::strtod(narrow.c_str(), nullptr);
    // "0,29" is 0.29 even where the binary fraction falls a hair short of it.
    return v + (v >= 0 ? 1e-9 : -1e-9);
}

INT_PTR CALLBACK SharedDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_INITDIALOG brings the object RunModal passed. Storing it in the window's user data lets
    // later messages reach it; those that arrive earlier find null and are left to the system.
    if (msg == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<MDLG*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
        dialog->hwnd = hwnd;
        StrSetTranslateDialog(hwnd);
        dialog->Init();
        return TRUE;
    }
    auto* dialog = reinterpret_cast<MDLG*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return dialog != nullptr ? dialog->Message(msg, wParam, lParam) : FALSE;
}

// The preview window: the picture kept in its user data, the font it was given in its
// extra bytes.
LRESULT CALLBACK PreviewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETFONT:
        SetWindowLongPtrW(hwnd, 0, LONG_PTR(wParam));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Points to the dialog's own preview member, so a repaint shows whatever RenderPreview
        // last left there. Until Init sets it, it is null and just the background is painted.
        auto* picture =
            reinterpret_cast<const METAFILEPICT*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        RECT client;
        GetClientRect(hwnd, &client);
        if (picture != nullptr && picture->hMF != nullptr) {
            const double perMmX =
                double(GetDeviceCaps(dc, HORZRES)) / std::max(1, GetDeviceCaps(dc, HORZSIZE));
            const double perMmY =
                double(GetDeviceCaps(dc, VERTRES)) / std::max(1, GetDeviceCaps(dc, VERTSIZE));
            const int w = int(picture->xExt * perMmX / 100), h = int(picture->yExt * perMmY / 100);
            // A picture wider than the window gets a negative x and is cut equally on both sides:
            // 260 in 200 gives -30. A taller one starts at 0, so its top stays visible.
            const int x = (client.right - w) / 2;
            const int y = h < client.bottom ? (client.bottom - h) / 2 : 0;
            PlayBarcodeScaled(dc, *picture, x, y);
        } else if (picture != nullptr) {
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkMode(dc, TRANSPARENT);
            HGDIOBJ old = nullptr;
            if (HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, 0)))
                old = SelectObject(dc, font);
            // Without a metafile, mm carries the error code that RenderPreview stored.
            DrawTextW(dc, SymbologyErrorText(picture->mm), -1, &client,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            if (old) SelectObject(dc, old);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

// ----- MDLG

INT_PTR MDLG::RunModal(HWND owner) {
    (void)kOptionTemplatesRegistered;
    // Returns what EndDialog was given, 1 for OK and 0 for Cancel. A dialog that cannot be created
    // gives -1, so callers compare with 1.
    return DialogBoxParamW(PlatformCurrentModule(), MAKEINTRESOURCEW(resource_), owner,
                           SharedDialogProc, reinterpret_cast<LPARAM>(this));
}

// ----- shared by both dialogs

BarcodeDialogBase::BarcodeDialogBase(int resource, const BARCODEPARAMS& r, int s)
    : MDLG(resource), record(r), symbology(s) {}

BarcodeDialogBase::~BarcodeDialogBase() {
    if (preview.hMF) DeleteMetaFile(preview.hMF);
}

void BarcodeDialogBase::RenderPreview() {
    // The old metafile goes first, as CallSymbology clears the structure without deleting what it
    // holds.
    if (preview.hMF) DeleteMetaFile(preview.hMF);
    preview = METAFILEPICT{};
    // The preview is drawn upright whatever the orientation. The record itself is passed to the
    // call, so the value is set aside and put back after success and failure alike.
    const int32_t orientation = record.orientation;
    record.orientation = 0;
    LONG error = 0;
    if (!CallSymbology(symbology, record, preview, error)) {
        // A failed call may still have left a metafile. The structure is emptied and its mm field
        // reused for the error code, which PreviewProc turns into text.
        if (preview.hMF) DeleteMetaFile(preview.hMF);
        preview = METAFILEPICT{};
        preview.mm = error;
    }
    record.orientation = orientation;
}

void BarcodeDialogBase::RepaintPreview() {
    HWND window = GetDlgItem(hwnd, kPreview);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

void BarcodeDialogBase::Show(int id, bool visible) {
    // A control the template does not have is skipped; DGBCODE::Init relies on this when it goes
    // through the whole box table.
    if (HWND control = GetDlgItem(hwnd, id)) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

std::u16string BarcodeDialogBase::ItemText(int id) {
    WCHAR buffer[kBarcodeFieldChars + 1] = {};
    GetDlgItemTextW(hwnd, id, buffer, kBarcodeFieldChars + 1);
    return buffer;
}

// ----- the main dialog

void DGBCODEMAIN::Init() {
    HWND list = GetDlgItem(hwnd, kSymbologyList);
    int selected = 0;
    for (int i = 0; i < kSymbologyCount; ++i) {
        // PDF417 is not offered, so list position and symbology index part here: Postnet, index
        // 14, sits at position 13. The index therefore travels as item data.
        if (i == kSymbologyPdf417) continue;
        LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, LPARAM(SymbologyDisplayName(i)));
        SendMessageW(list, CB_SETITEMDATA, at, i);
        if (i == symbology) selected = int(at);
    }
    SendMessageW(list, CB_SETCURSEL, selected, 0);
    // An unknown keyword (-1) or PDF417 has no entry; the first one, already selected above, is
    // taken instead.
    if (symbology < 0 || symbology == kSymbologyPdf417)
        symbology = int(SendMessageW(list, CB_GETITEMDATA, 0, 0));

    const std::u16string text = record.Text();
    // The record holds text and supplement joined by a comma: "12345,67" fills the two fields with
    // 12345 and 67. Without a comma, substr up to npos gives the whole text.
    const size_t comma = text.find(u',');
    SetDlgItemTextW(hwnd, kSupplement,
                    comma == std::u16string::npos ? u"" : text.substr(comma + 1).c_str());
    SetDlgItemTextW(hwnd, kText, text.substr(0, comma).c_str());
    SetDlgItemTextW(hwnd, kComment, record.Comment().c_str());
    SendDlgItemMessageW(hwnd, kText, EM_LIMITTEXT, kBarcodeFieldChars, 0);
    SendDlgItemMessageW(hwnd, kComment, EM_LIMITTEXT, kBarcodeFieldChars, 0);
    ShowForSymbology();
    SetWindowLongPtrW(GetDlgItem(hwnd, kPreview), GWLP_USERDATA, LONG_PTR(&preview));
    // Filling the fields above already sends EN_CHANGE, and Update returns early until this is
    // set. Otherwise the first notification would read half-filled controls back into the record.
    ready = true;
    // Renders from the record as loaded, without reading the controls, so a text that overflowed
    // keeps its length and shows its error.
    Update(false);
}

void DGBCODEMAIN::ShowForSymbology() {
    const bool supplement = SymbologyHasSupplement(symbology);
    Show(kSupplement, supplement);
    Show(kSupplementLabel, supplement);
    const bool postnet = symbology == kSymbologyPostnet;
    Show(kComment, !postnet);
    Show(kCommentLabel, !postnet);
    Show(kOptions, !postnet);
}

void DGBCODEMAIN::Update(bool read) {
    if (!ready) return;
    HWND list = GetDlgItem(hwnd, kSymbologyList);
    LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (at != CB_ERR) symbology = int(SendMessageW(list, CB_GETITEMDATA, at, 0));
    // Options the new symbology does not allow are dropped from the record; switching back does
    // not restore them.
    record.flags &= SymbologyMask(symbology);
    if (read) {
        record.SetComment(ItemText(kComment));
        std::u16string text = ItemText(kText);
        // The supplement counts only where the symbology has one.
        const std::u16string supplement =
            SymbologyHasSupplement(symbology) ? ItemText(kSupplement) : std::u16string();
        if (!supplement.empty()) text += u"," + supplement;
        record.SetText(text); // a joined text over the field is refused, never cut
        // Text and supplement together stay within the field from now on.
        const int used = int(ItemText(kText).size());
        SendDlgItemMessageW(hwnd, kSupplement, EM_LIMITTEXT,
                            std::max(1, kBarcodeFieldChars - 1 - used), 0);
    }
    RenderPreview();
    ShowForSymbology();
    RepaintPreview();
}

INT_PTR DGBCODEMAIN::Message(UINT msg, WPARAM wParam, LPARAM) {
    if (msg != WM_COMMAND) return FALSE;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDOK:
        EndDialog(hwnd, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(hwnd, 0);
        return TRUE;
    case kOptions: {
        if (DGBCODE::ResourceFor(symbology) == 0) return TRUE;
        // The options dialog works on its own copy of the record, so Cancel there discards what
        // was changed in it.
        DGBCODE options(record, symbology);
        if (options.RunModal(hwnd) == 1) record = options.record;
        Update(true);
        return TRUE;
    }
    case kSymbologyList:
        if (code == CBN_SELCHANGE) Update(true);
        return TRUE;
    case kText:
    case kSupplement:
    case kComment:
        if (code == EN_CHANGE) Update(true);
        return TRUE;
    default:
        return FALSE;
    }
}

// ----- the options dialog

int DGBCODE::ResourceFor(int symbology) {
    // Picks the template with the controls the symbology needs; 0 means there is no options
    // dialog, as for PDF417, Postnet and an index of -1.
    switch (symbology) {
    case 0:
    case 1:
        return 123;
    case 7:
    case 9:
    case 12:
        return 124;
    case 11:
        return 125;
    default:
        return symbology >= 2 && symbology <= 12 ? 126 : 0;
    }
}

void DGBCODE::Init() {
    // An orientation outside the four leaves no button checked, and unless the user picks one, OK
    // keeps the value as it is.
    if (record.orientation >= 0 && record.orientation < 4)
        CheckRadioButton(hwnd, kOrientationFirst, kOrientationFirst + 3,
                         kOrientationFirst + record.orientation);
    const DWORD allowed = SymbologyMask(symbology);
    record.flags &= allowed;
    for (const OptionBox& box : kOptionBoxes) {
        // All bits of the box must be allowed. Codabar's mask 0xC29F has 0x80 but not 0x100, so
        // box 116 shows and box 121, which needs 0x180, does not.
        const bool shown = (box.flag & allowed) == box.flag;
        Show(box.id, shown);
        if (shown)
            CheckDlgButton(hwnd, box.id,
                           (DWORD(record.flags) & box.flag) == box.flag ? BST_CHECKED
                                                                        : BST_UNCHECKED);
    }
    SetDlgItemTextW(hwnd, kNarrow, Millimetres(record.narrowBarWidth).c_str());
    SetDlgItemTextW(hwnd, kHeight, Millimetres(record.barHeight).c_str());
    const bool ratio = SymbologyUsesRatio(symbology);
    if (ratio) {
        // The ratio is in tenths, shown as "2,7" for 27. Outside 2,0 to 3,0 it is set to 2,5 in
        // the record itself, so OK carries the correction back.
        if (record.narrowToWideRatio < 20 || record.narrowToWideRatio > 30)
            record.narrowToWideRatio = 25;
        const std::string shown = std::to_string(record.narrowToWideRatio / 10) + "," +
                                  std::to_string(record.narrowToWideRatio % 10);
        SetDlgItemTextW(hwnd, kRatio, std::u16string(shown.begin(), shown.end()).c_str());
    }
    Show(kRatio, ratio);
    Show(kRatioLabel, ratio);
    Show(kRatioUnit, ratio);
    if (record.barWidthReduction < -90 || record.barWidthReduction > 90)
        record.barWidthReduction = 0;
    SetDlgItemInt(hwnd, kReduction, UINT(record.barWidthReduction), TRUE);
    SetWindowLongPtrW(GetDlgItem(hwnd, kPreview), GWLP_USERDATA, LONG_PTR(&preview));
    ready = true;
    Update(false);
}

void DGBCODE::Update(bool read) {
    if (!ready) return;
    if (read) {
        // Typed millimetres become hundredths by truncation. For "0,29" the product is 29.0000001
        // and gives 29; the bare 0.29 * 100 falls just under 29 and would give 28.
        record.narrowBarWidth = int32_t(Decimal(ItemText(kNarrow)) * 100);
        record.barHeight = int32_t(Decimal(ItemText(kHeight)) * 100);
        if (SymbologyUsesRatio(symbology))
            record.narrowToWideRatio = int32_t(Decimal(ItemText(kRatio)) * 10);
        BOOL ok = FALSE;
        const int reduction = int(GetDlgItemInt(hwnd, kReduction, &ok, TRUE));
        // A field that is empty or holds just a minus sign while the user types counts as no
        // reduction.
        record.barWidthReduction = ok ? reduction : 0;
    }
    RenderPreview();
    // The upright rendering makes xExt the symbol's own width whatever the orientation; a failed
    // rendering empties the field.
    SetDlgItemTextW(hwnd, kResultWidth, preview.hMF ? Millimetres(preview.xExt).c_str() : u"");
    RepaintPreview();
}

INT_PTR DGBCODE::Message(UINT msg, WPARAM wParam, LPARAM) {
    if (msg != WM_COMMAND) return FALSE;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDOK) {
        // The radio buttons are read at OK alone, because the preview ignores the orientation and
        // a click would change nothing in it.
        for (int i = 0; i < 4; ++i)
            if (IsDlgButtonChecked(hwnd, kOrientationFirst + i) == BST_CHECKED) {
                record.orientation = i;
                break;
            }
        // EndDialog only marks the dialog for closing. Its controls exist until this handler
        // returns, so the Update below can still read them into the record that the main dialog
        // takes over.
        EndDialog(hwnd, 1);
        Update(true);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(hwnd, 0);
        return TRUE;
    }
    for (const OptionBox& box : kOptionBoxes) {
        if (box.id != id) continue;
        if (IsDlgButtonChecked(hwnd, id) == BST_CHECKED)
            record.flags |= int32_t(box.flag);
        else
            record.flags &= ~int32_t(box.flag);
        Update(true);
        return TRUE;
    }
    if ((id == kNarrow || id == kReduction || id == kHeight || id == kRatio) && code == EN_CHANGE) {
        Update(true);
        return TRUE;
    }
    return FALSE;
}

// ----- running it

namespace BarcodeDialog {

bool Run(HWND owner, BARCODEPARAMS& record, int& symbology) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PreviewProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = PlatformCurrentModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPreviewClass;
    // The templates of both dialogs name this class, so it must exist before they open and can go
    // only after they have closed.
    RegisterClassW(&wc);
    DGBCODEMAIN dialog(record, symbology);
    const bool accepted = dialog.RunModal(owner) == 1;
    // The dialog edits copies; the caller's record and symbology change on OK alone.
    if (accepted) {
        record = dialog.record;
        symbology = dialog.symbology;
    }
    UnregisterClassW(kPreviewClass, PlatformCurrentModule());
    return accepted;
}

} // namespace BarcodeDialog

bool EditBarcodeProperties(DOC* doc, CHBARCODE* item, HWND owner) {
    if (doc == nullptr || item == nullptr) return false;
    BARCODEPARAMS old;
    const int loaded = BARCODEPARAMS::Load(item, doc, old);
    // The loaded record is kept untouched so that ApplyAttributes can tell what the user changed.
    BARCODEPARAMS record = old;
    int symbology = loaded;
    if (!BarcodeDialog::Run(owner, record, symbology)) return false;
    Barcode::ApplyAttributes(item, doc, symbology, record, old);
    // Comes after the write-back, so that a picture made anew is based on the new attributes.
    item->FreePicture();
    return true;
}
