// Fetchel's pictures, drawn here and declared as the library's resources.
#include "transfer/fetchel/pictures.h"

#include "platform/win32.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace fetchel {

namespace {

constexpr int kLogoFrames = 20;

// A strip of ten logo frames: a ring of dots turns once over the twenty frames beside a
// bar that fills.
std::vector<uint32_t> DrawStrip(int strip) {
    const int width = kFrameWidth * kFramesPerStrip;
    // Magenta marks the transparent ground: BuildLogo maps it to the dialog's face colour when it
    // loads the strips.
    std::vector<uint32_t> pixels(size_t(width) * kFrameHeight, 0xFF00FF);
    static const int dx[8] = {0, 7, 10, 7, 0, -7, -10, -7};
    static const int dy[8] = {-10, -7, 0, 7, 10, 7, 0, -7};
    for (int f = 0; f < kFramesPerStrip; ++f) {
        const int frame = strip * kFramesPerStrip + f;
        const int left = f * kFrameWidth;
        for (int dot = 0; dot < 8; ++dot) {
            // The dark dot moves one place clockwise a frame, starting at the top, so eight frames
            // make a turn and frame 19 lights dot 3.
            const uint32_t colour = dot == frame % 8 ? 0x1F5FBF : 0x9FB7DF;
            for (int y = -2; y <= 2; ++y)
                for (int x = -2; x <= 2; ++x)
                    if (x * x + y * y <= 5)
                        pixels[size_t(20 + dy[dot] + y) * width + left + 20 + dx[dot] + x] = colour;
        }
        const int barLeft = 44, barRight = 188, barTop = 16, barBottom = 24;
        // Multiplying before dividing keeps the steps even: frame 0 fills to 44 + 144 * 1 / 20 =
        // 51, frame 19 to 188, the bar's right end.
        const int filled = barLeft + (barRight - barLeft) * (frame + 1) / kLogoFrames;
        for (int y = barTop; y < barBottom; ++y)
            for (int x = barLeft; x < barRight; ++x) {
                bool edge = y == barTop || y == barBottom - 1 || x == barLeft || x == barRight - 1;
                pixels[size_t(y) * width + left + x] =
                    edge ? 0x1F3F7F : (x < filled ? 0x3F7FDF : 0xFFFFFF);
            }
    }
    return pixels;
}

// 32 x 32 icons, 0xAARRGGBB.
using Icon = std::vector<uint32_t>;

// The end coordinates are exclusive and nothing is clipped, so x1 and y1 may be at most 32. Later
// fills cover earlier ones.
void Fill(Icon& icon, int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            icon[size_t(y) * 32 + x] = colour;
}

Icon Globe() {
    // Zero has alpha 0, so pixels left alone stay transparent.
    Icon icon(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The centre lies between pixels 15 and 16, which keeps the 32-pixel picture
            // symmetrical. The curved meridians stand 7 pixels from the centre at the equator and
            // meet at the poles, where 49 - 14 * 14 / 4 = 0.
            const double cx = x - 15.5, cy = y - 15.5, r = std::sqrt(cx * cx + cy * cy);
            if (r > 14.5) continue;
            // Sea, with lines of latitude and meridians.
            bool line = std::fabs(r - 14) < 0.8 || std::fabs(cx) < 0.6 || std::fabs(cy) < 0.6 ||
                        std::fabs(cy - 7) < 0.5 || std::fabs(cy + 7) < 0.5 ||
                        std::fabs(std::fabs(cx) - std::sqrt(std::max(0.0, 49 - cy * cy / 4))) < 0.6;
            icon[size_t(y) * 32 + x] = line ? 0xFF1F3F8F : 0xFF5FA7EF;
        }
    return icon;
}

Icon Folder() {
    Icon icon(32 * 32, 0);
    Fill(icon, 3, 7, 14, 11, 0xFFD7A726);  // the tab
    Fill(icon, 3, 10, 29, 27, 0xFF8F6F17); // the edge
    // Inset by one pixel on each side, so the edge colour painted before it remains as a border.
    Fill(icon, 4, 11, 28, 26, 0xFFF7D75F); // the folder
    Fill(icon, 8, 14, 24, 15, 0xFFFFFFFF); // a page inside
    Fill(icon, 8, 17, 24, 18, 0xFFFFFFFF);
    return icon;
}

Icon Store() {
    Icon icon(32 * 32, 0);
    Fill(icon, 4, 4, 28, 29, 0xFF5F3F1F);  // the box
    Fill(icon, 5, 5, 27, 16, 0xFFAF7F47);  // upper drawer
    Fill(icon, 5, 17, 27, 28, 0xFFAF7F47); // lower drawer
    Fill(icon, 13, 9, 19, 11, 0xFF3F2F1F); // handles
    Fill(icon, 13, 21, 19, 23, 0xFF3F2F1F);
    return icon;
}

void Declare(const void* anchor, int id, const Icon& pixels) {
    // The image keeps a pointer into pixels, so the icon passed in must live as long as the
    // registration; the callers pass static icons. The two records are not freed here for the same
    // reason.
    auto* image = new PLATFORM_ICON_IMAGE{32, 32, 32, pixels.data()};
    auto* group = new PLATFORM_ICON_GROUP_DATA{image, 1};
    PlatformRegisterIconGroup(anchor, MAKEINTRESOURCEW(id), group);
}

// Runs while the library's statics are initialised, so no call is needed to register the pictures;
// the flag exists to trigger the lambda.
const bool g_declared = [] {
    static const std::vector<uint32_t> first = DrawStrip(0), second = DrawStrip(1);
    static const PLATFORM_BITMAP_RESOURCE_DATA strips[2] = {
        {kFrameWidth * kFramesPerStrip, kFrameHeight, 32, first.data()},
        {kFrameWidth * kFramesPerStrip, kFrameHeight, 32, second.data()}};
    PlatformRegisterBitmapResource(&strips[0], MAKEINTRESOURCEW(500), &strips[0]);
    PlatformRegisterBitmapResource(&strips[0], MAKEINTRESOURCEW(501), &strips[1]);
    static const Icon store = Store(), web = Globe(), page = Folder();
    Declare(&strips[0], kStoreIcon, store);
    Declare(&strips[0], kWebIcon, web);
    Declare(&strips[0], kPageIcon, page);
    return true;
}();

} // namespace

} // namespace fetchel
