// Drawing a laid-out form and reading the pixels back: a memory canvas mapped in twips
// at 96 pixels per inch, a page drawn into it as the printer or the preview would, and a
// view window of the layer whose backing image the view paints.
#pragma once

#include "core/document/domread.h"
#include "core/layout/drawing.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/layout/tests/plainview.h"

#include <set>
#include <vector>

// 1 pixel = 15 twips on the canvases.
constexpr int kTwipsPerPixel = 15;

// A bitmap in a memory device context, white at first, drawn in twips.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    int width, height;
    mutable std::vector<DWORD> pixels_;

    Canvas(int w, int h, int scale = 1) : width(w), height(h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 1440 * scale, 1440 * scale, nullptr);
        SetViewportExtEx(dc, 96, 96, nullptr);
        SetTextAlign(dc, TA_BASELINE);
        SetBkMode(dc, TRANSPARENT);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // The pixels as they stand, read once after drawing (0x00RRGGBB, rows from the top).
    const std::vector<DWORD>& Pixels() const {
        if (pixels_.empty()) {
            pixels_.assign(size_t(width) * size_t(height), 0);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = width;
            info.bmiHeader.biHeight = -height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SelectObject(dc, old);
            GetDIBits(dc, bitmap, 0, UINT(height), pixels_.data(), &info, DIB_RGB_COLORS);
            SelectObject(dc, bitmap);
        }
        return pixels_;
    }
    COLORREF Pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
        const DWORD p = Pixels()[size_t(y) * size_t(width) + size_t(x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Pixels of the colour inside the rectangle (device pixels).
    int Count(COLORREF colour, RECT r) const {
        int n = 0;
        for (int y = std::max<int>(0, r.top); y < std::min<int>(height, r.bottom); ++y)
            for (int x = std::max<int>(0, r.left); x < std::min<int>(width, r.right); ++x)
                n += Pixel(x, y) == colour;
        return n;
    }
    int Count(COLORREF colour) const { return Count(colour, RECT{0, 0, width, height}); }
};

class DrawTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        InitScreenResources(1032, 808);
    }
    void TearDown() override {
        view.reset();
        PagesTest::TearDown();
    }
    // Draws the page into the canvas without a view (flags: printing, preview).
    void DrawPageInto(Canvas& canvas, int index, WORD flags = 0) {
        PAINTCTX ctx;
        ctx.Init();
        ctx.SetDC(canvas.dc);
        ctx.SetFlags(flags);
        ctx.SetBox(Page(index));
        Page(index)->DrawPage(doc, &ctx, nullptr);
        ctx.DetachDC();
    }
    // A shown view window of the core's view class over the document, w x h pixels (a
    // top-level window: no frame around it).
    ViewWindow& MakeView(int w = 600, int h = 700) {
        view = std::make_unique<PlainView>(doc, nullptr, w, h);
        ShowWindow(view->hwnd, SW_SHOWNOACTIVATE);
        UpdateWindow(view->hwnd);
        return *view;
    }
    // Paints the whole view through its paint message.
    void PaintAll() {
        InvalidateRect(view->hwnd, nullptr, FALSE);
        UpdateWindow(view->hwnd);
    }
    COLORREF WindowPixel(int x, int y) const {
        int w = 0, h = 0;
        DWORD* pixels = nullptr;
        if (!GetWindowImagePixels(view->hwnd, &w, &h, &pixels) || x >= w || y >= h)
            return CLR_INVALID;
        const DWORD p = pixels[size_t(y) * size_t(w) + size_t(x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    int WindowCount(COLORREF colour, RECT r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += WindowPixel(x, y) == colour;
        return n;
    }
    std::multiset<HotSpotKind> Kinds() const {
        std::multiset<HotSpotKind> out;
        for (const ACTIVERECT& s : view->hotSpots.spots)
            out.insert(s.kind);
        return out;
    }
    std::set<int> Subs(HotSpotKind kind) const {
        std::set<int> out;
        for (const ACTIVERECT& s : view->hotSpots.spots)
            if (s.kind == kind) out.insert(s.sub);
        return out;
    }
    // The first line of the body.
    LINE* FirstLine(int page = 0) {
        for (BLOCK* b = Page(page)->FirstChild(); b != nullptr;) {
            if (LINE* line = AsLine(b)) return line;
            b = b->FirstChild() != nullptr ? b->FirstChild() : b->NextBox();
        }
        return nullptr;
    }

    // The first block box of page 0 (depth first) that passes the test.
    template <class F> COL* FindCol(F&& test, int page = 0) {
        std::vector<BLOCK*> stack{Page(page)};
        while (!stack.empty()) {
            BLOCK* b = stack.back();
            stack.pop_back();
            for (BLOCK* c = b->FirstChild(); c != nullptr && c->Parent() == b; c = c->NextBox()) {
                if (COL* col = AsCol(c)) {
                    if (test(col)) return col;
                    stack.push_back(col);
                }
            }
        }
        return nullptr;
    }

    int PageIndexOfBox(BLOCK* box) {
        PAGE* page = box->OwningPage();
        for (int i = 0; i < Pages(); ++i)
            if (Page(i) == page) return i;
        return -1;
    }

    std::unique_ptr<PlainView> view;
};
