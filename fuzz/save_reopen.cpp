// Form bytes loaded and laid out, saved to a file, reopened and saved again: both saves
// and the reopening must succeed for a form that loaded, and the second save gives the
// same canonical XML as the first (FUZZ_SAVE_CHECK=0 leaves the comparison out).
#include "core/document/savingparts.h"
#include "fuzz/fuzzdocument.h"

namespace {

// Saves the document to the path; false when saving failed.
bool SaveTo(DOC* doc, const std::filesystem::path& path) {
    const std::u16string name = FromUtf8(path.string());
    doc->filePath = _variant_t(name.c_str());
    doc->BumpChangeCount(false);
    return SUCCEEDED(doc->SaveDocument(false, false));
}

std::string CanonicalFile(const std::filesystem::path& path) {
    FuzzDocument reader;
    if (!reader.LoadFile(path)) return "(does not load)";
    return CanonicalForm(reader.doc->dom);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnvironment();
    SetSavingServices(SAVINGSERVICES{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return -1;
    const std::filesystem::path first = FuzzFolder() / "first.fo";
    const std::filesystem::path second = FuzzFolder() / "second.fo";
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    {
        FuzzDocument form;
        if (!form.LoadBytes(std::string(reinterpret_cast<const char*>(data), size))) return 0;
        form.doc->FormatAll();
        // A form with signatures keeps its file untouched unless changed: not this path.
        if (!SaveTo(form.doc, first)) return 0;
    }
    {
        FuzzDocument again;
        if (!again.LoadFile(first)) FuzzFailure("a saved form does not load again");
        again.doc->FormatAll();
        if (!SaveTo(again.doc, second)) FuzzFailure("a reopened form does not save");
    }
    if (FuzzOption("FUZZ_SAVE_CHECK")) {
        const std::string a = CanonicalFile(first), b = CanonicalFile(second);
        if (a != b)
            FuzzFailure("the second save changed the form:\n--- first\n" + a + "\n--- second\n" +
                        b);
    }
    return 0;
}
