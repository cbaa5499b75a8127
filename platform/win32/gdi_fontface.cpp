// Font faces of the GDI family: a logical font's face name resolved to an installed
// family (metric-compatible substitutes for the common Windows and PostScript faces),
// the shared instances of a font at one pixel size, and the per-character fallback to
// another installed face for what a face cannot draw.
#include "platform/win32/gdi_internal.h"
#include "platform/win32/text_format.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

namespace platform::gdi {

namespace {

// A face name without case, spaces, hyphens and underscores: "Times-Roman", "Times Roman"
// and "TimesRoman" are one name.
QString Folded(const QString& face) {
    QString out;
    out.reserve(face.size());
    for (QChar c : face)
        if (c != u' ' && c != u'-' && c != u'_') out.append(c.toLower());
    return out;
}

} // namespace

QString FamilyWithoutFoundry(const QString& family) {
    // The database names a family that several foundries make "Name [foundry]".
    const qsizetype bracket = family.lastIndexOf(QLatin1String(" ["));
    return bracket > 0 && family.endsWith(u']') ? family.left(bracket) : family;
}

namespace {

// Families that stand for a requested face, first installed one wins: the
// metric-compatible substitutes of the Windows and PostScript base faces (so that text
// takes the width it was designed for), and faces holding the symbol sets.
struct Substitute {
    const char* face; // folded
    const char* families[3];
};
constexpr Substitute kSubstitutes[] = {
    {"times", {"Liberation Serif", "Nimbus Roman"}},
    {"timesroman", {"Liberation Serif", "Nimbus Roman"}},
    {"timesnewroman", {"Liberation Serif", "Nimbus Roman"}},
    {"timesnewromanps", {"Liberation Serif", "Nimbus Roman"}},
    {"tmsrmn", {"Liberation Serif", "Nimbus Roman"}},
    {"msserif", {"Liberation Serif", "Nimbus Roman"}},
    {"serif", {"Liberation Serif", "Nimbus Roman"}},
    {"roman", {"Liberation Serif", "Nimbus Roman"}},
    {"arial", {"Liberation Sans", "Nimbus Sans"}},
    {"arialmt", {"Liberation Sans", "Nimbus Sans"}},
    {"helvetica", {"Liberation Sans", "Nimbus Sans"}},
    {"helv", {"Liberation Sans", "Nimbus Sans"}},
    {"mssansserif", {"Liberation Sans", "Nimbus Sans"}},
    {"microsoftsansserif", {"Liberation Sans", "Nimbus Sans"}},
    {"segoeui", {"Liberation Sans", "Nimbus Sans"}},
    {"sansserif", {"Liberation Sans", "Nimbus Sans"}},
    {"sans", {"Liberation Sans", "Nimbus Sans"}},
    {"swiss", {"Liberation Sans", "Nimbus Sans"}},
    {"tahoma", {"DejaVu Sans", "Liberation Sans"}},
    {"verdana", {"DejaVu Sans", "Liberation Sans"}},
    {"arialnarrow", {"Liberation Sans Narrow", "Nimbus Sans Narrow"}},
    {"helveticanarrow", {"Liberation Sans Narrow", "Nimbus Sans Narrow"}},
    {"courier", {"Liberation Mono", "Nimbus Mono PS"}},
    {"couriernew", {"Liberation Mono", "Nimbus Mono PS"}},
    {"monospace", {"Liberation Mono", "Nimbus Mono PS"}},
    {"mono", {"Liberation Mono", "Nimbus Mono PS"}},
    {"modern", {"Liberation Mono", "Nimbus Mono PS"}},
    {"symbol", {"Standard Symbols PS", "DejaVu Sans"}},
    {"symbolmt", {"Standard Symbols PS", "DejaVu Sans"}},
    {"zapfdingbats", {"D050000L", "DejaVu Sans"}},
    {"itczapfdingbats", {"D050000L", "DejaVu Sans"}},
    {"dingbats", {"D050000L", "DejaVu Sans"}},
};

// The installed family of that name. The font database also lists the names the system's
// font configuration stands for other faces ("Serif", "Monospace", "Symbol"): such a name
// is no face of its own and does not count.
QString Installed(const QStringList& families, const QString& wanted) {
    for (const QString& listed : families) {
        const QString have = FamilyWithoutFoundry(listed);
        if (have.compare(wanted, Qt::CaseInsensitive) != 0) continue;
        QFont probe(have);
        probe.setStyleStrategy(QFont::PreferOutline);
        if (FamilyWithoutFoundry(QFontInfo(probe).family()).compare(have, Qt::CaseInsensitive) == 0)
            return have;
    }
    return QString();
}

QString FirstInstalled(const QStringList& families, const char* const* candidates, int count) {
    for (int i = 0; i < count && candidates[i]; ++i)
        if (QString have = Installed(families, QLatin1String(candidates[i])); !have.isEmpty())
            return have;
    return QString();
}

// The kind of face an unknown name asks for, from the words in it, else from the
// logical font's pitch and family bits: 0 sans, 1 serif, 2 fixed pitch.
int KindOf(const QString& folded, BYTE pitchAndFamily) {
    if (folded.contains(u"mono") || folded.contains(u"courier") || folded.contains(u"typewriter"))
        return 2;
    if (!folded.contains(u"sans") &&
        (folded.contains(u"serif") || folded.contains(u"roman") || folded.contains(u"times")))
        return 1;
    if (folded.contains(u"sans") || folded.contains(u"gothic") || folded.contains(u"grotesk"))
        return 0;
    int family = pitchAndFamily & 0xF0;
    if ((pitchAndFamily & 0x03) == FIXED_PITCH || family == FF_MODERN) return 2;
    return family == FF_ROMAN ? 1 : 0;
}

// A requested face that no installed family or substitute stands for is told once per
// process on the debug channel.
void ReportMissing(const QString& face, const QString& used) {
    static std::mutex mutex;
    static std::set<QString> told;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!told.insert(Folded(face)).second) return;
    }
    QString text = QStringLiteral("Font family \"%1\" is not installed; \"%2\" is used instead.\n")
                       .arg(face, used);
    OutputDebugStringW(reinterpret_cast<const WCHAR*>(text.utf16()));
}

