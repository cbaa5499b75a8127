// The progress dialog with its animated logo.
#include "transfer/fetchel/progress.h"
#include "transfer/fetchel/dialogs.h"
#include "transfer/fetchel/pictures.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace fetchel {

namespace {

constexpr int kLogoArea = 402;
constexpr int kSourceLine = 403;
constexpr int kFileLine = 404;
constexpr int kStateLine = 405;
constexpr UINT_PTR kLogoTimer = 1124;
constexpr UINT kLogoInterval = 70;
constexpr int kFrameCount = 20;
// With the 20 frames this gives a cycle of 24 ticks, 24 * 70 = 1680 ms.
constexpr int kPauseTicks = 4;

// Messages through which the worker reaches the dialog.
constexpr UINT kSetLine = WM_APP + 1;     // wParam: line id, lParam: new std::u16string
constexpr UINT kSetPosition = WM_APP + 2; // wParam: position
constexpr UINT kFinish = WM_APP + 3;

// ---------------------------------------------------------------------------------------
// The dialog resources
// ---------------------------------------------------------------------------------------

// The icons either side of the logo are picture statics; their ids let the tests find them.
constexpr int kLeftIcon = 111;
constexpr int kRightIcon = 112;
// Both dialogs share these ids and this layout, so one dialog procedure serves them; the icons
// alone differ. A text such as "#104" names the icon resource with that number.
#define PROGRESS_ITEMS(leftIcon, rightIcon)                                                        \
    {                                                                                              \
        {u"STATIC", leftIcon, kLeftIcon, SS_ICON, 0, 7, 7, 20, 20},                                \
            {u"STATIC", u"", kLogoArea, SS_LEFT, 0, 31, 4, 181, 28},                               \
            {u"STATIC", rightIcon, kRightIcon, SS_ICON, 0, 216, 7, 20, 20},                        \
            {u"STATIC", u"Source", 0xFFFF, SS_LEFT, 0, 7, 40, 30, 10},                             \
            {u"STATIC", u"", kSourceLine, SS_LEFT, 0, 40, 40, 196, 10},                            \
            {u"STATIC", u"File", 0xFFFF, SS_LEFT, 0, 7, 55, 30, 10},                               \
            {u"STATIC", u"", kFileLine, SS_LEFT, 0, 40, 55, 196, 10},                              \
            {u"STATIC", u"State", 0xFFFF, SS_LEFT, 0, 7, 70, 30, 10},                              \
            {u"STATIC", u"", kStateLine, SS_LEFT, 0, 40, 70, 196, 10},                             \
            {u"STATIC", u"", 0xFFFF, SS_LEFT | WS_BORDER, 0, 7, 88, 229, 1},                       \
            {u"BUTTON", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 97, 98, 50, 14},       \
    }
// Fetching from the web: web to page folder; moving into the store: page folder to store.
const PLATFORM_DIALOG_ITEM kFetchItems[] = PROGRESS_ITEMS(u"#104", u"#106");
const PLATFORM_DIALOG_ITEM kMoveItems[] = PROGRESS_ITEMS(u"#106", u"#103");
#undef PROGRESS_ITEMS

PLATFORM_DIALOG_RESOURCE(201, (PLATFORM_DIALOG_TEMPLATE{WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0,
                                                        0, 243, 121, u"", 8, u"MS Sans Serif",
                                                        kFetchItems, int(std::size(kFetchItems))}));
PLATFORM_DIALOG_RESOURCE(202, (PLATFORM_DIALOG_TEMPLATE{WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0,
                                                        0, 243, 121, u"", 8, u"MS Sans Serif",
                                                        kMoveItems, int(std::size(kMoveItems))}));

// ---------------------------------------------------------------------------------------
// Process-wide dialog state
// ---------------------------------------------------------------------------------------

struct DialogState {
    // Null when no dialog is open, which the posting functions test before they send anything.
    // Atomic because the worker reads it while the dialog thread sets it.
    std::atomic<HWND> window{nullptr};
    HWND bar = nullptr;
    HWND logo = nullptr;
    HBITMAP strips[2] = {nullptr, nullptr};
    bool logoRunning = false;
    int tick = 0;
    std::atomic<int> frame{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::atomic<int> range{0};
    std::atomic<int> position{0};
    const ProgressStart* start = nullptr;
    std::thread worker;
};
// One set of state for the process, so one progress dialog can be open at a time.
DialogState g_state;

void PostLine(int id, const char* text) {
    HWND window = g_state.window;
    if (!window) return;
    // The string belongs to the message once posted, and the kSetLine handler deletes it; if
    // posting fails, it is deleted here.
    auto* line = new std::u16string(Wide(text));
    if (!PostMessageW(window, kSetLine, WPARAM(id), reinterpret_cast<LPARAM>(line))) delete line;
}

void DrawFrame(int frame) {
    g_state.frame = frame;
    if (!g_state.logo) return;
    // Frame 13, for example, is in strip 1 at x = 3 * 196 = 588.
    HBITMAP strip = g_state.strips[frame / kFramesPerStrip];
    if (!strip) return;
    HDC target = GetDC(g_state.logo);
    HDC source = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(source, strip);
    BitBlt(target, 0, 0, kFrameWidth, kFrameHeight, source, (frame % kFramesPerStrip) * kFrameWidth,
           0, SRCCOPY);
    // A bitmap selected into a device context cannot be deleted, so the old object goes back
    // before DestroyLogo has to free the strip.
    SelectObject(source, old);
    DeleteDC(source);
    ReleaseDC(g_state.logo, target);
}

// One tick: frames 1 to 19, then frame 0, then a pause of four intervals.
void LogoTick() {
    // A WM_TIMER already queued can still arrive after KillTimer, so the flag stops it.
    if (!g_state.logoRunning) return;
    const int tick = g_state.tick;
    g_state.tick = (tick + 1) % (kFrameCount + kPauseTicks);
    if (tick < kFrameCount - 1)
        DrawFrame(tick + 1);
    else if (tick == kFrameCount - 1)
        DrawFrame(0);
}

void BuildLogo(HWND dialog, HINSTANCE instance) {
    COLORMAP transparent{0xFF00FF, GetSysColor(COLOR_BTNFACE)};
    // Bitmap colours are 0x00BBGGRR; magenta reads the same either way.
    g_state.strips[0] = CreateMappedBitmap(instance, 500, 0, &transparent, 1);
    g_state.strips[1] = CreateMappedBitmap(instance, 501, 0, &transparent, 1);
    RECT area{};
    if (HWND place = GetDlgItem(dialog, kLogoArea)) {
        GetWindowRect(place, &area);
        // Screen to dialog client coordinates; the count is 2 because a RECT is converted as two
        // points.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    }
    const int x = area.left + (area.right - area.left - kFrameWidth) / 2;
    const int y = area.top + (area.bottom - area.top - kFrameHeight) / 2;
    g_state.logo = CreateWindowExW(0, u"STATIC", u"Logo", WS_CHILD, x, y, kFrameWidth, kFrameHeight,
                                   dialog, nullptr, instance, nullptr);
}

// Called both when the work finishes and when the dialog ends; the cleared handles let the second
// call pass over what is gone. It needs g_state.window for KillTimer, so End clears that
// afterwards.
void DestroyLogo() {
    if (g_state.window) KillTimer(g_state.window, kLogoTimer);
    g_state.logoRunning = false;
    if (g_state.logo) DestroyWindow(g_state.logo);
    g_state.logo = nullptr;
    for (HBITMAP& strip : g_state.strips) {
        if (strip) DeleteObject(strip);
        strip = nullptr;
    }
}

void CentreOver(HWND dialog, HWND owner) {
    RECT over{};
    if (!owner || !IsWindow(owner) || !GetWindowRect(owner, &over))
        GetWindowRect(GetDesktopWindow(), &over);
    CentreIn(dialog, over);
}

// Runs on WM_INITDIALOG. The flags of an earlier run are reset, then the window, the bar and the
// range are set up, and the worker starts last, because it may post lines and ask for the range
// from its first moment.
void Open(HWND dialog) {
    const ProgressStart& start = *g_state.start;
    g_state.cancel = false;
    g_state.finished = false;
    g_state.window = dialog;
    g_state.position = 0;
    g_state.tick = 0;
    if (start.title) SetWindowTextW(dialog, Wide(start.title).c_str());
    if (start.source) SetDlgItemTextW(dialog, kSourceLine, Wide(start.source).c_str());
    if (start.file) SetDlgItemTextW(dialog, kFileLine, Wide(start.file).c_str());
    if (start.state) SetDlgItemTextW(dialog, kStateLine, Wide(start.state).c_str());
    BuildLogo(dialog, start.instance);
    CentreOver(dialog, start.owner);
    g_state.range = 0;
    if (start.flags & kProgressBar) {
        // The dialog grows by a scroll bar's height for the bar along its bottom edge.
        const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
        RECT box{}, client{};
        GetWindowRect(dialog, &box);
        // The dialog must grow before its client area is read, since the bar is placed at
        // client.bottom - barHeight, in the strip just added. Centring came first, so the extra
        // height goes downwards.
        SetWindowPos(dialog, nullptr, 0, 0, box.right - box.left, box.bottom - box.top + barHeight,
                     SWP_NOMOVE | SWP_NOZORDER);
        GetClientRect(dialog, &client);
        g_state.range = start.rangeMax;
        g_state.bar = CreateWindowExW(0, PROGRESS_CLASSW, u"", WS_CHILD | WS_VISIBLE, 0,
                                      client.bottom - barHeight, client.right, barHeight, dialog,
                                      nullptr, start.instance, nullptr);
        if (g_state.bar) {
            SendMessageW(g_state.bar, PBM_SETRANGE, 0, MAKELPARAM(0, start.rangeMax));
            SendMessageW(g_state.bar, PBM_SETSTEP, 1, 0);
        }
    }
    if (g_state.logo) ShowWindow(g_state.logo, SW_SHOW);
    g_state.logoRunning = true;
    DrawFrame(0);
    SetTimer(dialog, kLogoTimer, kLogoInterval, nullptr);
    if (start.worker) g_state.worker = std::thread(start.worker, start.parameter);
}

// Clearing window turns later posts from a worker that is still running into no-ops. EndDialog
// with IDOK is what makes ShowProgress return true.
void End(HWND dialog) {
    DestroyLogo();
    if (g_state.bar) DestroyWindow(g_state.bar);
    g_state.bar = nullptr;
    g_state.window = nullptr;
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Open(dialog);
        return TRUE;
    case WM_TIMER:
        if (wParam == kLogoTimer) LogoTick();
        return TRUE;
    case kSetLine: {
        auto* text = reinterpret_cast<std::u16string*>(lParam);
        SetDlgItemTextW(dialog, int(wParam), text->c_str());
        delete text;
        return TRUE;
    }
    case kSetPosition:
        if (g_state.bar) SendMessageW(g_state.bar, PBM_SETPOS, wParam, 0);
        return TRUE;
    case kFinish:
        DestroyLogo();
        // Enabled again because a confirmed cancel disabled it. The button keeps the id IDCANCEL
        // under its new text, so the click on OK arrives in that case below, where finished is set
        // and the dialog closes.
        EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
        SetDlgItemTextW(dialog, IDCANCEL, u"OK");
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            End(dialog);
            return TRUE;
        case IDCANCEL:
            if (g_state.finished) {
                End(dialog);
            } else if (!g_state.cancel &&
                       MessageBoxW(dialog,
                                   u"Do you really want to cancel\nmoving files to Moorbox?",
                                   u"Add to Moorbox", MB_YESNO | MB_ICONQUESTION) == IDYES) {
                // Confirming does not close the dialog: it sets a flag that MoveProgress reports
                // to the store, and the dialog waits for the worker to call ProgressClose or
                // ProgressFinish. The disabled button keeps the request from being made twice.
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
                g_state.cancel = true;
            }
            return TRUE;
        case 9:
            PostMessageW(dialog, WM_KEYDOWN, VK_F1, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// Modal: returns after the dialog has closed and the worker has been joined, so start and what it
// points at need to live no longer than the call. A null start or a dialog id of 0 is refused; a
// dialog that cannot open also gives false.
bool ShowProgress(const ProgressStart* start) {
    if (!start || !start->dialogId) return false;
    // Set before the dialog is created, because Open reads it during WM_INITDIALOG.
    g_state.start = start;
    INT_PTR result = DialogBoxParamW(start->instance, MAKEINTRESOURCEW(start->dialogId),
                                     start->owner, ProgressDialogProc, 0);
    // The worker may still be on its way out.
    if (g_state.worker.joinable()) g_state.worker.join();
    g_state.window = nullptr;
    g_state.start = nullptr;
    return result == IDOK;
}

void ProgressSetSource(const char* text) {
    PostLine(kSourceLine, text);
}
void ProgressSetFile(const char* text) {
    PostLine(kFileLine, text);
}
void ProgressSetState(const char* text) {
    PostLine(kStateLine, text);
}

// The value is kept even with no window open, and the bar is moved by message, on the dialog's own
// thread.
void ProgressSetPosition(int position) {
    g_state.position = position;
    if (HWND window = g_state.window) PostMessageW(window, kSetPosition, WPARAM(position), 0);
}

// 0 for a dialog without a bar; MoveProgress compares its own count with this.
int ProgressRange() {
    return g_state.range;
}
bool ProgressCancelRequested() {
    return g_state.cancel;
}

bool ProgressFinished() {
    return g_state.finished;
}

void ProgressFinish() {
    // Set before the message is posted, so that by the time the button reads OK, a click on it
    // ends the dialog instead of asking about cancelling.
    g_state.finished = true;
    if (HWND window = g_state.window) PostMessageW(window, kFinish, 0, 0);
}

void ProgressClose() {
    // Posted as if an OK button had been pressed, so End runs on the dialog's thread and not on
    // the worker's.
    if (HWND window = g_state.window) PostMessageW(window, WM_COMMAND, IDOK, 0);
}

HWND ProgressWindow() {
    return g_state.window;
}
int ProgressLogoFrame() {
    // The frame last requested of DrawFrame, recorded even when the logo window or strip is
    // missing.
    return g_state.frame;
}
int ProgressPosition() {
    return g_state.position;
}

} // namespace fetchel
