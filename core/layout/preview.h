// The multi-page preview: a child window over the document's window that shows the pages
// as they will print, as a grid of reduced pages (1/2, 1/4 or 1/8) or one page at its real
// size, with the view's page highlighted; keys move through the pages, a click on a
// thumbnail shows that page, the context menu zooms or leaves. Input to the document is
// held by the preview's mode while it is open.
#pragma once

#include "core/document/selobj.h"
#include "core/layout/fonts.h"
#include "platform/win32.h"

class DOC;

// Menu commands.
constexpr int kPreviewZoom8 = 40020;
constexpr int kPreviewZoom4 = 40021;
constexpr int kPreviewZoom2 = 40022;
constexpr int kPreviewOnePage = 40023;
constexpr int kPreviewBackToThumbnails = 40024;
constexpr int kPreviewLeave = 40025;
// The idle thread's hover message.
constexpr UINT kHoverMessage = 0x1429;

class PreviewWindow {
public:
    PreviewWindow(HWND hwnd, DOC* doc);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // The grid for a client area of cx x cy pixels.
    void Layout(int cx, int cy);
    // The thumbnails into the memory bitmap.
    void Render();
    void Paint();
    // Fills what lies outside the grid; answers 1.
    LRESULT EraseOutside(HDC dc);
    void Scroll(int code, int position);
    // The page under a client point, -1 when none.
    int PageAt(int x, int y) const;
    // Moves the view's page by a command code; answers 1.
    int MoveCommand(int code);
    void MenuCommand(int id);

    HWND hwnd;
    DOC* doc;
    int rows = 0, columns = 0;
    int firstPage = 0;
    int gapX = 0, gapY = 0;
    int marginLeft = 0, marginTop = 0;
    RECT thumb{}; // left, top, width, height in pixels
    int cellWidth = 1, cellHeight = 1;
    int clientWidth = 0, clientHeight = 0;
    HGDIOBJ oldPen = nullptr;
    HPEN shadowPens[2] = {nullptr, nullptr};
    POINT frame[5]{};
    PAINTCTX ctx; // over the memory context holding the thumbnails
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    int divisor = 4;
    int remembered = 4;
    POINT lastMouse{-1, -1};

private:
    void SetMapping(PAINTCTX& target, int div) const;
    void DrawFramedPage(PAINTCTX& target, int pageIndex, int originX, int originY);
    int PageCount() const;
};

// The zoom divisor that previews open with (4 at start; each thumbnail zoom chosen from a
// preview's menu becomes it).
int PreviewDefaultDivisor();
void SetPreviewDefaultDivisor(int divisor);

// Unregisters the preview's window class (when it was registered): the core's library is
// being unloaded and its window procedure goes with it.
void UnregisterPreviewWindowClass();

// The preview's window and object of a document (null when none is open).
HWND PreviewWindowOf(DOC* doc);
PreviewWindow* PreviewOf(HWND window);

// The mode that ignores input while another activity runs.
class SELSTOPPER : public SELOBJ {
public:
    using SELOBJ::SELOBJ;
    ~SELSTOPPER() override;
    void DragTo(ViewWindow* view, POINT client) override;
};

// The preview's mode: commands go to the preview window.
class SELMPPREVIEW : public SELSTOPPER {
public:
    SELMPPREVIEW(DOC* doc, SELOBJ* previous, HWND preview)
        : SELSTOPPER(doc, previous), preview_(preview) {}
    bool Command(int code, LPARAM argument) override;

private:
    HWND preview_;
};

// What the preview needs of the automation document (plain: nothing), replaceable by it
// and by tests.
struct PREVIEWHOOKS {
    void (*removeOwnOption2)(DOC*) = nullptr;
};
PREVIEWHOOKS SetPreviewHooks(const PREVIEWHOOKS& hooks);
