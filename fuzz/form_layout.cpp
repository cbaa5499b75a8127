// Form bytes through loading (encoding detection, parsing, the form's checks), the whole
// layout and the drawing of its first pages.
#include "fuzz/fuzzdocument.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return -1;
    FuzzDocument form;
    if (form.LoadBytes(std::string(reinterpret_cast<const char*>(data), size)))
        LayOutAndDraw(form.doc, 3);
    return 0;
}
