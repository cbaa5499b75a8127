// The view's share of the view commands, on the document's view window.
#include "core/view/commandsview.h"

#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/layout/caret.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"

#include <algorithm>

void ScrollViewBy(DOC* doc, int32_t dy) {
    ViewWindow* view = ViewOf(doc);
    if (view == nullptr) return;
    // The sum is clamped at 0 before it is rounded to a pixel row, so an upward scroll past the
    // top stops there; no lower limit is applied here.
    view->scrollY = view->RoundToPixelY(std::max<int32_t>(0, view->scrollY + dy));
    view->SetRefreshFlag();
    InvalidateRect(view->hwnd, nullptr, TRUE);
}

void NotifyModeOfView(DOC* doc, bool on) {
    if (SELOBJ* mode = doc->CurrentMode()) CaretHooks().attachView(doc, mode, ViewOf(doc), on);
}

void InvalidateSelectionOfView(DOC* doc, int code) {
    ViewWindow* view = ViewOf(doc);
    // Only code 1 repaints, and it invalidates the whole client area without erasing the
    // background; any other code leaves the window as it is.
    if (view != nullptr && code == 1) InvalidateRect(view->hwnd, nullptr, FALSE);
}

bool ViewPointFor(DOC* doc, int code, int32_t goalX, VIEWPOINT& out) {
    ViewWindow* view = ViewOf(doc);
    if (view == nullptr || view->hwnd == nullptr) return false;
    RECT client{};
    GetClientRect(view->hwnd, &client);
    const int32_t left = view->scrollX + view->PixelsToTwips(client.left);
    const int32_t right = view->scrollX + view->PixelsToTwips(client.right);
    // The bottom of a client RECT is exclusive, so the last visible row is bottom - 1.
    const bool bottom = code == VCMD_PAGEDOWN || code == VCMD_VIEWBOTTOM;
    // The view's y of the edge, then the page under it: from the view's top page on.
    const int32_t y = view->PixelsToTwips(bottom ? client.bottom - 1 : client.top);
    DOCPAGE* page = view->pageBox != nullptr ? view->pageBox : doc->FirstPage();
    int index = view->pageIndex;
    if (page == nullptr) return false;
    int32_t top = view->LineOffset(index);
    // Steps down until the page holds y. With top -300, a shown height of 1000 and y 900, the page
    // ends at 700, so the walk goes on; a next page 1050 further down has its top at 750. Display
    // kind 1 stays on the starting page.
    while (doc->DisplayKind() != 1 && y >= top + page->ShownHeight(doc)) {
        DOCPAGE* next = page->NextPage();
        if (next == nullptr) {
            // The next page may not be laid out yet, so formatting is driven one page further
            // before the walk gives up.
            doc->FormatUntilPage(index + 1);
            next = page->NextPage();
        }
        if (next == nullptr) break;
        top += view->RoundToPixelY(next->viewOffset - page->viewOffset);
        page = next;
        ++index;
    }
    out.page = page;
    out.pageIndex = index;
    out.left = left;
    // A y beyond the last page is held to its last row. The inner max keeps the upper bound from
    // falling below 0, which std::clamp requires.
    out.at.y = std::clamp<int32_t>(y - top, 0, std::max<int32_t>(0, page->height - 1));
    switch (code) {
    case VCMD_PAGEUP:
        out.at.x = left;
        break;
    case VCMD_PAGEDOWN:
        out.at.x = right;
        break;
    default:
        out.at.x = goalX;
        break;
    }
    return true;
}
