// Fonts and text: logical fonts, their metrics and whole-pixel advances measured at the
// device's resolution (through the shared instances of gdi_fontface.cpp), text output and
// DrawTextW.
#include "platform/win32/gdi_internal.h"
#include "platform/win32/user.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>

#include <cmath>

namespace platform::gdi {

// Keeps one font instance per context and rebuilds it when the selected handle or either scale
// changes. The context's fontInstance holds the object, so callers use the raw pointer for the
// call in hand and don't keep it across a font or mapping change.
FontInstance* DC::CurrentFont() {
    // Both scales fold into one comparable number. The large factor on Y keeps swapped pairs
    // apart: Y 2 with X 1 gives 2000007, Y 1 with X 2 gives 1000005.
    double scale = ScaleY() * 1000003.0 + ScaleX();
    // The null check matters as much as the key: ResetDCW clears fontInstance to force a rebuild
    // even when the handle and the scales are unchanged.
    if (fontInstance && fontInstanceFor == st.font && fontInstanceScale == scale)
        return fontInstance.get();
    auto* f = LookupAs<Font>(st.font, Kind::Font);
    // A handle that no longer names a font is replaced in the state itself, so later lookups of
    // st.font, such as the one in FillMetrics, find the system font too.
    if (!f) {
        st.font = GetStockObject(SYSTEM_FONT);
        f = LookupAs<Font>(st.font, Kind::Font);
    }
    fontInstance = FontInstanceFor(f->lf, ScaleY(), ScaleX());
    fontInstanceFor = st.font;
    fontInstanceScale = scale;
    return fontInstance.get();
}

} // namespace platform::gdi

using namespace platform::gdi;

// Stores the description only. The face is resolved when CurrentFont first needs it, because the
// pixel size depends on the scale of the context the font is selected into.
HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_unique<Font>();
    f->lf = *font;
    // The caller's name may fill the whole array without a terminator; the last unit is forced to
    // zero so that later reads of the name stop.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(AddObject(std::move(f)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Copies at most LF_FACESIZE - 1 units. The zeroed record supplies the terminator, and a null
    // name leaves the face empty.
    for (int i = 0; faceName && faceName[i] && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = faceName[i];
    return CreateFontIndirectW(&lf);
}

namespace {

// The instance measures in device pixels; ly and lx bring each value back to the context's logical
// units. Style fields are taken from the LOGFONTW that was asked for, not from the face that was
// matched.
void FillMetrics(DC* dc, FontInstance* fi, TEXTMETRICW* tm) {
    auto ly = [&](int v) { return dc->LengthToLogicalY(v); };
    auto lx = [&](int v) { return dc->LengthToLogicalX(v); };
    auto* f = LookupAs<Font>(dc->st.font, Kind::Font);
    *tm = TEXTMETRICW{};
    tm->tmAscent = ly(fi->ascent);
    tm->tmDescent = ly(fi->descent);
    // Summed from the two converted values, so height equals ascent plus descent exactly even
    // where the conversion rounds.
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading = ly(fi->internalLeading);
    tm->tmExternalLeading = ly(fi->externalLeading);
    tm->tmAveCharWidth = lx(fi->aveCharWidth);
    tm->tmMaxCharWidth = lx(fi->maxCharWidth);
    // A weight of 0 means "don't care" in a LOGFONTW, so it is reported as FW_NORMAL.
    tm->tmWeight = f && f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = dc->dpiX;
    tm->tmDigitizedAspectY = dc->dpiY;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = f ? f->lf.lfItalic : 0;
    tm->tmUnderlined = f ? f->lf.lfUnderline : 0;
    tm->tmStruckOut = f ? f->lf.lfStrikeOut : 0;
    bool fixed = fi->fixedPitch;
    // The low bit set means a variable pitch, as the system's inverted flag does.
    tm->tmPitchAndFamily =
        static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                          (f ? (f->lf.lfPitchAndFamily & 0xF0) : FF_SWISS));
    // DEFAULT_CHARSET is a request, not a real character set, so it is answered as ANSI_CHARSET.
    tm->tmCharSet = f && f->lf.lfCharSet != DEFAULT_CHARSET ? f->lf.lfCharSet : ANSI_CHARSET;
}

