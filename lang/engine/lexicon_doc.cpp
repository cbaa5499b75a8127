/*
 * Shows a modal dialog that looks a word up in translation dictionaries and returns the
 * translation the user picks. A call through the exported function reaches the single shared
 * object, which opens the dictionaries on first need, runs the dialog and copies the chosen text
 * out. Within the dialog a search picks an entry, the entry is laid out, and painting, scrolling
 * and clicks work on that layout. The view window and the subclassed controls pass their events to
 * the dialog procedure as messages. Dictionaries, settings and history stay in the object between
 * calls.
 */
#include "lang/engine/lexicon_doc.h"

#include "lang/engine/engine_strings.h"
#include "lang/engine/lexicon_bitmaps.h"

#include "platform/win32/ctl_bars.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/module.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using lexmora::LexiconResult;

// Words and dictionary texts are narrow strings in this Windows code page; menu texts go through
// Utf8ToWide instead.
constexpr UINT kCentralEurope = 1250;
// Every control starts visible; the not-found mode's are hidden as the dialog starts.
constexpr DWORD kShown = WS_VISIBLE;

// clang-format off
const PLATFORM_DIALOG_ITEM kLexiconItems[] = {
    {u"STATIC", u"LM_TRANS_01", 200, SS_LEFT | kShown, 0, 7, 6, 40, 9},
    {u"STATIC", u"", kLexWord, SS_LEFT | kShown, 0, 50, 6, 95, 9},
    {u"STATIC", u"", kLexToolbarHost, SS_LEFT | kShown, 0, 192, 4, 28, 12},
    {u"BUTTON", u"", kLexFlagCzech, BS_OWNERDRAW | kShown, 0, 150, 4, 18, 12},
    {u"BUTTON", u"", kLexFlagForeign, BS_OWNERDRAW | kShown, 0, 170, 4, 18, 12},
    {u"BUTTON", u"", kLexDirection, BS_OWNERDRAW | kShown, 0, 224, 4, 29, 12},
    {u"STATIC", u"LM_TRANS_02", 201, SS_LEFT | kShown, 0, 7, 20, 120, 9},
    {u"COMBOBOX", u"", kLexHeadwords, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | kShown, 0, 7, 30, 120, 14},
    {u"STATIC", u"LM_TRANS_04", 204, SS_LEFT | kShown, 0, 133, 20, 120, 9},
    {u"COMBOBOX", u"", kLexHistory, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | kShown, 0, 133, 30, 120, 14},
    {u"STATIC", u"LM_TRANS_06", 202, SS_LEFT | kShown, 0, 7, 48, 180, 9},
    {u"lg_InfoClass", u"", kLexView, WS_BORDER | WS_VSCROLL | kShown, 0, 7, 58, 180, 120},
    {u"STATIC", u"LM_TRANS_03", 203, SS_LEFT | kShown, 0, 193, 48, 60, 9},
    {u"LISTBOX", u"", kLexSynonyms, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | kShown, 0, 193, 58, 60, 84},
    {u"STATIC", u"LM_TRANS_07", kLexOffersLabel, SS_LEFT | kShown, 0, 7, 20, 120, 9},
    {u"COMBOBOX", u"", kLexOffers, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP | kShown, 0, 7, 30, 120, 14},
    {u"BUTTON", u"LM_TRANS_05", kLexSearch, BS_PUSHBUTTON | WS_TABSTOP | kShown, 0, 133, 30, 50, 14},
    {u"STATIC", u"LM_TRANS_08", kLexNotFoundNote, SS_LEFT | kShown, 0, 7, 50, 246, 40},
    {u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | kShown, 0, 193, 146, 60, 14},
    {u"BUTTON", u"SLM_CANCEL", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | kShown, 0, 193, 164, 60, 14},
};
// clang-format on
PLATFORM_DIALOG_RESOURCE(kLexiconTemplate,
                         (PLATFORM_DIALOG_TEMPLATE{
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 260, 184,
                             u"LM_TRANS_00", 8, u"MS Sans Serif", kLexiconItems,
                             int(std::size(kLexiconItems))}));

