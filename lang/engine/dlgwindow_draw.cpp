// Owner drawing of the dialog framework: the mapping of owner-drawn list items to the
// clients' logical resolution, the colour, shade and line picker boxes and their tables.
#include "lang/engine/dlgwindow.h"

#include "lang/engine/dialog_texts.h"

#include "platform/win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Owner-draw type of menu items (DRAWITEMSTRUCT::CtlType).
constexpr UINT kOwnerDrawMenu = 1;
// The logical units of an inch in the owner-drawn items.
constexpr int kLogicalInch = 1440;

// The colours of the colour pickers, by row.
constexpr COLORREF kColors[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                  0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                  0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr COLORREF kWhite = 0xFFFFFF;

// The shadings of the shade picker, by row.
constexpr int kShades[21] = {0, 19, 18, 17, 16, 15, 14, 13, 12, 7,         8,
                             9, 10, 11, 1,  2,  3,  4,  5,  6,  2147483647};

std::u16string Wide(const char* text) {
    if (!text || !*text) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::u16string out(size_t(std::max(n, 1)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

// Switches a device context to the owner drawing's mapping for the life of the record:
// an inch of 1440 units onto wLogX by wLogY pixels (the device's resolution while a
// client has not set them).
class ItemMapping {
public:
    explicit ItemMapping(HDC dc) : dc_(dc) {
        mode_ = SetMapMode(dc, MM_ANISOTROPIC);
        int x = DLGWINDOW::wLogX ? DLGWINDOW::wLogX : GetDeviceCaps(dc, LOGPIXELSX);
        int y = DLGWINDOW::wLogY ? DLGWINDOW::wLogY : GetDeviceCaps(dc, LOGPIXELSY);
        SetWindowExtEx(dc, kLogicalInch, kLogicalInch, &window_);
        SetViewportExtEx(dc, x, y, &viewport_);
    }
    ~ItemMapping() {
        SetWindowExtEx(dc_, window_.cx, window_.cy, nullptr);
        SetViewportExtEx(dc_, viewport_.cx, viewport_.cy, nullptr);
        SetMapMode(dc_, mode_);
    }
    ItemMapping(const ItemMapping&) = delete;
    ItemMapping& operator=(const ItemMapping&) = delete;

private:
    HDC dc_;
    int mode_ = MM_TEXT;
    SIZE window_{1, 1};
    SIZE viewport_{1, 1};
};

bool IsListItem(const DRAWITEMSTRUCT* item) {
    return item->CtlType == ODT_LISTBOX || item->CtlType == ODT_COMBOBOX;
}

// A text of a picker box, in the selection colours, vertically centred in the rows'
// logical rectangle from the given left edge.
void DrawBoxText(HDC dc, const RECT& logical, int left, const char* text, COLORREF colour) {
    if (!text) return;
    std::u16string wide = Wide(text);
    RECT r = logical;
    r.left += left;
    r.top += 2;
    SetBkMode(dc, TRANSPARENT);
    COLORREF old = SetTextColor(dc, colour);
    DrawTextW(dc, wide.c_str(), int(wide.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SetTextColor(dc, old);
}

} // namespace

void DLGWINDOW::OnDrawItem(LPDRAWITEMSTRUCT item) {
    if (!item || item->CtlType == kOwnerDrawMenu || item->CtlID == 0) return;
    switch (item->CtlType) {
    case ODT_BUTTON:
        if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))
            DrawButton(item->hwndItem, item->CtlID, &item->rcItem, item->hDC,
                       GetBtnFlags(item->CtlID) + ((item->itemState & ODS_SELECTED) ? 2 : 0));
        break;
    case ODT_STATIC:
        DrawStatic(item->hwndItem, item->CtlID, &item->rcItem, item->hDC);
        break;
    case ODT_LISTBOX:
    case ODT_COMBOBOX: {
        ItemMapping mapping(item->hDC);
        DrawEntireItem(item, -1);
        break;
    }
    default:
        break;
    }
}

int DLGWINDOW::OnDrawItemBoxStatic(LPDRAWITEMSTRUCT item, tagBXTYPE kind) {
    if (!item || !IsListItem(item)) return 0;
    ItemMapping mapping(item->hDC);
    return DrawEntireItemBoxStatic(item, kind, -2);
}

int DLGWINDOW::DrawEntireItemBoxStatic(LPDRAWITEMSTRUCT item, tagBXTYPE kind, int) {
    if (!item) return 0;
    HDC dc = item->hDC;
    bool list = item->CtlType == ODT_LISTBOX;
    bool focused = (item->itemState & ODS_FOCUS) || (list && (item->itemState & ODS_SELECTED));
    bool selected = item->itemState & ODS_SELECTED;
    COLORREF text = (item->itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT)
                    : focused                        ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                     : GetSysColor(COLOR_WINDOWTEXT);
    int background = focused ? COLOR_HIGHLIGHT : selected ? COLOR_BTNFACE : COLOR_WINDOW;

    // The fill is measured in the control's pixels, whatever mapping the caller set.
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    RECT fill = item->rcItem;
    if (list && focused) {
        DrawFocusRect(dc, &fill);
        InflateRect(&fill, -1, -1);
    }
    HBRUSH brush = CreateSolidBrush(GetSysColor(background));
    FillRect(dc, &fill, brush);
    DeleteObject(brush);
    RestoreDC(dc, saved);
    if (item->itemID == UINT(-1)) return 1;

    // Samples and titles in the logical units of the mapping.
    RECT logical = item->rcItem;
    DPtoLP(dc, reinterpret_cast<LPPOINT>(&logical), 2);
    int id = int(item->itemID);
    switch (kind) {
    case BX_COLOR:
        drawColor(&logical, dc, getColorForItem(id, GetSysColor(COLOR_WINDOWTEXT)));
        return 1;
    case BX_SHADE:
        if (id >= 1 && id <= 19)
            drawShade(&logical, dc, ind2Shade(id), text);
        else
            DrawBoxText(dc, logical, 15,
                        id == 0 ? dialog_texts::NoShadeText() : dialog_texts::NoLineText(), text);
        return 1;
    case BX_LINE: {
        if (id < 0 || id > 12) return 0;
        PENTYPE style = AllLinesMap[id];
        const char* title = GetLineTitle(style);
        if (style != 0 && style != 12 && style != PENTYPE_END) {
            RECT sample = logical;
            sample.right = logical.left + (logical.right - logical.left) * 2 / 5;
            StatDrawLine(&sample, dc, style, text);
            DrawBoxText(dc, logical, sample.right - logical.left, title, text);
        } else {
            DrawBoxText(dc, logical, style != 0 ? 15 : 0, title, text);
        }
        return 1;
    }
    default:
        return 0;
    }
}

COLORREF DLGWINDOW::getSelColor(HWND list, int* automatic, int isCombo) {
    LRESULT selection = SendMessageW(list, isCombo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    bool table = selection >= 0 && selection <= 15;
    if (automatic) *automatic = table ? 0 : 1;
    return table ? kColors[selection] : m_windowTextColor;
}

const char* DLGWINDOW::getColorName(int index, char* buffer, int size, const char* text18) {
    const char* name = index == 18                 ? text18
                       : index >= 0 && index <= 17 ? dialog_texts::ColorName(index)
                                                   : nullptr;
    if (buffer && size > 0) {
        // At most size - 1 characters and the terminator, so a long name never leaves the
        // buffer unterminated.
        buffer[0] = 0;
        if (name) {
            size_t n = std::min(std::strlen(name), size_t(size - 1));
            std::memcpy(buffer, name, n);
            buffer[n] = 0;
        }
    }
    return name;
}

COLORREF DLGWINDOW::getColorForItem(int index, COLORREF automatic) {
    if (index < 0 || index == 16 || index == 17) return automatic;
    if (index == 18) return kWhite;
    return kColors[index % 16];
}

int DLGWINDOW::getColorIndex(COLORREF colour) {
    for (int i = 0; i < 16; ++i)
        if (kColors[i] == colour) return i;
    return -1;
}

const char* DLGWINDOW::GetLineTitle(PENTYPE) {
    return nullptr;
}
const char* DLGWINDOW::GetShadeTitle(SHADESTYPE) {
    return nullptr;
}
void DLGWINDOW::StatDrawLine(const RECT*, HDC, PENTYPE, COLORREF) {}
void DLGWINDOW::drawColor(const RECT*, HDC, COLORREF) {}
void DLGWINDOW::drawShade(const RECT*, HDC, SHADESTYPE, COLORREF) {}
void DLGWINDOW::drawShadeColor(const RECT*, HDC, SHADESTYPE) {}

SHADESTYPE ind2Shade(int index) {
    return index >= 0 && index <= 20 ? SHADESTYPE(kShades[index]) : SHADESTYPE_NONE;
}

int shade2Index(SHADESTYPE shade) {
    for (int i = 0; i <= 20; ++i)
        if (kShades[i] == shade) return i;
    return 0;
}