// Cumulative device advances of the text (with the context's character extra).
void DeviceExtents(DC* dc, FontInstance* fi, const char16_t* text, int count,
                   std::vector<int>& out) {
    // After the loop out[i] is the right edge of unit i, measured from the start of the text. The
    // extra follows every unit, the last included: advances 10 and 12 with an extra of 2 give 12
    // and 26.
    out.resize(count);
    int extra = dc->LengthToDeviceX(dc->st.charExtra);
    int x = 0;
    for (int i = 0; i < count; ++i) {
        x += fi->AdvanceOf(text, count, i) + extra;
        out[i] = x;
    }
}

// Draws the text at the device positions, one glyph run per stretch of characters that
// one face draws (the font's own, or the fallback face measuring took for them).
void DrawGlyphs(QPainter* p, FontInstance* fi, const char16_t* text, int count,
                const std::vector<int>& pos, QPointF baseline) {
    FaceMetrics& face = *fi->face;
    int unit = 0;
    while (unit < count) {
        auto codePointAt = [&](int at, int* units) {
            char16_t c = text[at];
            // A high surrogate is joined only when its low half lies inside the count. A lone half
            // goes through as a single unit, so the text is never read past its end.
            if (QChar::isHighSurrogate(c) && at + 1 < count &&
                QChar::isLowSurrogate(text[at + 1])) {
                *units = 2;
                return QChar::surrogateToUcs4(c, text[at + 1]);
            }
            *units = 1;
            return char32_t(c);
        };
        int units = 1;
        const int index = face.FaceIndexOf(codePointAt(unit, &units));
        const int from = unit;
        QList<QPointF> points;
        // One glyph per code point: surrogate pairs share the first unit's position.
        while (unit < count) {
            const char32_t c = codePointAt(unit, &units);
            // The first character of a run is taken without this test, so each outer pass consumes
            // at least one unit and the loop ends.
            if (unit > from && face.FaceIndexOf(c) != index) break;
            points.append(QPointF(baseline.x() + pos[unit], baseline.y()));
            unit += units;
        }
        const QRawFont& raw = face.RawFace(index);
        QList<quint32> glyphs =
            raw.glyphIndexesForString(QString::fromUtf16(text + from, unit - from));
        // The glyph list need not match the number of code points. Cutting both lists to the
        // shorter length keeps each glyph paired with a position.
        glyphs.resize(std::min(glyphs.size(), points.size()));
        points.resize(glyphs.size());
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(points);
        // A raw font carries no underline or strike-out, so both are copied from the QFont onto
        // the run.
        run.setUnderline(fi->font.underline());
        run.setStrikeOut(fi->font.strikeOut());
        // The points already include the baseline origin, so the run itself is drawn at zero.
        p->drawGlyphRun(QPointF(0, 0), run);
    }
}

} // namespace

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !metrics) return FALSE;
    // CurrentFont runs before FillMetrics starts, so a dead font handle has been replaced by the
    // time FillMetrics looks it up.
    FillMetrics(dc, dc->CurrentFont(), metrics);
    return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return 0;
    // Reports the family Qt actually matched, which can differ from the face name requested.
    QString family = FamilyWithoutFoundry(QFontInfo(dc->CurrentFont()->font).family());
    // Without a buffer the result is the size needed, terminator included.
    if (!face) return static_cast<int>(family.size()) + 1;
    // Leaves room for the terminator: "Courier" with a count of 5 copies "Cour" and returns 5. A
    // count of 0 gives -1 here and is refused below.
    int n = std::min<int>(static_cast<int>(family.size()), count - 1);
    if (n < 0) return 0;
    std::copy_n(family.utf16(), n, face);
    face[n] = 0;
    return n + 1;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
    return GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}