// The toolbar's two images, 10 x 9 each side by side: arrows to the left and to the right.
constexpr uint32_t ArrowPixel(int x, int y) {
    // Rows widen towards the middle: reach runs from 0 to 4 and back to 0. In row 4 the left arrow
    // fills columns 3 to 7 and the right one 2 to 6; in row 0 each has a single column, 7 and 2.
    int column = x % 10, middle = 4, reach = y <= middle ? y : 8 - y;
    bool left = x < 10;
    bool ink = left ? (column >= 7 - reach && column <= 7) : (column >= 2 && column <= 2 + reach);
    return ink ? 0x000000u : 0xC0C0C0u;
}
struct ArrowStrip {
    uint32_t pixels[9 * 20];
    constexpr ArrowStrip() : pixels() {
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 20; ++x)
                pixels[y * 20 + x] = ArrowPixel(x, y);
    }
};
constexpr ArrowStrip kArrowStrip;
PLATFORM_BITMAP_RESOURCE(200, (PLATFORM_BITMAP_RESOURCE_DATA{20, 9, 32, kArrowStrip.pixels}));

std::u16string Wide(const std::string& text) {
    if (text.empty()) return {};
    // The first call only measures. The length is given, so no terminator is counted, and a failed
    // conversion gives an empty string.
    int n = MultiByteToWideChar(kCentralEurope, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(std::max(n, 0)), u'\0');
    MultiByteToWideChar(kCentralEurope, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::u16string& text) {
    if (text.empty()) return {};
    // Characters that the code page lacks are replaced, so text typed by the user may not come
    // back unchanged.
    int n = WideCharToMultiByte(kCentralEurope, 0, text.data(), int(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(kCentralEurope, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string ControlText(HWND control) {
    WCHAR text[512] = {};
    GetWindowTextW(control, text, 512);
    return Narrow(text);
}

std::string ItemText(HWND control, bool combo, LRESULT index) {
    WCHAR text[512] = {};
    SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(index),
                 reinterpret_cast<LPARAM>(text));
    return Narrow(text);
}

// A text of the string set with its "%s" replaced by the argument (the set's text is
// never used as a printf format).
std::string WithArgument(const char* text, const std::string& argument) {
    std::string out = text ? text : "";
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, argument);
    return out;
}

// The menu's pairs: command, text key, pair, direction.
struct MenuPair {
    int command;
    const char* key;
    int pair;
    int direction;
};
// Read in both directions: ShowPairMenu builds its items from it, and DlgProc finds the pair of a
// chosen command in it.
constexpr MenuPair kMenuPairs[] = {
    {kLexPairCzechToEnglish, "LM_MN_CZ_EN", lexmora::kPairEnglish, lexmora::kFromCzech},
    {kLexPairEnglishToCzech, "LM_MN_EN_CZ", lexmora::kPairEnglish, lexmora::kToCzech},
    {kLexPairCzechToGerman, "LM_MN_CZ_GR", lexmora::kPairGerman, lexmora::kFromCzech},
    {kLexPairGermanToCzech, "LM_MN_GR_CZ", lexmora::kPairGerman, lexmora::kToCzech},
};

// Window properties that tie a subclassed control to its former procedure and its dialog. The
// first one also marks a control as subclassed already.
constexpr const char16_t* kOldProcProperty = u"lg_OldProc";
constexpr const char16_t* kDialogProperty = u"lg_Dialog";
// F4 as a virtual key.
constexpr WPARAM kKeyF4 = VK_F1 + 3;

std::u16string Utf8ToWide(const char* text) {
    if (!text || !*text) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::u16string out(size_t(std::max(n, 1)), u'\0');
    // The length -1 makes the terminator part of the count, so the string is cut back to its text
    // afterwards; after a failure that leaves it empty.
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

// Guards the creation and the closing of the shared object, not its use.
std::mutex gDocLock;
CLexiconDoc* gDoc = nullptr;

void RegisterInfoClass() {
    WNDCLASSW wc{};
    // Runs at each translation call, so an existing class is left as it is. The class must be
    // there before the dialog is created, because the template has a control of it.
    if (GetClassInfoW(PlatformCurrentModule(), u"lg_InfoClass", &wc)) return;
    // Without this style the view would get no double clicks, which lg_InfoWndProc turns into OK.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = lg_InfoWndProc;
    wc.hInstance = PlatformCurrentModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"lg_InfoClass";
    RegisterClassW(&wc);
}

} // namespace

CLexiconDoc::CLexiconDoc() : DLGWINDOW(kLexiconTemplate, PlatformCurrentModule(), nullptr, 0) {
    settings = LexiconSettings::Load();
    search.direction = settings.direction;
}

CLexiconDoc::~CLexiconDoc() = default;

bool CLexiconDoc::OpenDictionaries(HWND owner) {
    const char* title = lexmora::engine_text("LT_PREKLAD");
    std::string folder = lexmora::dictionary_folder();
    if (folder.empty()) {
        MessageBoxA(owner, lexmora::engine_text("LT_CHYBI_ADRESAR"), title, MB_OK | MB_ICONWARNING);
        return false;
    }
    std::string failed;
    // Opens the pair in settings, so a caller who changes pairs has to store the new one there
    // first. After success the search takes the stored direction.
    if (!search.Open(folder, settings.pair, failed)) {
        MessageBoxA(owner, WithArgument(lexmora::engine_text("LT_CHYBI_SOUBOR"), failed).c_str(),
                    title, MB_OK | MB_ICONWARNING);
        return false;
    }
    search.direction = settings.direction;
    return true;
}

void CLexiconDoc::Shutdown() {
    // The direction button changes only the search's direction, so it is taken over before saving.
    settings.direction = search.direction;
    settings.Save();
    search.Close();
}

// Answers 0 when the dialog ended with result 1, 1 when the dictionaries did not open or the
// dialog ended otherwise, 2 when it could not be run. *result must point to at least 260 bytes; it
// is written only when a text was chosen.
int CLexiconDoc::Translate(HWND owner, const char* word, char** result, const char* okText) {
    RegisterInfoClass();
    if (!search.IsOpen() && !OpenDictionaries(owner)) return 1;
    word_ = word ? word : ""; // kept whole; the search takes what it needs
    okText_ = okText ? okText : "";
    // The object is shared by successive calls, so an earlier choice must not be handed out again.
    chosen_.clear();
    m_owner = owner;
    if (!DoDialog()) return 2;
    if (GetResult() != 1) return 1;
    if (result && *result && !chosen_.empty()) {
        size_t n = std::min<size_t>(chosen_.size(), 259);
        std::memcpy(*result, chosen_.data(), n);
        (*result)[n] = 0;
    }
    return 0;
}

int CLexiconDoc::OnInitDialog(HWND focus) {
    // The tooltips, at most 40 characters each.
    tooltips_[0] = std::string(lexmora::engine_text("LM_TB_PREVIOUS")).substr(0, 40);
    tooltips_[1] = std::string(lexmora::engine_text("LM_TB_NEXT")).substr(0, 40);
    MakeToolbar();
    DLGWINDOW::OnInitDialog(focus);
    SubclassControls();
    // Leftovers of an earlier dialog are reset here, before SearchText fills them for the new
    // word.
    scroll_ = kViewTop;
    selectedGroup_ = -1;
    hasEntry_ = false;
    layout_ = ViewLayout(); // nothing of an earlier run stays clickable
    SearchText(word_);
    SetDlgItemTextW(m_hWnd, kLexWord, Wide(word_).c_str());
    if (!okText_.empty()) SetDlgItemTextW(m_hWnd, IDOK, Wide(okText_).c_str());
    EnableWindow(GetDlgItem(m_hWnd, IDOK), FALSE);
    // With no entry to show, the user has to correct the word, so the focus goes to that field,
    // and the answer 0 keeps the default focus from replacing it.
    if (!hasEntry_) SetFocus(GetDlgItem(m_hWnd, kLexOffers));
    return hasEntry_ ? 1 : 0;
}

int CLexiconDoc::OnCancel() {
    EndDlg(2);
    return 1;
}

int CLexiconDoc::OnOKSpecial() {
    // A double click in the view posts IDOK even while the OK button is disabled, so an empty
    // choice has to be caught here.
    std::string text = layout_.GroupText(selectedGroup_);
    if (text.empty()) return 0; // nothing chosen: OK does nothing
    chosen_ = text;
    return 1;
}

void CLexiconDoc::MakeToolbar() {
    HWND host = GetDlgItem(m_hWnd, kLexToolbarHost);
    if (!host) return;
    TBBUTTON buttons[2] = {};
    buttons[0].iBitmap = 0;
    buttons[0].idCommand = kLexPrevious;
    buttons[0].fsState = TBSTATE_ENABLED;
    buttons[1].iBitmap = 1;
    buttons[1].idCommand = kLexNext;
    buttons[1].fsState = TBSTATE_ENABLED;
    // The toolbar is a child of the static host, not of the dialog, so its commands and tooltip
    // requests arrive at the host; the subclass procedure set below passes them on. 200 is the
    // strip of arrows above.
    toolbar_ = CreateToolbarEx(host,
                               WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT |
                                   CCS_NORESIZE | CCS_NODIVIDER | CCS_NOPARENTALIGN,
                               kLexToolbar, 2, PlatformCurrentModule(), 200, buttons, 2, 10, 9, 10,
                               9, sizeof(TBBUTTON));
    // The host fits the buttons: each 10 plus an average character wide, 18 high.
    HDC dc = GetDC(host);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(host, dc);
    int width = 2 * (10 + int(metrics.tmAveCharWidth));
    RECT r{};
    GetWindowRect(host, &r);
    // SetWindowPos wants a child's place in the client coordinates of its parent, while
    // GetWindowRect gives screen ones.
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&r), 2);
    SetWindowPos(host, nullptr, r.left, r.top, width, 18, SWP_NOZORDER);
    if (toolbar_) SetWindowPos(toolbar_, nullptr, 0, 0, width, 18, SWP_NOZORDER);
    if (!GetPropW(host, kOldProcProperty)) {
        // The dialog handle goes in before the procedure is exchanged, since the new one can be
        // called at once.
        SetPropW(host, kDialogProperty, m_hWnd);
        LONG_PTR old = SetWindowLongPtrW(host, GWLP_WNDPROC,
                                         reinterpret_cast<LONG_PTR>(&Ctrl_Toolbar_WndProc));
        SetPropW(host, kOldProcProperty, reinterpret_cast<HANDLE>(old));
    }
}

void CLexiconDoc::EnableStep(int id, bool enable) {
    if (toolbar_) SendMessageW(toolbar_, TB_ENABLEBUTTON, WPARAM(id), MAKELPARAM(enable, 0));
}

BOOL CLexiconDoc::AnswerTooltip(LPARAM lParam) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header ||
        (header->idFrom != UINT_PTR(kLexPrevious) && header->idFrom != UINT_PTR(kLexNext)))
        return FALSE;
    const std::string& text = tooltips_[header->idFrom == UINT_PTR(kLexNext) ? 1 : 0];
    if (header->code == TTN_NEEDTEXTA) {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        size_t n = std::min(text.size(), sizeof info->szText - 1);
        std::memcpy(info->szText, text.data(), n);
        info->szText[n] = 0;
        // The text is put in the structure's own buffer, cut to its size, so nothing here has to
        // outlive the call.
        info->lpszText = info->szText;
        return TRUE;
    }
    if (header->code == TTN_NEEDTEXTW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        std::u16string wide = Utf8ToWide(text.c_str());
        size_t n = std::min(wide.size(), std::size(info->szText) - 1);
        std::copy_n(wide.data(), n, info->szText);
        info->szText[n] = 0;
        info->lpszText = info->szText;
        return TRUE;
    }
    return FALSE;
}

