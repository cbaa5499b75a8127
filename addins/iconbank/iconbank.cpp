// Iconbank: the toolbar pictures of the program as icon groups "_<n>" (the command's image
// index) and the placeholder "_NULL", handed out by number at any size.
#include "addins/iconbank/pictures.h"
#include "platform/win32.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// One icon group with the pixels of its images, kept for the life of the library.
struct Group {
    std::u16string name;
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<PLATFORM_ICON_IMAGE> images;
    PLATFORM_ICON_GROUP_DATA data{};
};

void AddImage(Group& group, std::vector<uint32_t> pixels, int size, int bits) {
    group.pixels.push_back(std::move(pixels));
    group.images.push_back({size, size, bits, nullptr});
}

void Register(Group& group) {
    for (size_t i = 0; i < group.images.size(); ++i)
        group.images[i].argb = group.pixels[i].data();
    group.data = {group.images.data(), static_cast<int>(group.images.size())};
    // The anchor only tells the layer which module declares the group: it must lie in the
    // library's own image, not on the heap.
    static const char anchor = 0;
    PlatformRegisterIconGroup(&anchor, group.name.c_str(), &group.data);
}

// The library's own module handle, stored when it is loaded; the groups are drawn and
// declared at the same time.
struct Library {
    HMODULE module = PlatformCurrentModule();
    std::vector<std::unique_ptr<Group>> groups;

    Library() {
        for (const iconbank::Picture& picture : iconbank::CommandPictures()) {
            auto group = std::make_unique<Group>();
            std::string digits = "_" + std::to_string(picture.index);
            group->name.assign(digits.begin(), digits.end());
            // 32 and 16 pixels with 8 bits per pixel, then both with alpha.
            auto large = iconbank::DrawPicture(picture, 32),
                 small = iconbank::DrawPicture(picture, 16);
            AddImage(*group, iconbank::ReduceColours(large, 8), 32, 8);
            AddImage(*group, iconbank::ReduceColours(small, 8), 16, 8);
            AddImage(*group, std::move(large), 32, 32);
            AddImage(*group, std::move(small), 16, 32);
            Register(*group);
            groups.push_back(std::move(group));
        }
        auto placeholder = std::make_unique<Group>();
        placeholder->name = u"_NULL";
        AddImage(
            *placeholder,
            iconbank::ReduceColours(iconbank::DrawPicture(iconbank::PlaceholderPicture(), 16), 4),
            16, 4);
        Register(*placeholder);
        groups.push_back(std::move(placeholder));
    }
};

Library& TheLibrary() {
    static Library library;
    return library;
}
const bool attached = (TheLibrary(), true);

HICON LoadGroup(const std::u16string& name, int cx, int cy) {
    return static_cast<HICON>(
        LoadImageW(TheLibrary().module, name.c_str(), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
}

} // namespace

extern "C" {

// The library reports no count; callers use their own.
DLLEXPORT int WINAPI GetNumIcons() {
    return -1;
}

DLLEXPORT HICON WINAPI GetIcon(int index, int cx, int cy) {
    char name[16];
    std::snprintf(name, sizeof name, "_%d", index);
    std::string text(name);
    std::u16string groupName(text.begin(), text.end());
    if (HICON icon = LoadGroup(groupName, cx, cy)) return icon;
    return LoadGroup(u"_NULL", cx, cy);
}

DLLEXPORT BOOL WINAPI FreeIcon(HICON icon) {
    return DestroyIcon(icon);
}

} // extern "C"