// Adds advances up in device pixels and converts the running total, not each advance, so rounding
// does not build up. At 3 pixels to the logical unit, three advances of 10 give 3, 7 and 10, where
// separate rounding would end at 9.
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx,
                           SIZE* size) {
    DC* dc = GetDCObject(hdc);
    if (!dc || count < 0 || (count > 0 && !text) || !size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontInstance* fi = dc->CurrentFont();
    int extra = dc->LengthToDeviceX(dc->st.charExtra);
    // The absolute value keeps extents positive when the X axis is mirrored.
    double toLogical = 1.0 / std::abs(dc->ScaleX());
    bool identity = toLogical == 1.0;
    int x = 0;
    int fitted = 0;
    for (int i = 0; i < count; ++i) {
        char16_t c = text[i];
        // Half of a surrogate pair can only be measured with its neighbour, so it needs the whole
        // text; other units take the direct lookup.
        x += (QChar::isSurrogate(c) ? fi->AdvanceOf(text, count, i) : fi->Advance(c)) + extra;
        int logical = identity ? x : static_cast<int>(std::lround(x * toLogical));
        if (dx) dx[i] = logical;
        // The loop runs on past the limit, because dx is filled for the whole text. With a
        // negative extra the total can shrink again, and the last position within the limit
        // counts.
        if (fit && logical <= maxExtent) fitted = i + 1;
    }
    if (fit) *fit = fitted;
    // Empty text gives a width of 0 but still a full line height.
    size->cx = identity ? x : static_cast<int>(std::lround(x * toLogical));
    size->cy = dc->LengthToLogicalY(fi->ascent + fi->descent);
    return TRUE;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !widths || last < first || last > 0xFFFF) return FALSE;
    FontInstance* fi = dc->CurrentFont();
    // The range includes both ends, so widths needs last - first + 1 entries. The counter is wider
    // than 16 bits, as a char16_t would wrap at 0xFFFF and never pass last. Character extra is not
    // added here.
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = dc->LengthToLogicalX(fi->Advance(static_cast<char16_t>(c)));
    return TRUE;
}

BOOL GetCharWidthW(HDC hdc, UINT first, UINT last, LPINT widths) {
    return GetCharWidth32W(hdc, first, last, widths);
}

BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !widths || last < first || last > 0xFFFF) return FALSE;
    FontInstance* fi = dc->CurrentFont();
    QFontMetricsF fm(fi->font);
    for (UINT c = first; c <= last; ++c) {
        QChar ch(static_cast<char16_t>(c));
        int adv = fi->Advance(static_cast<char16_t>(c));
        int a = static_cast<int>(std::lround(fm.leftBearing(ch)));
        int cc = static_cast<int>(std::lround(fm.rightBearing(ch)));
        // Bearings can exceed the advance, and B must not go negative. Unscaled, an advance of 3
        // with bearings of 2 and 2 would give -1; B becomes 0 and C, set below as the remainder,
        // becomes 1.
        int b = std::max(0, adv - a - cc);
        widths[c - first] = ABC{
            dc->LengthToLogicalX(a) * (a < 0 ? -1 : 1), static_cast<UINT>(dc->LengthToLogicalX(b)),
            adv - a - b == cc ? dc->LengthToLogicalX(cc) * (cc < 0 ? -1 : 1) : 0};
        // Keep A + B + C equal to the advance in logical units.
        int total = dc->LengthToLogicalX(adv);
        widths[c - first].abcC =
            total - widths[c - first].abcA - static_cast<int>(widths[c - first].abcB);
    }
    return TRUE;
}

DWORD GetCharacterPlacementW(HDC hdc, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results,
                             DWORD flags) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !text || count < 0) return 0;
    // At least one entry, so that empty text still has a valid buffer to pass on.
    std::vector<int> cumulative(std::max(count, 1));
    SIZE size{};
    int fit = count;
    // Without GCP_MAXEXTENT the limit is the largest int, so the whole text fits.
    GetTextExtentExPointW(hdc, text, count, (flags & GCP_MAXEXTENT) ? maxExtent : 0x7FFFFFFF, &fit,
                          cumulative.data(), &size);
    int n = (flags & GCP_MAXEXTENT) ? fit : count;
    if (results) {
        // Differences of the rounded totals, so the spacings add up to the reported width: totals
        // of 3, 7 and 10 give 3, 4 and 3.
        if (results->lpDx)
            for (int i = 0; i < n; ++i)
                results->lpDx[i] = cumulative[i] - (i ? cumulative[i - 1] : 0);
        // A caret stands at the left edge of its character, which is the total before it: the same
        // totals give 0, 3 and 7.
        if (results->lpCaretPos)
            for (int i = 0; i < n; ++i)
                results->lpCaretPos[i] = i ? cumulative[i - 1] : 0;
        if (results->lpOrder)
            for (int i = 0; i < n; ++i)
                results->lpOrder[i] = static_cast<UINT>(i);
        if (results->lpOutString) std::copy_n(text, n, results->lpOutString);
        results->nGlyphs = static_cast<UINT>(n);
        results->nMaxFit = n;
    }
    // Width goes in the low word and height in the high word. Under a limit the width covers only
    // the characters that fit.
    int width = n ? cumulative[n - 1] : 0;
    return static_cast<DWORD>(MAKELONG(width, size.cy));
}

