// Fonts and text: logical fonts resolved to installed faces (metric-compatible
// substitutes for the common Windows faces), metrics and whole-pixel advances measured at
// the device's resolution, text output and DrawTextW.
#include "platform/win32/gdi_internal.h"
#include "platform/win32/user.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>

#include <cmath>
#include <map>
#include <mutex>

namespace platform::gdi {

namespace {

QString FaceOf(const LOGFONTW& lf) {
    int n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n])
        ++n;
    return QString::fromUtf16(lf.lfFaceName, n);
}

// The installed family for a requested face: the face itself when installed, else its
// metric-compatible substitute, else a family of the requested kind.
QString ResolveFamily(const QString& face, BYTE pitchAndFamily) {
    static std::mutex mutex;
    static std::map<QString, QString> cache;
    QString key = face.toLower() + QChar(u'|') + QString::number(pitchAndFamily);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    static const std::pair<const char*, const char*> substitutes[] = {
        {"arial", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"},
        {"microsoft sans serif", "Liberation Sans"},
        {"tahoma", "DejaVu Sans"},
        {"verdana", "DejaVu Sans"},
        {"segoe ui", "Liberation Sans"},
        {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},
        {"ms serif", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
        {"arial narrow", "Liberation Sans Narrow"},
    };
    QString result;
    const QStringList families = QFontDatabase::families();
    auto installed = [&](const QString& f) {
        for (const QString& have : families)
            if (have.compare(f, Qt::CaseInsensitive) == 0) return have;
        return QString();
    };
    if (!face.isEmpty()) result = installed(face);
    if (result.isEmpty())
        for (auto& [from, to] : substitutes)
            if (face.compare(QLatin1String(from), Qt::CaseInsensitive) == 0)
                result = installed(QLatin1String(to));
    if (result.isEmpty()) {
        int family = pitchAndFamily & 0xF0;
        if ((pitchAndFamily & 0x03) == FIXED_PITCH || family == FF_MODERN)
            result = installed(QStringLiteral("Liberation Mono"));
        else if (family == FF_ROMAN)
            result = installed(QStringLiteral("Liberation Serif"));
        else
            result = installed(QStringLiteral("Liberation Sans"));
        if (result.isEmpty()) result = face.isEmpty() ? QStringLiteral("Sans Serif") : face;
    }
    cache[key] = result;
    return result;
}

struct InstanceKey {
    HGDIOBJ font;
    int pixelHeight;
    int pixelWidth;
    auto operator<=>(const InstanceKey&) const = default;
};

std::mutex instanceMutex;
std::map<InstanceKey, std::unique_ptr<FontInstance>> instances;

FontInstance* MakeInstance(HGDIOBJ handle, const LOGFONTW& lf, double scaleY, double scaleX) {
    QString family = ResolveFamily(FaceOf(lf), lf.lfPitchAndFamily);
    QFont font(family);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setWeight(lf.lfWeight == 0
                       ? QFont::Normal
                       : static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    // Height: negative is the em height, positive the cell height (ascent + descent).
    int logical = lf.lfHeight;
    int pixel;
    if (logical == 0) {
        pixel = static_cast<int>(std::lround(12.0 * 96 / 72));
    } else if (logical < 0) {
        pixel = static_cast<int>(std::lround(-logical * std::abs(scaleY)));
    } else {
        QFont ref = font;
        ref.setPixelSize(1000);
        QFontMetricsF fm(ref);
        double cell = logical * std::abs(scaleY);
        pixel = static_cast<int>(std::lround(cell * 1000.0 / (fm.ascent() + fm.descent())));
    }
    pixel = std::max(pixel, 1);
    int widthPx =
        lf.lfWidth ? std::max(1, static_cast<int>(std::lround(std::abs(lf.lfWidth * scaleX)))) : 0;
    InstanceKey key{handle, pixel, widthPx};
    std::lock_guard<std::mutex> lock(instanceMutex);
    auto it = instances.find(key);
    if (it != instances.end()) return it->second.get();
    auto inst = std::make_unique<FontInstance>();
    font.setPixelSize(pixel);
    if (widthPx) {
        QFontMetricsF plain(font);
        double avg = plain.averageCharWidth();
        if (avg > 0)
            font.setStretch(
                std::clamp(static_cast<int>(std::lround(widthPx * 100.0 / avg)), 1, 4000));
    }
    inst->font = font;
    inst->pixelHeight = pixel;
    QFontMetricsF fm(font);
    inst->ascent = static_cast<int>(std::lround(fm.ascent()));
    inst->descent = static_cast<int>(std::lround(fm.descent()));
    inst->internalLeading = std::max(0, inst->ascent + inst->descent - pixel);
    inst->externalLeading = std::max(0, static_cast<int>(std::lround(fm.leading())));
    inst->advances = std::make_unique<std::array<int16_t, 65536>>();
    inst->advances->fill(-1);
    inst->aveCharWidth = inst->Advance(u'x');
    inst->maxCharWidth = static_cast<int>(std::lround(fm.maxWidth()));
    auto* raw = inst.get();
    instances[key] = std::move(inst);
    return raw;
}

} // namespace

int FontInstance::Advance(char16_t c) {
    int16_t& slot = (*advances)[c];
    if (slot < 0) {
        QFontMetricsF fm(font);
        slot = static_cast<int16_t>(std::lround(fm.horizontalAdvance(QChar(c))));
    }
    return slot;
}

int FontInstance::AdvanceOf(const char16_t* text, int count, int index) {
    char16_t c = text[index];
    if (QChar::isHighSurrogate(c) && index + 1 < count && QChar::isLowSurrogate(text[index + 1])) {
        QFontMetricsF fm(font);
        return static_cast<int>(
            std::lround(fm.horizontalAdvance(QString::fromUtf16(text + index, 2))));
    }
    if (QChar::isLowSurrogate(c) && index > 0 && QChar::isHighSurrogate(text[index - 1])) return 0;
    return Advance(c);
}

FontInstance* DC::CurrentFont() {
    double scale = ScaleY() * 1000003.0 + ScaleX();
    if (fontInstance && fontInstanceFor == st.font && fontInstanceScale == scale)
        return fontInstance;
    auto* f = LookupAs<Font>(st.font, Kind::Font);
    if (!f) {
        st.font = GetStockObject(SYSTEM_FONT);
        f = LookupAs<Font>(st.font, Kind::Font);
    }
    fontInstance = MakeInstance(st.font, f->lf, ScaleY(), ScaleX());
    fontInstanceFor = st.font;
    fontInstanceScale = scale;
    return fontInstance;
}

} // namespace platform::gdi

using namespace platform::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_unique<Font>();
    f->lf = *font;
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
    for (int i = 0; faceName && faceName[i] && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = faceName[i];
    return CreateFontIndirectW(&lf);
}

namespace {

void FillMetrics(DC* dc, FontInstance* fi, TEXTMETRICW* tm) {
    auto ly = [&](int v) { return dc->LengthToLogicalY(v); };
    auto lx = [&](int v) { return dc->LengthToLogicalX(v); };
    auto* f = LookupAs<Font>(dc->st.font, Kind::Font);
    *tm = TEXTMETRICW{};
    tm->tmAscent = ly(fi->ascent);
    tm->tmDescent = ly(fi->descent);
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading = ly(fi->internalLeading);
    tm->tmExternalLeading = ly(fi->externalLeading);
    tm->tmAveCharWidth = lx(fi->aveCharWidth);
    tm->tmMaxCharWidth = lx(fi->maxCharWidth);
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
    bool fixed = QFontInfo(fi->font).fixedPitch();
    // The low bit set means a variable pitch, as the system's inverted flag does.
    tm->tmPitchAndFamily =
        static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                          (f ? (f->lf.lfPitchAndFamily & 0xF0) : FF_SWISS));
    tm->tmCharSet = f && f->lf.lfCharSet != DEFAULT_CHARSET ? f->lf.lfCharSet : ANSI_CHARSET;
}

// Cumulative device advances of the text (with the context's character extra).
void DeviceExtents(DC* dc, FontInstance* fi, const char16_t* text, int count,
                   std::vector<int>& out) {
    out.resize(count);
    int extra = dc->LengthToDeviceX(dc->st.charExtra);
    int x = 0;
    for (int i = 0; i < count; ++i) {
        x += fi->AdvanceOf(text, count, i) + extra;
        out[i] = x;
    }
}

} // namespace

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !metrics) return FALSE;
    FillMetrics(dc, dc->CurrentFont(), metrics);
    return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return 0;
    QString family = QFontInfo(dc->CurrentFont()->font).family();
    if (!face) return static_cast<int>(family.size()) + 1;
    int n = std::min<int>(static_cast<int>(family.size()), count - 1);
    if (n < 0) return 0;
    std::copy_n(family.utf16(), n, face);
    face[n] = 0;
    return n + 1;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
    return GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx,
                           SIZE* size) {
    DC* dc = GetDCObject(hdc);
    if (!dc || count < 0 || (count > 0 && !text) || !size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontInstance* fi = dc->CurrentFont();
    int extra = dc->LengthToDeviceX(dc->st.charExtra);
    double toLogical = 1.0 / std::abs(dc->ScaleX());
    bool identity = toLogical == 1.0;
    int x = 0;
    int fitted = 0;
    for (int i = 0; i < count; ++i) {
        char16_t c = text[i];
        x += (QChar::isSurrogate(c) ? fi->AdvanceOf(text, count, i) : fi->Advance(c)) + extra;
        int logical = identity ? x : static_cast<int>(std::lround(x * toLogical));
        if (dx) dx[i] = logical;
        if (fit && logical <= maxExtent) fitted = i + 1;
    }
    if (fit) *fit = fitted;
    size->cx = identity ? x : static_cast<int>(std::lround(x * toLogical));
    size->cy = dc->LengthToLogicalY(fi->ascent + fi->descent);
    return TRUE;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !widths || last < first || last > 0xFFFF) return FALSE;
    FontInstance* fi = dc->CurrentFont();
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
    std::vector<int> cumulative(std::max(count, 1));
    SIZE size{};
    int fit = count;
    GetTextExtentExPointW(hdc, text, count, (flags & GCP_MAXEXTENT) ? maxExtent : 0x7FFFFFFF, &fit,
                          cumulative.data(), &size);
    int n = (flags & GCP_MAXEXTENT) ? fit : count;
    if (results) {
        if (results->lpDx)
            for (int i = 0; i < n; ++i)
                results->lpDx[i] = cumulative[i] - (i ? cumulative[i - 1] : 0);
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
    int width = n ? cumulative[n - 1] : 0;
    return static_cast<DWORD>(MAKELONG(width, size.cy));
}

int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW font, FONTENUMPROCW proc, LPARAM lParam, DWORD) {
    DC* dc = GetDCObject(hdc);
    if (!proc || !font) return 0;
    QString wanted = FaceOf(*font);
    int result = 1;
    for (const QString& family : QFontDatabase::families()) {
        if (!wanted.isEmpty() && family.compare(wanted, Qt::CaseInsensitive) != 0) continue;
        ENUMLOGFONTEXW elf{};
        LOGFONTW& lf = elf.elfLogFont;
        lf.lfHeight = -16;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = font->lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : font->lfCharSet;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfQuality = PROOF_QUALITY;
        bool fixed = QFontDatabase::isFixedPitch(family);
        lf.lfPitchAndFamily = static_cast<BYTE>((fixed ? FIXED_PITCH : VARIABLE_PITCH) |
                                                (fixed ? FF_MODERN : FF_SWISS));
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
            std::memcpy(&ntm.ntmTm, &tm, sizeof tm);
            SelectObject(hdc, old);
        }
        DeleteObject(probe);
        ntm.ntmTm.ntmFlags = 0x40;            // NTM_REGULAR
        ntm.ntmFontSig.fsCsb[0] = 0x0000000F; // Latin 1 and 2, Cyrillic, Greek
        result = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm),
                      TRUETYPE_FONTTYPE, lParam);
        if (!result) break;
    }
    return result;
}

