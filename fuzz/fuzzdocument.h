// What the core's fuzz targets share: a document without automation owner (every option
// absent, so the whole form is laid out at once), loaded and laid out with a measurer that
// needs no fonts, drawn, and its canonical XML.
#pragma once

#include "core/document/doc.h"
#include "core/document/tests/undo_oracle.h"
#include "core/layout/doclayout.h"
#include "fuzz/fuzzsupport.h"

// Measures every character by its code, so that widths vary without fonts.
class CodeMeasurer : public MEASURER {
public:
    void SelectFont(DOC*, const FontSpec& font, int32_t& height, int32_t& ascent,
                    int32_t& overhang) override;
    int Measure(DOC*, const WCHAR* text, int count, int maxExtent, int* widths) override;

private:
    int32_t size_ = 0;
};

// A document without owner, freed with the holder.
struct FuzzDocument {
    CodeMeasurer measurer;
    DOC* doc = nullptr;
    FuzzDocument();
    ~FuzzDocument();
    FuzzDocument(const FuzzDocument&) = delete;
    FuzzDocument& operator=(const FuzzDocument&) = delete;
    // Loads the form (a file path, or the bytes as a byte array) and lays it out.
    bool LoadBytes(const std::string& bytes);
    bool LoadFile(const std::filesystem::path& path);
};

// Lays the document out to its end and draws up to `pages` pages into a memory canvas.
void LayOutAndDraw(DOC* doc, int pages);

// Canonical XML (C14N 1.0) of the DOM with the working attributes removed: the undo
// check's own comparison.
inline std::string CanonicalForm(IXMLDOMDocument2* dom) {
    return CanonicalXml(IXMLDOMNodePtr(dom));
}