void CLexiconDoc::SubclassControls() {
    std::vector<HWND> controls;
    for (int id :
         {int(kLexHeadwords), int(kLexHistory), int(kLexOffers), int(kLexSynonyms),
          int(kLexFlagCzech), int(kLexFlagForeign), int(kLexDirection), int(IDOK), int(IDCANCEL)})
        controls.push_back(GetDlgItem(m_hWnd, id));
    // The edit field of the suggestions box.
    controls.push_back(GetDlgItem(GetDlgItem(m_hWnd, kLexOffers), 1001));
    for (HWND control : controls) {
        // A second subclassing would store lg_SubWndProc as its own predecessor and make it call
        // itself without end. The edit field added above needs its own hook because it, not the
        // combo box, gets the keys.
        if (!control || GetPropW(control, kOldProcProperty)) continue;
        SetPropW(control, kDialogProperty, m_hWnd);
        LONG_PTR old =
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&lg_SubWndProc));
        SetPropW(control, kOldProcProperty, reinterpret_cast<HANDLE>(old));
    }
}

void CLexiconDoc::DrawButtonPicture(const DRAWITEMSTRUCT* item) {
    int picture = lexmora::kBitmapArrowRight;
    if (item->CtlID == UINT(kLexDirection)) {
        // The arrow reads from the first flag to the second in the chosen direction.
        picture = search.direction == settings.direction ? lexmora::kBitmapArrowRight
                                                         : lexmora::kBitmapArrowLeft;
    } else {
        // The stored direction fixes the order of the flags, while the direction button changes
        // only the search's; so the flags stay and the arrow turns. Going to Czech, the first
        // button shows the foreign flag and the second the Czech one.
        bool foreignFirst = settings.direction == lexmora::kToCzech;
        bool czech = (item->CtlID == UINT(kLexFlagCzech)) != foreignFirst;
        picture = czech                                   ? lexmora::kBitmapCzechFlag
                  : settings.pair == lexmora::kPairGerman ? lexmora::kBitmapGermanFlag
                                                          : lexmora::kBitmapEnglishFlag;
    }
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    RECT r = item->rcItem;
    FillRect(item->hDC, &r, face);
    DeleteObject(face);
    HBITMAP bitmap = LoadBitmapW(PlatformCurrentModule(), MAKEINTRESOURCEW(picture));
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 ||
        info.bmHeight <= 0) {
        if (bitmap) DeleteObject(bitmap);
        return;
    }
    // Centred, shrunk to the button less 3 pixels keeping its proportions.
    int roomWidth = std::max(int(r.right - r.left) - 3, 1);
    int roomHeight = std::max(int(r.bottom - r.top) - 3, 1);
    int width = info.bmWidth, height = info.bmHeight;
    if (width > roomWidth || height > roomHeight) {
        // Compares the proportions without dividing. A picture of 24 x 11 in a room of 20 x 10
        // gives 240 > 220, so the width is the limit: 20 x 9. The other side is worked out first,
        // as it needs the old value.
        if (width * roomHeight > height * roomWidth) {
            height = std::max(height * roomWidth / width, 1);
            width = roomWidth;
        } else {
            width = std::max(width * roomHeight / height, 1);
            height = roomHeight;
        }
    }
    int x = r.left + (r.right - r.left - width) / 2;
    int y = r.top + (r.bottom - r.top - height) / 2;
    if (item->itemState & ODS_SELECTED) ++x, ++y;
    HDC memory = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(memory, bitmap);
    StretchBlt(item->hDC, x, y, width, height, memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // A bitmap still selected in a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

void CLexiconDoc::ShowPairMenu(int button) {
    HMENU menu = CreatePopupMenu();
    int items = 0;
    for (const MenuPair& p : kMenuPairs) {
        if (!settings.PairAvailable(p.pair, p.direction)) continue;
        bool current = p.pair == settings.pair && p.direction == search.direction;
        AppendMenuW(menu, MF_STRING | (current ? MF_CHECKED : 0), UINT_PTR(p.command),
                    Utf8ToWide(lexmora::engine_text(p.key)).c_str());
        ++items;
    }
    if (items) {
        RECT r{};
        GetWindowRect(GetDlgItem(m_hWnd, button), &r);
        // TPM_RETURNCMD hands the command back instead of posting it; 0 means that the menu was
        // closed without a choice.
        UINT chosen =
            UINT(TrackPopupMenu(menu, TPM_RETURNCMD, r.left, r.bottom, 0, m_hWnd, nullptr));
        if (chosen) DlgProc(WM_COMMAND, chosen, 0);
    }
    DestroyMenu(menu);
}

void CLexiconDoc::SwitchPair(int pair, int direction) {
    // Compared before anything is overwritten. The search is repeated only for a real change, with
    // the word the dialog was opened for.
    bool changed = pair != settings.pair || direction != search.direction;
    if (pair != settings.pair) {
        int old = settings.pair;
        settings.pair = pair;
        if (!OpenDictionaries(m_hWnd)) {
            // The old pair comes back when the new one cannot be opened.
            settings.pair = old;
            OpenDictionaries(m_hWnd);
            return;
        }
    }
    search.direction = direction;
    // With both directions equal the arrow points right again.
    settings.direction = direction;
    InvalidateRect(GetDlgItem(m_hWnd, kLexFlagCzech), nullptr, TRUE);
    InvalidateRect(GetDlgItem(m_hWnd, kLexFlagForeign), nullptr, TRUE);
    InvalidateRect(GetDlgItem(m_hWnd, kLexDirection), nullptr, TRUE);
    if (changed) SearchText(word_);
}

void CLexiconDoc::SetNotFoundMode(bool on) {
    // The two lists share the same area of the dialog. The word, the flags, the direction button
    // and Cancel are in neither and stay visible.
    notFound_ = on;
    for (int id : {int(kLexOffersLabel), int(kLexNotFoundNote), int(kLexOffers), int(kLexSearch)})
        ShowWindow(GetDlgItem(m_hWnd, id), on ? SW_SHOW : SW_HIDE);
    for (int id : {200, 201, 202, 203, 204, int(kLexView), int(IDOK), int(kLexHeadwords),
                   int(kLexHistory), int(kLexSynonyms), int(kLexToolbarHost)})
        ShowWindow(GetDlgItem(m_hWnd, id), on ? SW_HIDE : SW_SHOW);
}

void CLexiconDoc::SearchText(const std::string& asked) {
    std::string text = lexmora::CleanSearchText(asked);
    LexiconResult result = search.Search(text);
    // The search may have turned to the other direction.
    InvalidateRect(GetDlgItem(m_hWnd, kLexDirection), nullptr, TRUE);
    HWND headwords = GetDlgItem(m_hWnd, kLexHeadwords);
    if (!result.hits.empty()) {
        ShowEntry(result.hits.front().entry, result.hits.front().direction);
        SendMessageW(headwords, CB_RESETCONTENT, 0, 0);
        for (const auto& [headword, data] : search.HeadwordList(result)) {
            LRESULT at = SendMessageW(headwords, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(Wide(headword).c_str()));
            // The item number comes from the box. The data holds the entry number, with a flag bit
            // for an entry of the other direction, which DlgProc takes apart again.
            if (at >= 0) SendMessageW(headwords, CB_SETITEMDATA, WPARAM(at), data);
        }
        SendMessageW(headwords, CB_SETCURSEL, 0, 0);
        EnableWindow(headwords, SendMessageW(headwords, CB_GETCOUNT, 0, 0) > 1);
        // Newest first; a text already listed keeps its place.
        if (std::find(history.begin(), history.end(), text) == history.end()) {
            history.insert(history.begin(), text);
            SendMessageW(GetDlgItem(m_hWnd, kLexHistory), CB_INSERTSTRING, 0,
                         reinterpret_cast<LPARAM>(Wide(text).c_str()));
        }
        SetNotFoundMode(false);
        return;
    }
    // With something in the history a failed search only empties the view and the synonyms; the
    // page with suggestions comes up only while the history is empty.
    if (!history.empty()) {
        SendDlgItemMessageW(m_hWnd, kLexSynonyms, LB_RESETCONTENT, 0, 0);
        hasEntry_ = false;
        Relayout();
        SetNotFoundMode(false);
        return;
    }
    hasEntry_ = false;
    Relayout();
    SetNotFoundMode(true);
    HWND offers = GetDlgItem(m_hWnd, kLexOffers);
    SendMessageW(offers, CB_RESETCONTENT, 0, 0);
    for (const std::string& offer : search.NotFoundSuggestions(text))
        SendMessageW(offers, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(offer).c_str()));
    // Set after the reset, which clears the edit field too.
    SetWindowTextW(offers, Wide(text).c_str());
}