// Text output.

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
    DC* dc = GetDCObject(hdc);
    if (!dc || (count && !text)) return FALSE;
    FontInstance* fi = dc->CurrentFont();
    bool updateCp = dc->st.textAlign & TA_UPDATECP;
    if (updateCp) {
        x = dc->st.cur.x();
        y = dc->st.cur.y();
    }
    // Positions in device pixels, from the caller's logical spacing or the advances.
    std::vector<int> pos(count + 1, 0);
    if (dx) {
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
        for (UINT i = 0; i < count; ++i)
            pos[i + 1] = cum[i];
    }
    int width = pos[count];
    QPoint origin = dc->ToDevice(x, y);
    UINT align = dc->st.textAlign;
    int left = origin.x();
    if ((align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (align & TA_RIGHT)
        left -= width;
    int top = origin.y();
    if ((align & TA_BASELINE) == TA_BASELINE)
        top -= fi->ascent;
    else if (align & TA_BOTTOM)
        top -= fi->ascent + fi->descent;
    if (updateCp) {
        int lw = dc->LengthToLogicalX(width);
        if (!(align & (TA_RIGHT | TA_CENTER)))
            dc->st.cur.setX(x + lw);
        else if ((align & TA_CENTER) != TA_CENTER)
            dc->st.cur.setX(x - lw);
    }
    QPainter* p = dc->Painter();
    if (!p) return TRUE;
    p->resetTransform();
    bool clipped = false;
    QRegion clip = dc->EffectiveClip(&clipped);
    QRect optRect;
    if (rect) optRect = dc->RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    if (rect && (options & ETO_CLIPPED))
        clip = clipped ? (clip & QRegion(optRect)) : QRegion(optRect), clipped = true;
    if (clipped) {
        if (clip.isEmpty()) return TRUE;
        p->setClipRegion(clip);
    } else {
        p->setClipping(false);
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (rect && (options & ETO_OPAQUE))
        p->fillRect(optRect, ToQColor(dc->st.bkColor));
    else if (dc->st.bkMode == OPAQUE && count)
        p->fillRect(QRect(left, top, width, fi->ascent + fi->descent), ToQColor(dc->st.bkColor));
    if (count) {
        // Runs of one font follow each other: its raw font is looked up once for them.
        thread_local QFont rawFor;
        thread_local QRawFont rawOfFont;
        if (!rawOfFont.isValid() || !(rawFor == fi->font)) {
            rawOfFont = QRawFont::fromFont(fi->font);
            rawFor = fi->font;
        }
        const QRawFont& raw = rawOfFont;
        QString s = QString::fromUtf16(text, static_cast<qsizetype>(count));
        QList<quint32> glyphs = raw.glyphIndexesForString(s);
        QList<QPointF> points;
        points.reserve(glyphs.size());
        // One glyph per code point: surrogate pairs share the first unit's position.
        int unit = 0;
        for (qsizetype g = 0; g < glyphs.size() && unit < static_cast<int>(count); ++g) {
            points.append(QPointF(left + pos[unit], top + fi->ascent));
            unit += QChar::isHighSurrogate(text[unit]) ? 2 : 1;
        }
        glyphs.resize(points.size());
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(points);
        run.setUnderline(fi->font.underline());
        run.setStrikeOut(fi->font.strikeOut());
        p->setPen(ToQColor(dc->st.textColor));
        p->drawGlyphRun(QPointF(0, 0), run);
    }
    dc->Touched();
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
    if (count < 0) return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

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
            if (i + 1 < count && text[i + 1] == u'&') s.push_back(u'&'), ++i;
            continue;
        }
        if (c == u'\t' && (format & DT_EXPANDTABS)) {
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
                        if (width(from, i - from + 1) > limit && i > from) break;
                    }
                    if (i >= paraEnd) {
                        pushLine(from, paraEnd - from);
                        from = paraEnd;
                        break;
                    }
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
                    while (from < paraEnd && s[from] == u' ')
                        ++from;
                }
                if (start == paraEnd) pushLine(start, 0);
            } else {
                pushLine(start, paraEnd - start);
            }
            if (end >= s.size()) break;
            start = end + 1;
            if (s[end] == u'\r' && start < s.size() && s[start] == u'\n') ++start;
        }
    }
    int total = static_cast<int>(lines.size()) * lineHeight;
    int maxWidth = 0;
    for (auto& [from, len] : lines)
        maxWidth = std::max(maxWidth, width(from, len));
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
    UINT oldAlign = SetTextAlign(hdc, TA_TOP | TA_LEFT);
    int saved = 0;
    if (!(format & DT_NOCLIP)) {
        saved = SaveDC(hdc);
        IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    }
    for (auto& [from, len] : lines) {
        int w = width(from, len);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (limit - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        TextOutW(hdc, x, y, s.data() + from, static_cast<int>(len));
        y += lineHeight;
    }
    if (saved) RestoreDC(hdc, saved);
    SetTextAlign(hdc, oldAlign);
    return total;
}
