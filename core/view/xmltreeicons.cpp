// The XML tree's four 16 x 16 icons, declared as icon groups of the core: the root (a
// filled blue square), an element with element children (a folder), any other element (a
// box) and an attribute (a green dot).
#include "core/view/xmltree.h"

#include <array>
#include <cstdint>

namespace {

constexpr int kSide = 16;
using Pixels = std::array<uint32_t, kSide * kSide>;

struct TreeIcon {
    int id;
    Pixels pixels{};
    PLATFORM_ICON_IMAGE image{};
    PLATFORM_ICON_GROUP_DATA group{};
};

void Fill(Pixels& p, int left, int top, int right, int bottom, uint32_t argb) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            p[size_t(y * kSide + x)] = argb;
}

Pixels Draw(int id) {
    Pixels p{};
    constexpr uint32_t kOutline = 0xFF303030;
    switch (id) {
    case kTreeIconRoot:
        Fill(p, 1, 1, 15, 15, kOutline);
        Fill(p, 2, 2, 14, 14, 0xFF2A64C8);
        break;
    case kTreeIconElementWithElements:
        Fill(p, 1, 3, 7, 5, kOutline);
        Fill(p, 1, 5, 15, 14, kOutline);
        Fill(p, 2, 6, 14, 13, 0xFFE8C050);
        break;
    case kTreeIconElement:
        Fill(p, 3, 3, 13, 13, kOutline);
        Fill(p, 4, 4, 12, 12, 0xFFF4F4F4);
        break;
    default:
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int dx = 2 * x - 15, dy = 2 * y - 15;
                if (dx * dx + dy * dy <= 100) p[size_t(y * kSide + x)] = 0xFF30A040;
            }
        break;
    }
    return p;
}

// The anchor tells the layer which module declares the groups: it lies in the core's
// own image.
const char kAnchor = 0;

std::array<TreeIcon, 4>& Icons() {
    static std::array<TreeIcon, 4> icons = [] {
        std::array<TreeIcon, 4> made{};
        const int ids[4] = {kTreeIconElementWithElements, kTreeIconElement, kTreeIconRoot,
                            kTreeIconAttribute};
        for (size_t i = 0; i < made.size(); ++i) {
            made[i].id = ids[i];
            made[i].pixels = Draw(ids[i]);
        }
        return made;
    }();
    return icons;
}

const bool kRegistered = [] {
    for (TreeIcon& icon : Icons()) {
        icon.image = {kSide, kSide, 32, icon.pixels.data()};
        icon.group = {&icon.image, 1};
        PlatformRegisterIconGroup(&kAnchor, MAKEINTRESOURCEW(icon.id), &icon.group);
    }
    return true;
}();

} // namespace
