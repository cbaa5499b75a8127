// Cascor's entries and the adapter behind the callback entry.
#include "addins/cascor/cssimporter.h"
#include "addins/cascor/walk.h"
#include "platform/win32/exports.h"
#include "platform/win32/text_format.h"

#include <cstring>

namespace {

// The importer behind cssImportWithCallback: gathers a selector's simple selectors,
// separated by blanks, and hands the three kinds of report to the callbacks.
class importerCl : public cssImporter {
public:
    // Only the pointers are kept, so the text must stay readable until cssImport returns.
    importerCl(const char* text, CssSelectorCallback selector, CssPropertyCallback property,
               CssValueCallback value)
        : text_(text), selector_(selector), property_(property), value_(value) {}

    bool AppendSelector(const char* text) override {
        size_t used = strlen(buffer_);
        // The blank goes in only between two simple selectors, and only while the terminator still
        // fits behind it: "ul" then "li" gives "ul li".
        if (used && used + 1 < sizeof buffer_) buffer_[used++] = ' ';
        // One byte stays reserved for the terminating zero, so a selector holds at most 1023
        // characters and a longer one is cut there without an error.
        size_t room = sizeof buffer_ - 1 - used;
        size_t length = std::min(strlen(text), room);
        memcpy(buffer_ + used, text, length);
        buffer_[used + length] = 0;
        return true;
    }
    bool Unused(const void*) override { return true; }
    const char* SourceName() override { return ""; }
    // A callback may be null: its reports are then skipped and the parse goes on.
    bool BeginProperty(const char* name) override { return property_ ? property_(name) : false; }
    bool AddValue(int kind, const char* text) override {
        return value_ ? value_(kind, text) : false;
    }
    bool EndSelector() override {
        // The buffer is emptied right after the call, with or without a callback, so the pointer
        // is good only during the call and the next selector starts afresh.
        bool result = selector_ ? selector_(buffer_) : false;
        buffer_[0] = 0;
        return result;
    }
    const char* CssText() override { return text_; }

private:
    const char* text_;
    CssSelectorCallback selector_;
    CssPropertyCallback property_;
    CssValueCallback value_;
    char buffer_[1024] = {};
};

} // namespace

extern "C" DLLEXPORT FILEERROR cssImport(cssImporter* importer) {
    if (!importer) return FILEERROR_NONE;
    const char* text = importer->CssText();
    if (!text || !*text) return FILEERROR_NONE;
    try {
        cascor::PooledTree tree;
        bool any = false;
        // Each entry is reported from inside the parse, because its nodes are freed once this
        // function returns.
        cascor::Parse(text, *tree, [&](const cascor::Node& entry) {
            any = true;
            cascor::Report(entry, *importer);
        });
        // Diagnostics go to the debug channel only: the host's standard output belongs to
        // the host.
        if (!any) OutputDebugStringA("cascor: the style sheet holds no rule\n");
    } catch (...) {
        // Exceptions from the parse or the importer stop here, so none reaches the caller; entries
        // reported earlier stay reported.
        OutputDebugStringA("cascor: the style sheet could not be read\n");
    }
    return FILEERROR_NONE;
}

extern "C" DLLEXPORT int cssImportWithCallback(const char* text, CssSelectorCallback selector,
                                               CssPropertyCallback property,
                                               CssValueCallback value) {
    importerCl importer(text, selector, property, value);
    cssImport(&importer);
    return 0;
}

// The entry has C linkage and so carries no decorated C++ name of its own; the alias supplies it.
PLATFORM_EXPORT_ALIASES({"?cssImport@@YA?AW4FILEERROR@@PAVcssImporter@@@Z", 0,
                         reinterpret_cast<void*>(&cssImport)},
                        {"cssImportWithCallback", 0,
                         reinterpret_cast<void*>(&cssImportWithCallback)});
