// The splitter bar between the XML tree and the form view: dragging it shows an outline on
// the frame and, on release, gives the tree its new share of the frame width (a share
// below a tenth closes the tree).
#include "core/document/doc.h"
#include "core/layout/paintctx.h"
#include "core/view/windowclasses.h"

#include <algorithm>

namespace {

// Runs the splitter window: its procedure keeps a SplitterDrag in the window's user data from
// WM_CREATE to WM_DESTROY, and the mouse messages pass the drag position along in it. Button down
// captures the mouse, each move shifts the outline, and button up turns the last x into a share of
// the frame width and lays the frame out again. The background comes from one cached brush, shared
// by all splitters and rebuilt when the system colours change.
constexpr int kSplitterBitmap = 8;
constexpr double kSmallestTreeShare = 0.1;

// The splitter's ridge: highlight, face and dark shadow columns, mapped to the system's
// button colours.
constexpr DWORD kRidgePixels[40] = {
    0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0,
    0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0,
    0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0,
    0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0,
};
PLATFORM_BITMAP_RESOURCE(kSplitterBitmap, (PLATFORM_BITMAP_RESOURCE_DATA{5, 8, 32, kRidgePixels}));

struct SplitterDrag {
    BYTE dragging = 0;
    BYTE outlineDrawn = 0;
    int x = 0; // in the frame's client coordinates
    DOC* doc = nullptr;
};

HBRUSH& SplitterBrushSlot() {
    static HBRUSH brush = nullptr;
    return brush;
}

} // namespace

// The slot owns the brush, so callers must not delete it, nor keep the handle across a call with
// renew set, which deletes the old one.
HBRUSH SplitterBrush(bool renew) {
    HBRUSH& brush = SplitterBrushSlot();
    if (brush != nullptr && !renew) return brush;
    if (brush != nullptr) DeleteObject(brush);
    brush = nullptr;
    // Colours are matched by value, so the left column must agree with the pixels above: 0xC0C0C0
    // is RGB(192, 192, 192).
    COLORMAP map[5] = {
        {RGB(255, 255, 255), GetSysColor(COLOR_BTNHIGHLIGHT)},
        {RGB(192, 192, 192), GetSysColor(COLOR_BTNFACE)},
        {RGB(0, 128, 128), GetSysColor(COLOR_BTNSHADOW)},
        {RGB(255, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT)},
        {RGB(0, 0, 0), GetSysColor(COLOR_3DDKSHADOW)},
    };
    if (HBITMAP bitmap = CreateMappedBitmap(CoreModule(), kSplitterBitmap, 0, map, 5)) {
        // A pattern brush does not depend on its bitmap once made, so the bitmap can go at once.
        brush = CreatePatternBrush(bitmap);
        DeleteObject(bitmap);
    }
    if (brush == nullptr) brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    return brush;
}

void ReleaseSplitterBrush() {
    HBRUSH& brush = SplitterBrushSlot();
    if (brush != nullptr) DeleteObject(brush);
    // Back to null, so that a later SplitterBrush call builds a new brush instead of returning a
    // deleted one.
    brush = nullptr;
}

namespace {

// The outline of the splitter at x, over the splitter's height, drawn (or erased: it is
// an XOR) on the frame.
void ToggleOutline(HWND splitter, const SplitterDrag& drag) {
    HWND frame = GetParent(splitter);
    RECT r{};
    GetWindowRect(splitter, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    // The window rectangle is in screen coordinates, while drag.x and the DC are in the frame's.
    MapWindowPoints(nullptr, frame, corners, 2);
    const RECT outline{drag.x, corners[0].y, drag.x + 2, corners[1].y};
    HDC dc = GetDC(frame);
    DrawFocusRect(dc, &outline);
    ReleaseDC(frame, dc);
}

} // namespace

LRESULT CALLBACK spViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* drag = reinterpret_cast<SplitterDrag*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* state = new SplitterDrag;
        state->doc = create != nullptr ? static_cast<DOC*>(create->lpCreateParams) : nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        return 1;
    }
    case WM_DESTROY:
        // Cleared before ReleaseCapture, which can send this window a message while the state is
        // about to be deleted.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (GetCapture() == hwnd) ReleaseCapture();
        delete drag;
        return 1;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, SplitterBrush(false));
        return 1;
    }
    case WM_LBUTTONDOWN:
        if (drag == nullptr) break;
        SetCapture(hwnd);
        drag->dragging = 1;
        {
            // Starts at the splitter's own left edge, so a click without a move yields the share
            // for the place where the bar already stands.
            POINT left{0, 0};
            MapWindowPoints(hwnd, GetParent(hwnd), &left, 1);
            drag->x = left.x;
        }
        return 1;
    case WM_MOUSEMOVE:
        if (drag == nullptr || !drag->dragging) break;
        {
            // With the mouse captured, positions left of the bar are negative; the short casts
            // keep the sign, so 0xFFFE reads as -2 and not 65534.
            POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
            MapWindowPoints(hwnd, GetParent(hwnd), &at, 1);
            // The old outline must be erased before x changes, as only a second drawing at the
            // same place removes it.
            if (drag->outlineDrawn) ToggleOutline(hwnd, *drag);
            drag->x = at.x;
            ToggleOutline(hwnd, *drag);
            drag->outlineDrawn = 1;
        }
        return 1;
    case WM_LBUTTONUP:
        if (drag == nullptr || !drag->dragging) break;
        // Erased before LayoutFrame, since the outline takes its height from the splitter's
        // present rectangle.
        if (drag->outlineDrawn) ToggleOutline(hwnd, *drag);
        drag->outlineDrawn = 0;
        drag->dragging = 0;
        ReleaseCapture();
        // The document may have gone since the window was created, so the stored pointer is
        // checked before use.
        if (DOC* doc = drag->doc; DOC::IsAlive(doc)) {
            RECT frame{};
            GetClientRect(GetParent(hwnd), &frame);
            // At least 1, so that a frame without width does not divide by zero.
            const int width = std::max<int>(1, frame.right - frame.left);
            // In a frame 800 wide, x = 200 gives 0.25, while x = 60 gives 0.075 and closes the
            // tree below. A drag past either edge is held to 0 or 1.
            const double share = std::clamp(double(drag->x) / width, 0.0, 1.0);
            doc->SetSplitRatio(share);
            if (share < kSmallestTreeShare && doc->treeWindow != nullptr) {
                DestroyWindow(doc->treeWindow);
                // Reset before LayoutFrame, so that the layout does not find the handle of a
                // destroyed window.
                doc->treeWindow = nullptr;
            }
            doc->LayoutFrame(-1, -1);
        }
        return 1;
    case WM_SYSCOLORCHANGE:
        SplitterBrush(true);
        // Asks for an erase, because the brush is used only in WM_ERASEBKGND.
        InvalidateRect(hwnd, nullptr, TRUE);
        return 1;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
