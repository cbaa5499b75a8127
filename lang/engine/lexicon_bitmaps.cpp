// The pictures on the translation viewer's language and direction buttons: the flags of
// Czech, German and English and the two direction arrows, drawn pixel by pixel here.
#include "lang/engine/lexicon_bitmaps.h"

#include "platform/win32/user.h"

#include <cstdint>

namespace lexmora {
namespace {

constexpr int kFlagWidth = 20, kFlagHeight = 13;
constexpr int kArrowWidth = 24, kArrowHeight = 11;

constexpr uint32_t kWhite = 0xFFFFFF, kCzechRed = 0xD7141A, kCzechBlue = 0x11457E;
constexpr uint32_t kBlack = 0x000000, kGermanRed = 0xDD0000, kGold = 0xFFCE00;
constexpr uint32_t kUnionBlue = 0x012169, kUnionRed = 0xC8102E, kFace = 0xC0C0C0;

constexpr int Abs(int v) {
    return v < 0 ? -v : v;
}

// White above red, a blue wedge from the hoist to the middle.
constexpr uint32_t CzechPixel(int x, int y) {
    int fromMiddle = Abs(2 * y - (kFlagHeight - 1));
    if (2 * x < kFlagHeight - fromMiddle) return kCzechBlue;
    return 2 * y < kFlagHeight ? kWhite : kCzechRed;
}

// Black, red and gold stripes.
constexpr uint32_t GermanPixel(int, int y) {
    return y * 3 < kFlagHeight ? kBlack : y * 3 < 2 * kFlagHeight ? kGermanRed : kGold;
}

// Blue with white diagonals and a red cross edged in white.
constexpr uint32_t EnglishPixel(int x, int y) {
    int cx = x - (kFlagWidth - 1) / 2, cy = y - kFlagHeight / 2;
    if (Abs(cx) <= 1 || Abs(cy) <= 1) return kUnionRed;
    if (Abs(cx) <= 2 || Abs(cy) <= 2) return kWhite;
    // The diagonals of a 20 x 13 field: y * 20 near x * 13 or near (19 - x) * 13.
    int d1 = Abs(y * (kFlagWidth - 1) - x * (kFlagHeight - 1));
    int d2 = Abs(y * (kFlagWidth - 1) - (kFlagWidth - 1 - x) * (kFlagHeight - 1));
    if (d1 <= 12 || d2 <= 12) return d1 <= 4 || d2 <= 4 ? kUnionRed : kWhite;
    return kUnionBlue;
}

// A black arrow on the button face, pointing right or left.
constexpr uint32_t ArrowPixel(int x, int y, bool right) {
    int along = right ? x : kArrowWidth - 1 - x;
    int middle = kArrowHeight / 2, fromMiddle = Abs(y - middle);
    int headStart = kArrowWidth - 1 - middle - 2;
    bool shaft = along >= 2 && along < headStart && fromMiddle <= 1;
    bool head = along >= headStart && along - headStart <= middle - fromMiddle + 1 &&
                along <= kArrowWidth - 2;
    return shaft || head ? kBlack : kFace;
}

template <int W, int H> struct Picture {
    uint32_t pixels[W * H];
    template <typename Pixel> constexpr explicit Picture(Pixel pixel) : pixels() {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                pixels[y * W + x] = pixel(x, y);
    }
};

constexpr Picture<kFlagWidth, kFlagHeight> kCzechFlag(CzechPixel);
constexpr Picture<kFlagWidth, kFlagHeight> kGermanFlag(GermanPixel);
constexpr Picture<kFlagWidth, kFlagHeight> kEnglishFlag(EnglishPixel);
constexpr Picture<kArrowWidth, kArrowHeight> kArrowLeft([](int x, int y) {
    return ArrowPixel(x, y, false);
});
constexpr Picture<kArrowWidth, kArrowHeight> kArrowRight([](int x, int y) {
    return ArrowPixel(x, y, true);
});

} // namespace

PLATFORM_BITMAP_RESOURCE(kBitmapArrowLeft, (PLATFORM_BITMAP_RESOURCE_DATA{kArrowWidth, kArrowHeight,
                                                                          32, kArrowLeft.pixels}));
PLATFORM_BITMAP_RESOURCE(kBitmapArrowRight,
                         (PLATFORM_BITMAP_RESOURCE_DATA{kArrowWidth, kArrowHeight, 32,
                                                        kArrowRight.pixels}));
PLATFORM_BITMAP_RESOURCE(kBitmapCzechFlag, (PLATFORM_BITMAP_RESOURCE_DATA{kFlagWidth, kFlagHeight,
                                                                          32, kCzechFlag.pixels}));
PLATFORM_BITMAP_RESOURCE(kBitmapGermanFlag, (PLATFORM_BITMAP_RESOURCE_DATA{
                                                kFlagWidth, kFlagHeight, 32, kGermanFlag.pixels}));
PLATFORM_BITMAP_RESOURCE(kBitmapEnglishFlag,
                         (PLATFORM_BITMAP_RESOURCE_DATA{kFlagWidth, kFlagHeight, 32,
                                                        kEnglishFlag.pixels}));

} // namespace lexmora
