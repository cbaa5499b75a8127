// Stand-in for the HTML import library in the tests: reads the downloaded page and
// reports each value of a src="..." or href="..." attribute as a linked file (code 1083),
// and the first one once more under another code, which the caller must ignore.
#include "platform/win32.h"
#include "platform/win32/exports.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

using LinkCallback = int (*)(LPARAM, int, LPARAM, int, const char*);

int WINAPI xconvert(int, int, int, int, const char* path, LinkCallback callback, int) {
    std::ifstream in(path ? path : "", std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), {});
    std::regex link("(?:src|href)=\"([^\"]*)\"");
    bool first = true;
    for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) {
        std::string value = (*it)[1];
        if (first) callback(0, 1082, 0, 0, value.c_str());
        first = false;
        callback(0, 1083, 0, 0, value.c_str());
    }
    return 1;
}

} // namespace

PLATFORM_EXPORT_ALIASES({"_xconvert@28", 0, reinterpret_cast<void*>(&xconvert)});
