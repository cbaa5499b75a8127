// The dialog object: construction, modal and modeless runs, the shared dialog procedure
// with its exception guard, centring, help and the fitting of image buttons.
#include "lang/engine/dlgwindow.h"

#include "lang/engine/dialog_texts.h"

#include "platform/win32/user_help.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// WM_COMMAND notification codes that are not commands of the dialog (edit and combo box
// notifications a dialog sees while its controls change).
constexpr WORD kEditChangeCode = 0x300;
constexpr WORD kEditUpdateCode = 0x400;
// The dialog's help button.
constexpr WORD kHelpButtonId = 9;

// A size of 0 is raised to 1 because calloc may answer null for it, which would be mistaken for
// exhausted memory.
void* ZeroFilled(size_t size) {
    void* block = std::calloc(1, size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

} // namespace

WORD DLGWINDOW::wLogX = 0;
WORD DLGWINDOW::wLogY = 0;
int DLGWINDOW::iLogSelectThickness = 0;
int DLGWINDOW::iLogStateThickness = 0;
// The leading 0 is the end mark of an image map, so lookups in this default map find nothing.
int DLGWINDOW::imagemap[] = {0};
PENTYPE DLGWINDOW::linesMap[] = {PENTYPE(0)};
PENTYPE DLGWINDOW::AllLinesMap[] = {PENTYPE(0),  PENTYPE(1),  PENTYPE(2), PENTYPE(3), PENTYPE(4),
                                    PENTYPE(5),  PENTYPE(6),  PENTYPE(7), PENTYPE(8), PENTYPE(9),
                                    PENTYPE(10), PENTYPE(11), PENTYPE_END};

extern "C" {
void WINAPI DlgReg(int) {}
void WINAPI RegActive(HWND, int) {}
}

// A missing or hidden parent is replaced by the foreground window as owner. The right mouse button
// is sampled at this moment, so the value tells whether it was down when the object was built, not
// when the dialog opens.
DLGWINDOW::DLGWINDOW(WORD templateId, HINSTANCE instance, HWND parent, DWORD helpId)
    : m_templateId(templateId), m_instance(instance), m_helpId(helpId) {
    m_owner = parent && IsWindowVisible(parent) ? parent : GetForegroundWindow();
    m_lineColor = GetSysColor(COLOR_WINDOWTEXT);
    m_shadeColor = GetSysColor(COLOR_WINDOWTEXT);
    m_backColor = GetSysColor(COLOR_WINDOW);
    m_windowTextColor = GetSysColor(COLOR_WINDOWTEXT);
    m_autoLineColor = 1;
    m_rightButton = (GetAsyncKeyState(VK_RBUTTON) & 0x8000) ? 2 : 0;
}

// A copy takes over the window handle too, but the window's user data still points to the
// original. That is why the destructor compares the stored pointer with its own address before
// clearing it.
DLGWINDOW::DLGWINDOW(const DLGWINDOW& other) = default;
DLGWINDOW& DLGWINDOW::operator=(const DLGWINDOW& other) = default;

DLGWINDOW::~DLGWINDOW() {
    // A window that outlives its object must not reach it any more.
    if (m_hWnd && IsWindow(m_hWnd) &&
        GetWindowLongPtrW(m_hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
}

void* DLGWINDOW::operator new(size_t size) {
    return ZeroFilled(size);
}

// The block comes from calloc in operator new, so it has to go back through free.
void DLGWINDOW::operator delete(void* block) {
    std::free(block);
}

void DLGWINDOW::DrawButton(HWND, UINT, const RECT*, HDC, DWORD) {}
void DLGWINDOW::DrawStatic(HWND, UINT, const RECT*, HDC) {}
void DLGWINDOW::drawLine(const RECT*, HDC, PENTYPE, COLORREF) {}
void DLGWINDOW::DrawEntireItem(LPDRAWITEMSTRUCT, int) {}
DWORD DLGWINDOW::GetBtnFlags(UINT) {
    return 0;
}
// Ends with result 0, which DoDialog and DoDialogRes report as 0.
int DLGWINDOW::OnCancel() {
    EndDlg(0);
    return 1;
}
// A nonzero answer lets OnOK end the dialog; 0 keeps it open.
int DLGWINDOW::OnOKSpecial() {
    return 1;
}
void DLGWINDOW::SetDialogData() {}
void DLGWINDOW::GetDialogData() {}

// Returning 1 leaves it to the system to set the initial keyboard focus. On a screen 1920 wide, a
// dialog of 400 lands at x = 760.
int DLGWINDOW::OnInitDialog(HWND) {
    // Centred on the screen, size kept.
    RECT r{};
    if (m_hWnd && GetWindowRect(m_hWnd, &r)) {
        int width = r.right - r.left, height = r.bottom - r.top;
        int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        MoveWindow(m_hWnd, x, y, width, height, IsWindowVisible(m_hWnd));
    }
    // Reset after MoveWindow, whose WM_MOVE goes through Route and sets the flag. Cleared earlier,
    // it would report the centring as a move.
    m_moved = 0;
    return 1;
}

int DLGWINDOW::validateData() {
    return 1;
}
// 0 tells the system that the message was not handled, so its default processing goes on.
INT_PTR DLGWINDOW::DlgProc(UINT, WPARAM, LPARAM) {
    return 0;
}
void* DLGWINDOW::GetlpClass(int) {
    return nullptr;
}
UINT DLGWINDOW::GetTabID() {
    return 0;
}
const DWORD* DLGWINDOW::GetHelpMap() {
    return nullptr;
}
const int* DLGWINDOW::GetImageMap() {
    return imagemap;
}
const PENTYPE* DLGWINDOW::GetPenMap() {
    return linesMap;
}
int DLGWINDOW::GetPenMapSize() {
    return 1;
}

// Blocks until the dialog ends. The answer is 1 only for a positive result: EndDlg(5) gives 1 here
// and leaves 5 in m_result, while cancelling, a negative result or a failure to open gives 0.
int DLGWINDOW::DoDialog() {
    m_endRequested = 0;
    m_result = -1;
    if (m_hWnd) return 0;
    DlgReg(1);
    INT_PTR run = DialogBoxParamW(m_instance, MAKEINTRESOURCEW(m_templateId), m_owner,
                                  SharedDlgProc, reinterpret_cast<LPARAM>(this));
    DlgReg(0);
    m_hWnd = nullptr;
    return run > 0 ? 1 : 0;
}

// Answers the value given to EndDlg when it is positive, otherwise 0, so a caller cannot tell a
// cancelled dialog from one that failed to open.
int DLGWINDOW::DoDialogRes() {
    return DoDialog() ? m_result : 0;
}

// With a window already open nothing is created and the earlier m_modeless is answered. The flag
// also tells the exception guard in SharedDlgProc how to take the window down.
int DLGWINDOW::Create() {
    if (!m_hWnd) {
        HWND made = CreateDialogParamW(m_instance, MAKEINTRESOURCEW(m_templateId), m_owner,
                                       SharedDlgProc, reinterpret_cast<LPARAM>(this));
        m_modeless = made ? 1 : 0;
    }
    return m_modeless;
}

HWND DLGWINDOW::DoDialogModeless() {
    HWND made = CreateDialogParamW(m_instance, MAKEINTRESOURCEW(m_templateId), m_owner,
                                   SharedDlgProc, reinterpret_cast<LPARAM>(this));
    m_modeless = made ? 1 : 0;
    return made;
}

// The handle is cleared only after DestroyWindow returns, so handlers that run for WM_DESTROY can
// still use it. A second call does nothing.
void DLGWINDOW::Destroy() {
    if (!m_hWnd) return;
    DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

void DLGWINDOW::Show(int show) {
    if (m_hWnd) ShowWindow(m_hWnd, show ? SW_SHOW : SW_HIDE);
}

void DLGWINDOW::Move(int x, int y, int width, int height) {
    if (m_hWnd) MoveWindow(m_hWnd, x, y, width, height, FALSE);
}

// Only records the request. Route, or SharedDlgProc during initialisation, closes the window once
// the handler has returned. Route clears the flag at the start of each message, so a request
// counts only for the message being handled.
void DLGWINDOW::EndDlg(int result) {
    m_endRequested = 1;
    m_result = result;
}

int DLGWINDOW::GetResult() const {
    return m_result;
}
WORD DLGWINDOW::GetTemplate() const {
    return m_templateId;
}
HWND DLGWINDOW::getWindow() const {
    return m_hWnd;
}
void DLGWINDOW::setWindow(HWND window) {
    m_hWnd = window;
}
void DLGWINDOW::SetColorWindowText(COLORREF colour) {
    m_windowTextColor = colour;
}
void DLGWINDOW::SetShadeColor(COLORREF colour) {
    m_shadeColor = colour;
}
int DLGWINDOW::GetWLogX() {
    return wLogX;
}
int DLGWINDOW::GetWLogY() {
    return wLogY;
}
int DLGWINDOW::GetILogSelectThickness() {
    return iLogSelectThickness;
}
int DLGWINDOW::GetILogStateThickness() {
    return iLogStateThickness;
}

// Reads back the help id that SharedDlgProc attached to the window during WM_INITDIALOG.
DWORD DLGWINDOW::DlgHelpId() {
    return GetWindowContextHelpId(m_hWnd);
}

// Choosing a colour explicitly ends the automatic line colour set by the constructor.
void DLGWINDOW::SetLineColor(COLORREF colour) {
    m_lineColor = colour;
    m_autoLineColor = 0;
}

LRESULT DLGWINDOW::GetBtnState(UINT id) {
    return SendDlgItemMessageW(m_hWnd, int(id), BM_GETSTATE, 0, 0);
}

// The map is a run of pairs, control id then bitmap id, closed by a control id of 0. In {101, 201,
// 102, 202, 0} the id 102 gives 202 and an id not listed gives 0. A control whose own id is 0
// cannot be listed.
int DLGWINDOW::GetBmpIdForId(const int* map, UINT id) {
    for (; map && map[0]; map += 2)
        if (UINT(map[0]) == id) return map[1];
    return 0;
}

int DLGWINDOW::GetImageMapSize() {
    int pairs = 0;
    for (const int* map = GetImageMap(); map && map[0]; map += 2)
        ++pairs;
    return pairs;
}

// Enlarges controls whose bitmap would not leave 5 pixels free on each side, and never shrinks
// one. A control 40 wide with a bitmap 36 wide grows to 46 and moves 3 to the left, so it stays
// centred on its old place.
void DLGWINDOW::AutoSize(HWND dialog) {
    for (const int* map = GetImageMap(); map && map[0]; map += 2) {
        if (!map[1]) continue;
        HWND control = GetDlgItem(dialog, map[0]);
        if (!control || !(GetWindowLongW(control, GWL_STYLE) & 0xB)) continue;
        HBITMAP bitmap = LoadBitmapW(m_instance, MAKEINTRESOURCEW(map[1]));
        if (!bitmap) continue;
        BITMAP bm{};
        GetObjectW(bitmap, sizeof bm, &bm);
        // Only the measurements are needed, and they are already in bm. Without this each pass
        // would leave a bitmap handle behind.
        DeleteObject(bitmap);
        RECT r{};
        GetWindowRect(control, &r);
        // GetWindowRect answers screen coordinates, while SetWindowPos places a child relative to
        // its parent's client area.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&r), 2);
        int x = r.left, y = r.top, width = r.right - r.left, height = r.bottom - r.top;
        bool changed = false;
        if (bm.bmWidth > width - 10) {
            int grown = bm.bmWidth + 10;
            x -= (grown - width) / 2;
            width = grown;
            changed = true;
        }
        if (bm.bmHeight >= height - 10) {
            int grown = bm.bmHeight + 10;
            y -= (grown - height) / 2;
            height = grown;
            changed = true;
        }
        if (changed) SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER);
    }
}

// GetDialogData runs before OnOKSpecial decides, so it has run even when the dialog then stays
// open.
void DLGWINDOW::OnOK() {
    GetDialogData();
    if (OnOKSpecial()) EndDlg(1);
}

int DLGWINDOW::PreInitDialog() {
    SetDialogData();
    return 1;
}

// Takes each message after initialisation. What the switch marks as handled stops here; the rest
// goes to DlgProc, including WM_MOVE and WM_DESTROY, which are only noted on the way.
INT_PTR DLGWINDOW::Route(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    m_endRequested = 0;
    INT_PTR result = 0;
    bool handled = false;
    switch (msg) {
    case WM_COMMAND: {
        WORD code = HIWORD(wParam);
        // These notifications skip the button checks, so a control that shares an id with OK,
        // Cancel or help cannot trigger them by changing its text. They still reach DlgProc.
        if (code == kEditChangeCode || code == kEditUpdateCode) break;
        WORD id = LOWORD(wParam);
        if (id == IDOK) {
            OnOK();
            handled = true;
            result = 1;
        } else if (id == IDCANCEL) {
            OnCancel();
            handled = true;
            result = 1;
        } else if (id == kHelpButtonId && m_helpId) {
            // Posted rather than sent, so the key press is processed after this message is
            // finished. Without a help id the button is left to DlgProc.
            PostMessageW(hwnd, WM_KEYDOWN, VK_F1, 0);
            handled = true;
            result = 1;
        }
        break;
    }
    case WM_NCLBUTTONDOWN:
        if (wParam == HTHELP) {
            dialog_texts::ShowHelp(hwnd, m_helpId);
            handled = true;
            result = 1;
        }
        break;
    case WM_DESTROY:
        RegActive(hwnd, 0);
        break;
    case WM_MOVE:
        m_moved = 1;
        break;
    case WM_SETFOCUS:
        RegActive(hwnd, 1);
        handled = true;
        result = 1;
        break;
    case WM_HELP: {
        auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (!info || info->iContextType != HELPINFO_WINDOW) break;
        HWND item = static_cast<HWND>(info->hItemHandle);
        // Help requests for windows outside this dialog are not answered here but passed on to
        // DlgProc.
        if (item != hwnd && !IsChild(hwnd, item)) break;
        handled = true;
        result = 1;
        // The control named by GetTabID gets no popup. The message already counts as handled, so
        // DlgProc does not see it either.
        if (GetTabID() == UINT(info->iCtrlId)) break;
        DWORD helpId = m_helpId;
        if (item != hwnd) {
            // The map holds pairs of control id and help id, closed by 0. With {200, 9001, 0}
            // control 200 shows 9001, while control 201 falls back to the dialog's own help id.
            for (const DWORD* map = GetHelpMap(); map && map[0]; map += 2)
                if (map[0] == DWORD(info->iCtrlId)) {
                    helpId = map[1];
                    break;
                }
        }
        dialog_texts::ShowHelp(item, helpId);
        break;
    }
    default:
        break;
    }
    if (!handled) result = DlgProc(msg, wParam, lParam);
    // Reads members after the handlers have returned, so no handler may delete this object.
    if (m_endRequested) EndDialog(hwnd, m_result);
    return result;
}

// The object travels in lParam of WM_INITDIALOG and is then kept in the window's user data.
// Messages that arrive earlier find no object and get 0; later ones go to Route.
INT_PTR CALLBACK DLGWINDOW::SharedDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<DLGWINDOW*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    try {
        if (self) return self->Route(hwnd, msg, wParam, lParam);
        if (msg != WM_INITDIALOG) return 0;
        RegActive(hwnd, 1);
        self = reinterpret_cast<DLGWINDOW*>(lParam);
        if (!self) {
            EndDialog(hwnd, 0);
            return 0;
        }
        self->m_endRequested = 0;
        self->m_result = -1;
        self->m_hWnd = hwnd;
        SetWindowContextHelpId(hwnd, self->m_helpId);
        // Stored before the hooks below run, because the messages they cause must already find the
        // object.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->PreInitDialog();
        INT_PTR result = self->OnInitDialog(reinterpret_cast<HWND>(wParam));
        // Runs after both hooks, so keys they have put into controls are replaced as well.
        dialog_texts::TranslateDialog(hwnd);
        // WM_INITDIALOG does not pass through Route, so a request made by the hooks has to be
        // carried out here.
        if (self->m_endRequested) EndDialog(hwnd, self->m_result);
        return result;
    } catch (...) {
        // A failing handler ends its dialog with 0 instead of unwinding through the
        // message loop.
        bool modeless = false;
        if (self) {
            self->m_result = 0;
            self->m_hWnd = nullptr;
            self->m_templateId = 0;
            modeless = self->m_modeless != 0;
        }
        // Detached before the window goes, so the messages it still receives, WM_DESTROY among
        // them, no longer run handlers of the failed object.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (modeless)
            DestroyWindow(hwnd);
        else
            EndDialog(hwnd, 0);
        return 0;
    }
}

CActiveDialogInfo::CActiveDialogInfo() : m_windows{} {}

CActiveDialogInfo& CActiveDialogInfo::operator=(const CActiveDialogInfo& other) {
    std::memcpy(m_windows, other.m_windows, sizeof m_windows);
    return *this;
}

void* CActiveDialogInfo::operator new(size_t size) {
    return ZeroFilled(size);
}

void CActiveDialogInfo::operator delete(void* block) {
    std::free(block);
}

// Takes the first slot that is empty or already holds the window, so a window met before any gap
// is not entered twice. When no slot is free the window is silently left out.
void CActiveDialogInfo::SetWindow(HWND window) {
    if (!window) return;
    for (HWND& slot : m_windows)
        if (!slot || slot == window) {
            slot = window;
            return;
        }
}

// Answers the highest used slot, which need not be the latest entry: with A, B and C entered and A
// cleared, a new D goes into slot 0 and the answer is still C.
HWND CActiveDialogInfo::GetWindow() const {
    for (int i = 4; i >= 0; --i)
        if (m_windows[i]) return m_windows[i];
    return nullptr;
}

// Leaves a gap instead of moving the others down; SetWindow fills it again.
void CActiveDialogInfo::ClearWindow(HWND window) {
    for (int i = 4; i >= 0; --i)
        if (m_windows[i] == window) {
            m_windows[i] = nullptr;
            return;
        }
}

// Works from the highest slot down and empties each one, whether or not its window still exists.
// The messages are only posted, so the windows may still be open on return. True means at least
// one was posted.
bool CActiveDialogInfo::PostClose() {
    bool posted = false;
    for (int i = 4; i >= 0; --i) {
        if (m_windows[i] && IsWindow(m_windows[i]))
            posted = PostMessageW(m_windows[i], WM_CLOSE, 0, 0) || posted;
        m_windows[i] = nullptr;
    }
    return posted;
}

int CActiveDialogInfo::GetNumWindows() const {
    int count = 0;
    for (HWND slot : m_windows)
        if (slot) ++count;
    return count;
}