void CLexiconDoc::ShowEntry(uint32_t entry, int direction) {
    TranslationDictionary& dictionary = search.Translations(direction);
    hasEntry_ = dictionary.loadEntry(entry, entry_);
    shownEntry_ = entry;
    shownDirection_ = direction;
    // Group numbers belong to the old entry's layout, so the choice and the OK button are reset
    // with it.
    selectedGroup_ = -1;
    scroll_ = kViewTop;
    EnableWindow(GetDlgItem(m_hWnd, IDOK), FALSE);
    EnableStep(kLexPrevious, hasEntry_ && dictionary.hasPrevious(entry_.header.text));
    EnableStep(kLexNext, hasEntry_ && dictionary.hasNext(entry_.header.text));
    FillSynonyms();
    Relayout();
}

void CLexiconDoc::FillSynonyms() {
    HWND list = GetDlgItem(m_hWnd, kLexSynonyms);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    if (!hasEntry_) return;
    for (const std::string& word : search.Synonyms(shownDirection_, shownEntry_))
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(word).c_str()));
}

void CLexiconDoc::Relayout() {
    HWND view = GetDlgItem(m_hWnd, kLexView);
    RECT client{};
    GetClientRect(view, &client);
    HDC dc = GetDC(view);
    lexmora::GdiViewMeasure measure(dc);
    // The scroll offset goes into the layout's coordinates, so scrolling means a new layout and
    // Click can test client coordinates directly. The measure works on dc, which is released only
    // afterwards.
    layout_ = hasEntry_ ? ViewLayout::Build(entry_, client.right, scroll_, measure) : ViewLayout();
    ReleaseDC(view, dc);
    InvalidateRect(view, nullptr, TRUE);
}

