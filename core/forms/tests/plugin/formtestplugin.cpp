// A form plug-in for the tests of the plug-in call: one export of each entry shape that
// answers its input texts joined with '|' (a null text as "-"), one that fails with an
// output, one that fails at three texts, one without output and one with a 10 MB output.
#include "platform/com.h"
#include "platform/win32.h"

#include <string>

namespace {

std::u16string Joined(std::initializer_list<BSTR> texts) {
    std::u16string out;
    for (BSTR text : texts) {
        if (!out.empty()) out += u'|';
        out += text != nullptr ? std::u16string(text) : u"-";
    }
    return out;
}

int Answer(BSTR* output, const std::u16string& text, int status) {
    if (output != nullptr) *output = SysAllocString(text.c_str());
    return status;
}

} // namespace

// The build hides symbols by default: the entries are exported by name.
#define PLUGIN_ENTRY extern "C" __attribute__((visibility("default")))

PLUGIN_ENTRY int WINAPI Join1(HWND, BSTR* out, BSTR a) {
    return Answer(out, Joined({a}), 0);
}
PLUGIN_ENTRY int WINAPI Join2(HWND, BSTR* out, BSTR a, BSTR b) {
    return Answer(out, Joined({a, b}), 0);
}
PLUGIN_ENTRY int WINAPI Join3(HWND, BSTR* out, BSTR a, BSTR b, BSTR c) {
    return Answer(out, Joined({a, b, c}), 0);
}
PLUGIN_ENTRY int WINAPI Join4(HWND, BSTR* out, BSTR a, BSTR b, BSTR c, BSTR d) {
    return Answer(out, Joined({a, b, c, d}), 0);
}
PLUGIN_ENTRY int WINAPI Join5(HWND, BSTR* out, BSTR a, BSTR b, BSTR c, BSTR d, BSTR e) {
    return Answer(out, Joined({a, b, c, d, e}), 0);
}
PLUGIN_ENTRY int WINAPI Join6(HWND, BSTR* out, BSTR a, BSTR b, BSTR c, BSTR d, BSTR e, BSTR f) {
    return Answer(out, Joined({a, b, c, d, e, f}), 0);
}
// A failure status at one text: the output still counts.
PLUGIN_ENTRY int WINAPI FailWithOutput(HWND, BSTR* out, BSTR a) {
    return Answer(out, u"failed " + Joined({a}), -1);
}
// A failure status at three texts: the evaluation ends.
PLUGIN_ENTRY int WINAPI Fail3(HWND, BSTR* out, BSTR a, BSTR b, BSTR c) {
    return Answer(out, Joined({a, b, c}), -2147467259);
}
PLUGIN_ENTRY int WINAPI NoOutput(HWND, BSTR* out, BSTR) {
    if (out != nullptr) *out = nullptr;
    return 0;
}
PLUGIN_ENTRY int WINAPI BigOutput(HWND, BSTR* out, BSTR) {
    return Answer(out, std::u16string(10u << 20, u'x'), 0);
}