// Returns the last value the callback gave, or 1 when no family matched. An empty face name in the
// request lists every family.
int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW font, FONTENUMPROCW proc, LPARAM lParam, DWORD) {
    DC* dc = GetDCObject(hdc);
    if (!proc || !font) return 0;
    QString wanted = FaceOf(*font);
    int result = 1;
    // A family several foundries make is one face name.
    QStringList families;
    for (const QString& listed : QFontDatabase::families())
        if (QString family = FamilyWithoutFoundry(listed); !families.contains(family))
            families.append(family);
    for (const QString& family : families) {
        if (!wanted.isEmpty() && family.compare(wanted, Qt::CaseInsensitive) != 0) continue;
        ENUMLOGFONTEXW elf{};
        LOGFONTW& lf = elf.elfLogFont;
        // A negative height asks for the em size, without internal leading.
        lf.lfHeight = -16;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = font->lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : font->lfCharSet;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfQuality = PROOF_QUALITY;
        bool fixed = QFontDatabase::isFixedPitch(family);
        lf.lfPitchAndFamily = static_cast<BYTE>((fixed ? FIXED_PITCH : VARIABLE_PITCH) |
                                                (fixed ? FF_MODERN : FF_SWISS));
        // Cut to fit the array; the zeroed record provides the terminator, as it does for the
        // style and script names below.
        int n = std::min<int>(static_cast<int>(family.size()), LF_FACESIZE - 1);
        std::copy_n(family.utf16(), n, lf.lfFaceName);
        std::copy_n(family.utf16(),
                    std::min<int>(static_cast<int>(family.size()), LF_FULLFACESIZE - 1),
                    elf.elfFullName);
        const char16_t regular[] = u"Regular";
        std::copy_n(regular, 7, elf.elfStyle);
        const char16_t western[] = u"Western";
        std::copy_n(western, 7, elf.elfScript);
        NEWTEXTMETRICEXW ntm{};
        HFONT probe = CreateFontIndirectW(&lf);
        if (dc) {
            HGDIOBJ old = SelectObject(hdc, probe);
            TEXTMETRICW tm;
            GetTextMetricsW(hdc, &tm);
            // NEWTEXTMETRICW begins with the fields of TEXTMETRICW, so the measured values are
            // copied as a block. Its own flags come after them and are set later.
            std::memcpy(&ntm.ntmTm, &tm, sizeof tm);
            // The caller's font goes back before the probe is deleted, so the context is never
            // left holding a deleted handle.
            SelectObject(hdc, old);
        }
        DeleteObject(probe);
        ntm.ntmTm.ntmFlags = 0x40;            // NTM_REGULAR
        ntm.ntmFontSig.fsCsb[0] = 0x0000000F; // Latin 1 and 2, Cyrillic, Greek
        // The records are locals of this pass: the callback must copy what it wants to keep.
        result = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm),
                      TRUETYPE_FONTTYPE, lParam);
        if (!result) break;
    }
    return result;
}

