// Static controls that show a picture (SS_ICON, SS_BITMAP) and the frame and centring styles of
// text statics (SS_SUNKEN, SS_CENTERIMAGE). A picture static draws itself into its window's
// image: its background, its picture (a copy of the pixels of the icon or bitmap it was given)
// and its edge.
#include "platform/win32/image_internal.h"
#include "platform/win32/user_internal.h"

#include <QLabel>

namespace platform::user {

namespace {

constexpr DWORD kTypeMask = 0x1F;

struct Picture {
    UINT type = IMAGE_ICON;
    HANDLE handle = nullptr; // what STM_GETIMAGE answers
    QImage image;
    bool ownsHandle = false; // a bitmap loaded from the window's text
};

std::map<HWND, Picture>& Pictures() {
    static std::map<HWND, Picture> pictures;
    return pictures;
}

void Release(Picture& p) {
    if (p.ownsHandle && p.handle) DeleteObject(p.handle);
    p = Picture{};
}

// Takes the picture; answers the one shown before.
HANDLE SetPicture(HWND hwnd, UINT type, HANDLE handle, bool owns) {
    Picture& p = Pictures()[hwnd];
    HANDLE old = p.ownsHandle ? nullptr : p.handle;
    Release(p);
    p.type = type;
    p.handle = handle;
    p.ownsHandle = owns;
    if (type == IMAGE_ICON) {
        if (const QImage* image = IconImage(static_cast<HICON>(handle))) p.image = *image;
    } else {
        p.image = BitmapImage(static_cast<HBITMAP>(handle));
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

// The picture named by the window's text ("#104" or a name) in the window's module.
void LoadFromText(HWND hwnd, Wnd* w) {
    QString text = QString::fromStdU16String(w->text);
    if (text.isEmpty()) return;
    std::u16string name = text.toStdU16String();
    bool ok = false;
    ULONG_PTR id = text.startsWith(u'#') ? text.mid(1).toULong(&ok) : 0;
    LPCWSTR resource = ok ? MAKEINTRESOURCEW(id) : name.c_str();
    if ((w->style & kTypeMask) == SS_ICON) {
        // SS_REALSIZEIMAGE: the group's first image at its own size, kept as pixels only.
        bool real = w->style & SS_REALSIZEIMAGE;
        HICON icon =
            real ? static_cast<HICON>(LoadImageW(w->instance, resource, IMAGE_ICON, 0, 0, 0))
                 : LoadIconW(w->instance, resource);
        if (!icon) return;
        SetPicture(hwnd, IMAGE_ICON, icon, false);
        if (real) {
            DestroyIcon(icon);
            Pictures()[hwnd].handle = nullptr;
        }
    } else if (HBITMAP bitmap = LoadBitmapW(w->instance, resource)) {
        SetPicture(hwnd, IMAGE_BITMAP, bitmap, true);
    }
}

// Without SS_CENTERIMAGE the control takes the picture's size.
void FitToPicture(HWND hwnd, Wnd* w) {
    auto it = Pictures().find(hwnd);
    if (it == Pictures().end() || it->second.image.isNull()) return;
    if (w->style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)) return;
    int edge = (w->style & SS_SUNKEN) ? 2 : 0;
    SetWindowPos(hwnd, nullptr, 0, 0, it->second.image.width() + edge,
                 it->second.image.height() + edge, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND hwnd, Wnd* w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    // The background the parent gives for statics, else the button face.
    auto brush = reinterpret_cast<HBRUSH>(w->parent ? SendGuarded(w->parent, WM_CTLCOLORSTATIC,
                                                                  reinterpret_cast<WPARAM>(dc),
                                                                  reinterpret_cast<LPARAM>(hwnd))
                                                    : 0);
    if (!brush || !Find(hwnd)) brush = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &client, brush);
    RECT inner = client;
    if (w->style & SS_SUNKEN) {
        DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
        InflateRect(&inner, -1, -1);
    }
    auto it = Pictures().find(hwnd);
    if (it != Pictures().end() && !it->second.image.isNull()) {
        const QImage& image = it->second.image;
        int x = inner.left, y = inner.top;
        if (w->style & SS_CENTERIMAGE) {
            x += (inner.right - inner.left - image.width()) / 2;
            y += (inner.bottom - inner.top - image.height()) / 2;
        }
        DrawPicture(dc, x, y, image.width(), image.height(), image);
    }
    EndPaint(hwnd, &ps);
}

} // namespace

bool StaticShowsPicture(Wnd* w) {
    DWORD type = w->style & kTypeMask;
    return type == SS_ICON || type == SS_BITMAP;
}

void StyleStaticLabel(Wnd* w, QLabel* label) {
    if (w->style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (w->style & SS_CENTERIMAGE)
        label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

LRESULT StaticPictureProc(HWND hwnd, Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        LoadFromText(hwnd, w);
        FitToPicture(hwnd, w);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        if ((w = Find(hwnd))) {
            LoadFromText(hwnd, w);
            FitToPicture(hwnd, w);
        }
        return r;
    }
    case STM_SETIMAGE:
    case STM_SETICON: {
        UINT type = msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wParam);
        HANDLE handle = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : lParam);
        if (type != IMAGE_ICON && type != IMAGE_BITMAP) return 0;
        HANDLE old = SetPicture(hwnd, type, handle, false);
        FitToPicture(hwnd, w);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: {
        auto it = Pictures().find(hwnd);
        if (it == Pictures().end()) return 0;
        UINT type = msg == STM_GETICON ? IMAGE_ICON : static_cast<UINT>(wParam);
        return it->second.type == type ? reinterpret_cast<LRESULT>(it->second.handle) : 0;
    }
    case WM_PAINT:
        Paint(hwnd, w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCDESTROY:
        if (auto it = Pictures().find(hwnd); it != Pictures().end()) {
            Release(it->second);
            Pictures().erase(it);
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace platform::user