void CLexiconDoc::Paint() {
    HWND view = GetDlgItem(m_hWnd, kLexView);
    PAINTSTRUCT ps;
    // Called while the view handles WM_PAINT. BeginPaint on the view validates it, so the default
    // handling that follows finds nothing left to paint.
    HDC dc = BeginPaint(view, &ps);
    RECT client{};
    GetClientRect(view, &client);
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &client, white);
    DeleteObject(white);
    lexmora::DrawViewLayout(dc, layout_, selectedGroup_);
    EndPaint(view, &ps);
    // The range covers what was drawn below the top offset.
    SetScrollRange(view, SB_VERT, 0, std::max(0, layout_.height - kViewTop), FALSE);
    // The offset falls as the text moves up, the scroll bar counts up: kViewTop is position 0,
    // kViewTop - 30 is position 30.
    SetScrollPos(view, SB_VERT, kViewTop - scroll_, TRUE);
}

void CLexiconDoc::Scroll(WPARAM wParam) {
    int offset = scroll_;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        offset += kViewLine;
        break;
    case SB_LINEDOWN:
        offset -= kViewLine;
        break;
    case SB_PAGEUP:
        offset += kViewPage;
        break;
    case SB_PAGEDOWN:
        offset -= kViewPage;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        offset = kViewTop - int(HIWORD(wParam));
        break;
    case SB_TOP:
        offset = kViewTop;
        break;
    default:
        return;
    }
    // Never above the top, never past what was drawn.
    offset = std::max(offset, kViewTop - std::max(0, layout_.height - kViewTop));
    scroll_ = std::min(offset, kViewTop);
    Relayout();
}