// The installed family for a requested face: the face itself when installed, else its
// substitute, else a family of the kind the name or the pitch and family bits ask for.
QString ResolveFamily(const QString& face, BYTE pitchAndFamily) {
    static std::mutex mutex;
    static std::map<std::pair<QString, int>, QString> cache;
    const std::pair<QString, int> key{Folded(face), pitchAndFamily};
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
    }
    const QStringList families = QFontDatabase::families();
    // A face name may still be a family list ("Times, serif", quoted names): the first
    // candidate that is installed or has a substitute wins.
    QStringList candidates;
    for (QString candidate : face.split(u',', Qt::SkipEmptyParts)) {
        candidate = candidate.trimmed();
        if (candidate.size() >= 2 && (candidate.front() == u'"' || candidate.front() == u'\''))
            candidate =
                candidate.mid(1, candidate.back() == candidate.front() ? candidate.size() - 2
                                                                       : candidate.size() - 1);
        if (!candidate.isEmpty()) candidates.append(candidate);
    }
    QString result;
    for (const QString& candidate : candidates) {
        result = Installed(families, candidate);
        const QString folded = Folded(candidate);
        for (const Substitute& s : kSubstitutes)
            if (result.isEmpty() && folded == QLatin1String(s.face))
                result = FirstInstalled(families, s.families, 3);
        if (!result.isEmpty()) break;
    }
    if (result.isEmpty()) {
        static const char* const kByKind[3][3] = {
            {"Liberation Sans", "Nimbus Sans", "DejaVu Sans"},
            {"Liberation Serif", "Nimbus Roman", "DejaVu Serif"},
            {"Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono"}};
        const QString first = candidates.isEmpty() ? QString() : Folded(candidates.front());
        result = FirstInstalled(families, kByKind[KindOf(first, pitchAndFamily)], 3);
        if (result.isEmpty()) result = face.isEmpty() ? QStringLiteral("Sans Serif") : face;
        if (!face.isEmpty()) ReportMissing(face, result);
    }
    std::lock_guard<std::mutex> lock(mutex);
    cache[key] = result;
    return result;
}

