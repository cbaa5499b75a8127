// The core's side of the CSS parser Cascor: the callback object that turns the parser's
// reports into the document's style-sheet rules, the import entry, and reading and
// writing the style sheet's text.
#pragma once

#include "addins/cascor/cssimporter.h"
#include "core/layout/stylerecord.h"

#include <string>
#include <vector>

class DOC;

// Bounds beyond which a declaration is refused (nothing stored), so that layout only
// ever sees sizes it can use.
constexpr int32_t kCssMaxFontSize = 32767;    // twips (about 1638 points)
constexpr int32_t kCssMaxPercent = 1000;      // font-size percentages
constexpr int32_t kCssMaxLength = 200 * 1440; // twips: 200 inches, beyond any page
// The largest style sheet read (bigger ones leave the document without style sheet).
constexpr size_t kCssMaxTextBytes = 4 * 1024 * 1024;

class cssMImporter : public cssImporter {
public:
    // Fetches the document's CSS text first when it has none (see ImportCss).
    explicit cssMImporter(DOC* doc);
    // Applies the pending property.
    ~cssMImporter();
    cssMImporter(const cssMImporter&) = delete;
    cssMImporter& operator=(const cssMImporter&) = delete;

    bool AppendSelector(const char* text) override;
    bool Unused(const void* argument) override;
    const char* SourceName() override;
    bool BeginProperty(const char* name) override;
    bool AddValue(int kind, const char* text) override;
    bool EndSelector() override;
    const char* CssText() override;

    static constexpr int kMaxValues = 9;

    // ----- what the property handlers read and write
    int ValueCount() const { return valueCount_; }
    int ValueIndex() const { return valueIndex_; }
    void SetValueIndex(int index) { valueIndex_ = index; }
    int Kind() const { return kinds_[valueIndex_]; }
    const std::u16string& Text() const { return texts_[valueIndex_]; }
    const std::u16string& TextAt(int index) const { return texts_[index]; }
    StyleRecord* Rule() const { return rule_; }

private:
    void ApplyPending();

    DOC* doc_;
    int property_ = -1;
    int valueCount_ = 0;
    int valueIndex_ = 0;
    std::string selector_;
    int kinds_[10] = {};
    std::u16string texts_[10];
    // The rules of the selectors reported since the last declaration: a rule set with a
    // selector group gives its declarations to every selector of the group.
    std::vector<StyleRecord*> rules_;
    bool declarationsSeen_ = false;
    StyleRecord* rule_ = nullptr; // the rule a handler writes
    std::string sourceName_;
};

// Imports the document's style sheet through Cascor: 0 for success; non-zero when the
// parser library or its entry cannot be found (nothing is imported then). What
// ImportCss (core/document/laterparts.h) does unless a test replaces it.
int ImportCssStyleSheet(DOC* doc);
// Writes the document's CSS text to its style-sheet file: a temporary file beside it,
// renamed over it once written whole. What DOC::SaveStyleSheet does unless replaced.
// True when written (the CSS text is then released) or when there is nothing to write
// (no text, or a location that is no local file); false when the file could not be
// written (the file and the text stay as they were).
bool SaveCssStyleSheet(DOC* doc);
// Where Cascor is looked for: "Cascor.dll" beside the core (the default, for an empty
// or null text), or a library path of the caller's; forgets a library already loaded.
void SetCssParserLibrary(const WCHAR* path);
// Forgets the loaded parser and its entry (the plug-in list frees the library at shut-down);
// the next import loads it again.
void ForgetCssParser();