void CLexiconDoc::Click(LPARAM lParam) {
    // A negative answer means no group: it clears the choice and disables OK.
    selectedGroup_ = layout_.GroupAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    EnableWindow(GetDlgItem(m_hWnd, IDOK), selectedGroup_ >= 0);
    InvalidateRect(GetDlgItem(m_hWnd, kLexView), nullptr, TRUE);
}

INT_PTR CLexiconDoc::DlgProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kViewPaint:
        Paint();
        return TRUE;
    case kViewScroll:
        Scroll(wParam);
        return TRUE;
    case kViewClick:
        Click(lParam);
        return TRUE;
    case WM_NOTIFY:
        return AnswerTooltip(lParam);
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID != UINT(kLexFlagCzech) && item->CtlID != UINT(kLexFlagForeign) &&
            item->CtlID != UINT(kLexDirection))
            return FALSE;
        DrawButtonPicture(item);
        return TRUE;
    }
    case WM_COMMAND:
        break;
    default:
        return FALSE;
    }
    int id = LOWORD(wParam);
    WORD code = HIWORD(wParam);
    // Looked up by number, because commands from the keys and the menu come without a control
    // handle.
    HWND control = GetDlgItem(m_hWnd, id);
    switch (id) {
    case kLexHeadwords:
        if (code == CBN_SELCHANGE) {
            LRESULT at = SendMessageW(control, CB_GETCURSEL, 0, 0);
            if (at < 0) return TRUE;
            // Undoes the packing of SearchText: the flag bit means the direction opposite to the
            // search's, 0 for 1 and 1 for 0.
            uint32_t data = uint32_t(SendMessageW(control, CB_GETITEMDATA, WPARAM(at), 0));
            int direction =
                data & lexmora::kOtherDirectionEntry ? 1 - search.direction : search.direction;
            ShowEntry(data & ~lexmora::kOtherDirectionEntry, direction);
        }
        return TRUE;
    case kLexSynonyms: {
        LRESULT at = SendMessageW(control, LB_GETCURSEL, 0, 0);
        if (at < 0) return TRUE;
        // Read before the calls below, which empty this list. A single click shows the word's
        // first entry in the shown direction; a double click starts a full search, which can also
        // add to the history.
        std::string word = ItemText(control, false, at);
        if (code == LBN_DBLCLK) {
            SearchText(word);
        } else if (code == LBN_SELCHANGE) {
            std::vector<uint32_t> found = search.Translations(shownDirection_).findEntries(word);
            if (!found.empty()) ShowEntry(found.front(), shownDirection_);
        }
        return TRUE;
    }
    case kLexHistory:
        if (code == CBN_SELCHANGE) {
            LRESULT at = SendMessageW(control, CB_GETCURSEL, 0, 0);
            if (at >= 0) SearchText(ItemText(control, true, at));
        }
        return TRUE;
    case kLexSearch:
    case kLexOffers: {
        // The Search button gets past this with any code; the box itself acts only on a double
        // click.
        if (id == kLexOffers && code != CBN_DBLCLK) return TRUE;
        std::string text = ControlText(GetDlgItem(m_hWnd, kLexOffers));
        if (!text.empty()) SearchText(text);
        return TRUE;
    }
    case kLexPrevious:
    case kLexNext:
        if (hasEntry_) {
            // Unsigned: one below entry 0 wraps to the largest number and fails the upper test.
            // From entry 1 a step back gives 0, which is refused as well.
            uint32_t next = id == kLexNext ? shownEntry_ + 1 : shownEntry_ - 1;
            if (next > 0 && next < search.Translations(shownDirection_).entryCount())
                ShowEntry(next, shownDirection_);
        }
        return TRUE;
    case kLexDirection:
        // Only the search turns; settings keep the flag order until SwitchPair or Shutdown.
        search.direction = 1 - search.direction;
        SearchText(word_);
        return TRUE;
    case kLexFlagCzech:
    case kLexFlagForeign:
        ShowPairMenu(id);
        return TRUE;
    case kLexPairCzechToEnglish:
    case kLexPairEnglishToCzech:
    case kLexPairCzechToGerman:
    case kLexPairGermanToCzech:
        for (const MenuPair& p : kMenuPairs)
            if (p.command == id) SwitchPair(p.pair, p.direction);
        return TRUE;
    case kLexDropHeadwords: {
        // Only a choice is worth opening.
        HWND list = GetDlgItem(m_hWnd, kLexHeadwords);
        if (SendMessageW(list, CB_GETCOUNT, 0, 0) > 1) SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
        return TRUE;
    }
    case kLexNextHistory: {
        HWND list = GetDlgItem(m_hWnd, kLexHistory);
        LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
        if (count <= 0) return TRUE;
        // Nothing selected is -1, so the walk begins at 0; of 3 items, 2 is followed by 0.
        LRESULT next = (SendMessageW(list, CB_GETCURSEL, 0, 0) + 1) % count;
        SendMessageW(list, CB_SETCURSEL, WPARAM(next), 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the search has to be started here.
        SearchText(ItemText(list, true, next));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

CLexiconDoc& TheLexiconDoc() {
    std::lock_guard<std::mutex> hold(gDocLock);
    // Made on first use and not deleted by ShutdownLexiconDoc, so the returned reference stays
    // valid after the lock is gone.
    if (!gDoc) gDoc = new CLexiconDoc();
    return *gDoc;
}

void ShutdownLexiconDoc() {
    std::lock_guard<std::mutex> hold(gDocLock);
    if (gDoc) gDoc->Shutdown();
}

extern "C" {

int WINAPI fn_lg_translate(HWND owner, const char* word, char** result, const char* okText,
                           DWORD flags) {
    // Bit 1 of the low word must be set; otherwise no dialog appears and the answer is 2, as when
    // the dialog cannot be run.
    if (!(LOWORD(flags) & 0x2)) return 2;
    return TheLexiconDoc().Translate(owner, word, result, okText);
}

LRESULT CALLBACK lg_SubWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOldProcProperty));
    // The top bit of GetKeyState means held down; with Ctrl or Shift the key goes to the control
    // as usual.
    if (msg == WM_KEYDOWN && !(GetKeyState(VK_CONTROL) & 0x8000) &&
        !(GetKeyState(VK_SHIFT) & 0x8000)) {
        int command = wParam == VK_BACK    ? kLexNextHistory
                      : wParam == VK_PRIOR ? kLexPrevious
                      : wParam == VK_NEXT  ? kLexNext
                      : wParam == kKeyF4   ? kLexDropHeadwords
                                           : 0;
        if (command) {
            // Posted, so that the control is done with the key before the command changes the
            // controls. Returning 0 keeps the key from the former procedure.
            PostMessageW(static_cast<HWND>(GetPropW(hwnd, kDialogProperty)), WM_COMMAND,
                         WPARAM(command), 0);
            return 0;
        }
    }
    // Without a stored procedure, as in the moment between exchanging and storing it, the default
    // one serves.
    return old ? CallWindowProcW(old, hwnd, msg, wParam, lParam)
               : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK Ctrl_Toolbar_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOldProcProperty));
    HWND dialog = static_cast<HWND>(GetPropW(hwnd, kDialogProperty));
    if (msg == WM_NOTIFY && lParam) {
        UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
        // Sent, not posted: the answer is written into the structure behind lParam, which the
        // toolbar reads on return. The command below needs no answer and can be posted.
        if (code == TTN_NEEDTEXTA || code == TTN_NEEDTEXTW)
            SendMessageW(dialog, WM_NOTIFY, wParam, lParam);
    } else if (msg == WM_COMMAND) {
        PostMessageW(dialog, WM_COMMAND, wParam, lParam);
    }
    return old ? CallWindowProcW(old, hwnd, msg, wParam, lParam)
               : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK lg_InfoWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND dialog = GetParent(hwnd);
    switch (msg) {
    case WM_PAINT:
        // Sent, so that Paint is finished before DefWindowProcW sees the message; that would
        // validate the window without drawing the entry.
        SendMessageW(dialog, kViewPaint, wParam, lParam);
        break;
    case WM_VSCROLL:
        SendMessageW(dialog, kViewScroll, wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
        SendMessageW(dialog, kViewClick, wParam, lParam);
        break;
    case WM_LBUTTONDBLCLK:
        // The first press of the double click has already come as WM_LBUTTONDOWN and chosen the
        // group.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // extern "C"