// Whether a character is drawn with a glyph at all (controls and format marks are not,
// so they never ask for another face).
bool WantsGlyph(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// The installed family that draws a character a face lacks: the common complete faces
// first, then every family the font database knows; empty when none does.
QString FallbackFamilyFor(char32_t c) {
    static std::mutex mutex;
    static std::unordered_map<char32_t, QString> chosen;
    static std::map<QString, QRawFont> probes;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = chosen.find(c);
    if (it != chosen.end()) return it->second;
    QStringList order = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                         QStringLiteral("DejaVu Serif"), QStringLiteral("Standard Symbols PS"),
                         QStringLiteral("D050000L")};
    order += QFontDatabase::families();
    QString found;
    for (const QString& family : order) {
        auto probe = probes.find(family);
        if (probe == probes.end()) {
            QFont font(FamilyWithoutFoundry(family));
            font.setPixelSize(12);
            QRawFont raw = QRawFont::fromFont(font);
            // A family the database does not have comes back as another one.
            if (raw.isValid() &&
                FamilyWithoutFoundry(raw.familyName())
                        .compare(FamilyWithoutFoundry(family), Qt::CaseInsensitive) != 0)
                raw = QRawFont();
            probe = probes.emplace(family, raw).first;
        }
        if (probe->second.isValid() && probe->second.supportsCharacter(uint(c))) {
            found = FamilyWithoutFoundry(family);
            break;
        }
    }
    chosen.emplace(c, found);
    return found;
}

int RoundedAdvance(const QFont& font, const QString& text) {
    return static_cast<int>(std::lround(QFontMetricsF(font).horizontalAdvance(text)));
}

} // namespace

QString FaceOf(const LOGFONTW& lf) {
    int n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n])
        ++n;
    return QString::fromUtf16(lf.lfFaceName, n);
}

FaceMetrics::Block& FaceMetrics::BlockOf(char16_t c) {
    std::unique_ptr<Block>& block = blocks_[c >> 8];
    if (!block) {
        block = std::make_unique<Block>();
        block->advance.fill(-1);
    }
    return *block;
}

const QRawFont& FaceMetrics::RawFace(int index) {
    if (index > 0 && index <= static_cast<int>(fallbacks_.size())) return fallbacks_[index - 1].raw;
    if (!raw_) raw_ = QRawFont::fromFont(font_);
    return *raw_;
}

const QFont& FaceMetrics::FontOfFace(int index) const {
    return index > 0 ? fallbacks_[index - 1].font : font_;
}

int FaceMetrics::FindFace(char32_t c) {
    if (!WantsGlyph(c) || RawFace(0).supportsCharacter(uint(c))) return 0;
    const QString family = FallbackFamilyFor(c);
    if (family.isEmpty()) return 0;
    for (size_t i = 0; i < fallbacks_.size(); ++i)
        if (fallbacks_[i].font.family() == family) return static_cast<int>(i) + 1;
    if (fallbacks_.size() >= 254) return 0;
    // The same size, weight, slant and stretch as the own face.
    QFont font = font_;
    font.setFamily(family);
    fallbacks_.push_back(Fallback{font, QRawFont::fromFont(font)});
    return static_cast<int>(fallbacks_.size());
}

int FaceMetrics::FaceIndexOf(char32_t c) {
    if (c > 0xFFFF) return FindFace(c);
    Block& block = BlockOf(static_cast<char16_t>(c));
    if (block.advance[c & 0xFF] < 0) Advance(static_cast<char16_t>(c));
    return block.face[c & 0xFF];
}

int FaceMetrics::Advance(char16_t c) {
    Block& block = BlockOf(c);
    int16_t& slot = block.advance[c & 0xFF];
    if (slot < 0) {
        const int face = QChar::isSurrogate(c) ? 0 : FindFace(c);
        block.face[c & 0xFF] = static_cast<uint8_t>(face);
        slot = static_cast<int16_t>(
            std::clamp(RoundedAdvance(FontOfFace(face), QString(QChar(c))), 0, int(INT16_MAX)));
    }
    return slot;
}

int FaceMetrics::AdvanceOfCodePoint(char32_t c) {
    return RoundedAdvance(FontOfFace(FindFace(c)), QString::fromUcs4(&c, 1));
}

int FontInstance::AdvanceOf(const char16_t* text, int count, int index) {
    char16_t c = text[index];
    if (QChar::isHighSurrogate(c) && index + 1 < count && QChar::isLowSurrogate(text[index + 1]))
        return face->AdvanceOfCodePoint(QChar::surrogateToUcs4(c, text[index + 1]));
    if (QChar::isLowSurrogate(c) && index > 0 && QChar::isHighSurrogate(text[index - 1])) return 0;
    return Advance(c);
}

