/*
 * Runs a document through loading, layout and drawing, with text measured by arithmetic. A
 * FuzzDocument hands its own CodeMeasurer to the layout on construction, its load methods pass a
 * variant to LoadDocument, and LayOutAndDraw formats and paints the result. In the measurer,
 * SelectFont sets the size that Measure works from, so it has to come first.
 */
#include "fuzz/fuzzdocument.h"

#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/document/tests/bytevariant.h"
#include "core/document/undorecords.h"
#include "core/layout/drawing.h"
#include "core/layout/paintctx.h"
#include "core/layout/pagination.h"
#include "platform/win32.h"

#include <cstring>

void CodeMeasurer::SelectFont(DOC*, const FontSpec& font, int32_t& height, int32_t& ascent,
                              int32_t& overhang) {
    size_ = font.size > 0 ? font.size : 0;
    height = size_;
    ascent = size_ * 3 / 4;
    overhang = 0;
}

int CodeMeasurer::Measure(DOC*, const WCHAR* text, int count, int maxExtent, int* widths) {
    int fit = 0;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        // Between a quarter and the whole of the font size, by the character.
        widths[i] = int(size_ / 4 + (size_ * int64_t(text[i] % 7)) / 8);
        // The first character that does not fit ends the count, though narrower ones after it
        // still add to sum. At size 240 and limit 150, "bab" has widths 60, 240 and 60, and the
        // answer is 1.
        if (maxExtent < 0 || sum + widths[i] <= maxExtent) {
            if (fit == i) ++fit;
            sum += widths[i];
        }
    }
    return maxExtent < 0 ? count : fit;
}

FuzzDocument::FuzzDocument() {
    doc = new DOC(nullptr);
    LayoutOf(doc).measurer = &measurer;
}

FuzzDocument::~FuzzDocument() {
    // Freed in the body, while the measurer that the layout points to still exists; members are
    // destroyed afterwards.
    delete doc;
}

bool FuzzDocument::LoadBytes(const std::string& bytes) {
    return doc->LoadDocument(ByteVariant(bytes));
}

bool FuzzDocument::LoadFile(const std::filesystem::path& path) {
    const std::u16string name = FromUtf8(path.string());
    return doc->LoadDocument(_variant_t(name.c_str()));
}

void LayOutAndDraw(DOC* doc, int pages) {
    doc->FormatAll();
    static const bool screen = InitScreenResources(1032, 808);
    (void)screen;
    HDC reference = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(reference);
    HBITMAP bitmap = CreateCompatibleBitmap(reference, 200, 280);
    ReleaseDC(nullptr, reference);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetMapMode(dc, MM_ANISOTROPIC);
    // 90 twips fall on one pixel, so a 12240 x 15840 page takes 136 x 176 pixels of the bitmap.
    SetWindowExtEx(dc, 1440 * 6, 1440 * 6, nullptr);
    SetViewportExtEx(dc, 96, 96, nullptr);
    int index = 0;
    for (DOCPAGE* page = doc->FirstPage(); page != nullptr && index < pages;
         page = page->NextPage(), ++index) {
        PAINTCTX ctx;
        ctx.Init();
        ctx.SetDC(dc);
        ctx.SetBox(page);
        page->DrawPage(doc, &ctx, nullptr);
        ctx.DetachDC();
    }
    // A bitmap still selected into a device context cannot be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}