// Text output.

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
    // Everything is worked out in device pixels first: positions, then the aligned corner, then
    // the clip. Only after that is anything painted.
    DC* dc = GetDCObject(hdc);
    if (!dc || (count && !text)) return FALSE;
    FontInstance* fi = dc->CurrentFont();
    bool updateCp = dc->st.textAlign & TA_UPDATECP;
    if (updateCp) {
        // Under TA_UPDATECP the current position replaces the caller's x and y.
        x = dc->st.cur.x();
        y = dc->st.cur.y();
    }
    // Positions in device pixels, from the caller's logical spacing or the advances.
    std::vector<int> pos(count + 1, 0);
    if (dx) {
        // Each position converts the logical sum so far, so rounding stays within one character
        // instead of growing along the line.
        const int start = dc->ToDevice(x, y).x();
        int lx = 0;
        for (UINT i = 0; i < count; ++i) {
            pos[i] = dc->ToDevice(x + lx, y).x() - start;
            lx += dx[i];
        }
        pos[count] = dc->ToDevice(x + lx, y).x() - start;
    } else {
        std::vector<int> cum;
        DeviceExtents(dc, fi, text, static_cast<int>(count), cum);
        // Right edges become left edges by moving up one place: 12 and 26 give 0, 12 and 26, the
        // last being the full width.
        for (UINT i = 0; i < count; ++i)
            pos[i + 1] = cum[i];
    }
    int width = pos[count];
    QPoint origin = dc->ToDevice(x, y);
    UINT align = dc->st.textAlign;
    int left = origin.x();
    // TA_CENTER contains the TA_RIGHT bit, so it is compared in full and first; a plain bit test
    // would take centred text for right-aligned. TA_BASELINE and TA_BOTTOM overlap in the same way
    // below.
    if ((align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (align & TA_RIGHT)
        left -= width;
    int top = origin.y();
    if ((align & TA_BASELINE) == TA_BASELINE)
        top -= fi->ascent;
    else if (align & TA_BOTTOM)
        top -= fi->ascent + fi->descent;
    // Left-aligned text moves the position right by its width, right-aligned text moves it left,
    // and centred text leaves it. This happens before the painter is fetched, so it also holds
    // when there is nothing to draw on.
    if (updateCp) {
        int lw = dc->LengthToLogicalX(width);
        if (!(align & (TA_RIGHT | TA_CENTER)))
            dc->st.cur.setX(x + lw);
        else if ((align & TA_CENTER) != TA_CENTER)
            dc->st.cur.setX(x - lw);
    }
    QPainter* p = dc->Painter();
    if (!p) return TRUE;
    // The coordinates are already device pixels; a transform left on the painter would be applied
    // on top of them.
    p->resetTransform();
    bool clipped = false;
    QRegion clip = dc->EffectiveClip(&clipped);
    QRect optRect;
    if (rect) optRect = dc->RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    // The rectangle narrows an existing clip, or becomes the clip when there was none.
    if (rect && (options & ETO_CLIPPED))
        clip = clipped ? (clip & QRegion(optRect)) : QRegion(optRect), clipped = true;
    if (clipped) {
        if (clip.isEmpty()) return TRUE;
        p->setClipRegion(clip);
    } else {
        p->setClipping(false);
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // An opaque rectangle is filled whatever the background mode, and even for empty text. It
    // takes the place of the text cell's own background.
    if (rect && (options & ETO_OPAQUE))
        p->fillRect(optRect, ToQColor(dc->st.bkColor));
    else if (dc->st.bkMode == OPAQUE && count)
        p->fillRect(QRect(left, top, width, fi->ascent + fi->descent), ToQColor(dc->st.bkColor));
    if (count) {
        p->setPen(ToQColor(dc->st.textColor));
        DrawGlyphs(p, fi, text, static_cast<int>(count), pos, QPointF(left, top + fi->ascent));
    }
    dc->Touched();
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
    // Checked before the cast, which would turn a negative count into a huge unsigned one.
    if (count < 0) return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

// Builds a cleaned copy of the text, splits it into lines, and then either reports the size or
// draws line by line through TextOutW. Returns the height of all lines in logical units.
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !rect || !text) return 0;
    if (count < 0) {
        count = 0;
        while (text[count])
            ++count;
    }
    // Prefix characters: "&&" is "&", "&x" underlines x (the mark is dropped here).
    std::u16string s;
    s.reserve(count);
    for (int i = 0; i < count; ++i) {
        char16_t c = text[i];
        if (c == u'&' && !(format & DT_NOPREFIX)) {
            // "Save && E&xit" becomes "Save & Exit"; a single mark at the very end is dropped.
            if (i + 1 < count && text[i + 1] == u'&') s.push_back(u'&'), ++i;
            continue;
        }
        if (c == u'\t' && (format & DT_EXPANDTABS)) {
            // A tab is a fixed eight spaces, not a move to the next tab stop.
            s.append(8, u' ');
            continue;
        }
        s.push_back(c);
    }
    TEXTMETRICW tm;
    GetTextMetricsW(hdc, &tm);
    int lineHeight = tm.tmHeight;
    int limit = rect->right - rect->left;
    auto width = [&](size_t from, size_t len) {
        SIZE sz{};
        GetTextExtentPoint32W(hdc, s.data() + from, static_cast<int>(len), &sz);
        return static_cast<int>(sz.cx);
    };
    // Break into lines.
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    auto pushLine = [&](size_t from, size_t len) { lines.emplace_back(from, len); };
    if (format & DT_SINGLELINE) {
        pushLine(0, s.size());
    } else {
        // The comparison includes the end, so empty text gives one empty line and "a" followed by
        // a newline gives two lines.
        while (start <= s.size()) {
            size_t end = start;
            while (end < s.size() && s[end] != u'\n' && s[end] != u'\r')
                ++end;
            size_t paraEnd = end;
            size_t from = start;
            if (format & DT_WORDBREAK) {
                while (from < paraEnd) {
                    size_t lastBreak = std::u16string::npos;
                    size_t i = from;
                    for (; i < paraEnd; ++i) {
                        if (s[i] == u' ') lastBreak = i;
                        // Measures the whole stretch from the line's start each time. The i > from
                        // test lets one character through even when it is wider than the limit.
                        if (width(from, i - from + 1) > limit && i > from) break;
                    }
                    if (i >= paraEnd) {
                        pushLine(from, paraEnd - from);
                        from = paraEnd;
                        break;
                    }
                    // With 10 units a character and a limit of 50, "one two six" overflows at the
                    // "w", cuts at the space before it, and ends as three lines of one word each.
                    size_t cut =
                        lastBreak != std::u16string::npos && lastBreak > from ? lastBreak : i;
                    // A word longer than the line stays whole on a line of its own.
                    if (lastBreak == std::u16string::npos || lastBreak < from) {
                        size_t w = from;
                        while (w < paraEnd && s[w] != u' ')
                            ++w;
                        cut = w;
                    }
                    pushLine(from, cut - from);
                    from = cut;
                    // Spaces at a break belong to neither line, so the next one starts on a word.
                    while (from < paraEnd && s[from] == u' ')
                        ++from;
                }
                // The wrapping loop adds nothing for an empty paragraph; this keeps the blank
                // line.
                if (start == paraEnd) pushLine(start, 0);
            } else {
                pushLine(start, paraEnd - start);
            }
            if (end >= s.size()) break;
            start = end + 1;
            // A carriage return with its line feed counts as one break.
            if (s[end] == u'\r' && start < s.size() && s[start] == u'\n') ++start;
        }
    }
    int total = static_cast<int>(lines.size()) * lineHeight;
    int maxWidth = 0;
    for (auto& [from, len] : lines)
        maxWidth = std::max(maxWidth, width(from, len));
    // Measuring leaves the left and top edges and the context's state alone. The right edge
    // follows the widest line, so an unbroken long word can make the rectangle wider than it was.
    if (format & DT_CALCRECT) {
        if (!(format & DT_SINGLELINE) && !(format & DT_WORDBREAK))
            rect->right = rect->left + maxWidth;
        else if (format & DT_WORDBREAK)
            rect->right = rect->left + maxWidth;
        else
            rect->right = rect->left + maxWidth;
        rect->bottom = rect->top + total;
        return total;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    // x and y below are top left corners, so the context's alignment is set to match. This also
    // clears TA_UPDATECP, under which TextOutW would ignore them.
    UINT oldAlign = SetTextAlign(hdc, TA_TOP | TA_LEFT);
    int saved = 0;
    if (!(format & DT_NOCLIP)) {
        saved = SaveDC(hdc);
        IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    }
    for (auto& [from, len] : lines) {
        int w = width(from, len);
        int x = rect->left;
        // A line wider than the rectangle gets a negative offset and sticks out on both sides.
        if (format & DT_CENTER)
            x = rect->left + (limit - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        TextOutW(hdc, x, y, s.data() + from, static_cast<int>(len));
        y += lineHeight;
    }
    // The state was saved after the alignment was changed, so restoring it brings the temporary
    // alignment back; the caller's own must be set last.
    if (saved) RestoreDC(hdc, saved);
    SetTextAlign(hdc, oldAlign);
    return total;
}