namespace {

struct FaceKey {
    QString family;
    int weight;
    bool italic;
    int pixelHeight;
    int pixelWidth;
    auto Tie() const { return std::tie(family, weight, italic, pixelHeight, pixelWidth); }
    bool operator<(const FaceKey& other) const { return Tie() < other.Tie(); }
};

struct InstanceKey {
    FaceKey face;
    bool underline;
    bool strikeOut;
    auto Tie() const { return std::tie(face, underline, strikeOut); }
    bool operator<(const InstanceKey& other) const { return Tie() < other.Tie(); }
};

// Instances nobody holds stay cached up to this many; beyond it they are dropped.
constexpr size_t kKeptInstances = 256;

std::mutex instanceMutex;
std::map<InstanceKey, std::shared_ptr<FontInstance>> instances;
std::map<FaceKey, std::shared_ptr<FaceMetrics>> faces;

// The pixel height of a font whose logical height is its cell height (ascent + descent):
// the em size whose cell has that height, per family.
int PixelForCellHeight(const QFont& font, double cell) {
    static std::mutex mutex;
    static std::map<QString, double> emPerCell;
    const QString key = font.family() + QChar(u'|') + QString::number(font.weight()) +
                        (font.italic() ? QStringLiteral("i") : QString());
    double ratio = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = emPerCell.find(key);
        if (it != emPerCell.end()) ratio = it->second;
    }
    if (ratio == 0) {
        QFont ref = font;
        ref.setPixelSize(1000);
        QFontMetricsF fm(ref);
        ratio = 1000.0 / (fm.ascent() + fm.descent());
        std::lock_guard<std::mutex> lock(mutex);
        emPerCell[key] = ratio;
    }
    return static_cast<int>(std::lround(cell * ratio));
}

void DropUnheldInstances() {
    if (instances.size() <= kKeptInstances) return;
    for (auto it = instances.begin(); it != instances.end();)
        it = it->second.use_count() == 1 ? instances.erase(it) : std::next(it);
    for (auto it = faces.begin(); it != faces.end();)
        it = it->second.use_count() == 1 ? faces.erase(it) : std::next(it);
}

} // namespace

std::shared_ptr<FontInstance> FontInstanceFor(const LOGFONTW& lf, double scaleY, double scaleX) {
    QString family = ResolveFamily(FaceOf(lf), lf.lfPitchAndFamily);
    QFont font(family);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setWeight(lf.lfWeight == 0
                       ? QFont::Normal
                       : static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    // Height: negative is the em height, positive the cell height (ascent + descent).
    int logical = lf.lfHeight;
    int pixel;
    if (logical == 0)
        pixel = static_cast<int>(std::lround(12.0 * 96 / 72));
    else if (logical < 0)
        pixel = static_cast<int>(std::lround(-logical * std::abs(scaleY)));
    else
        pixel = PixelForCellHeight(font, logical * std::abs(scaleY));
    pixel = std::max(pixel, 1);
    int widthPx =
        lf.lfWidth ? std::max(1, static_cast<int>(std::lround(std::abs(lf.lfWidth * scaleX)))) : 0;
    const InstanceKey key{FaceKey{family, font.weight(), font.italic(), pixel, widthPx},
                          lf.lfUnderline != 0, lf.lfStrikeOut != 0};
    std::lock_guard<std::mutex> lock(instanceMutex);
    auto it = instances.find(key);
    if (it != instances.end()) return it->second;
    DropUnheldInstances();
    font.setPixelSize(pixel);
    if (widthPx) {
        QFontMetricsF plain(font);
        double avg = plain.averageCharWidth();
        if (avg > 0)
            font.setStretch(
                std::clamp(static_cast<int>(std::lround(widthPx * 100.0 / avg)), 1, 4000));
    }
    std::shared_ptr<FaceMetrics>& face = faces[key.face];
    if (!face) face = std::make_shared<FaceMetrics>(font);
    auto inst = std::make_shared<FontInstance>();
    inst->face = face;
    inst->font = font;
    inst->font.setUnderline(key.underline);
    inst->font.setStrikeOut(key.strikeOut);
    inst->pixelHeight = pixel;
    QFontMetricsF fm(font);
    inst->ascent = static_cast<int>(std::lround(fm.ascent()));
    inst->descent = static_cast<int>(std::lround(fm.descent()));
    inst->internalLeading = std::max(0, inst->ascent + inst->descent - pixel);
    inst->externalLeading = std::max(0, static_cast<int>(std::lround(fm.leading())));
    inst->aveCharWidth = inst->Advance(u'x');
    inst->maxCharWidth = static_cast<int>(std::lround(fm.maxWidth()));
    inst->fixedPitch = QFontInfo(font).fixedPitch();
    instances[key] = inst;
    return inst;
}

size_t CachedFontInstances() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    return instances.size() + faces.size();
}

} // namespace platform::gdi
