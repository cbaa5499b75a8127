// Documents of the other vocabulary styled by a style sheet: the bytes up to the first
// zero byte are the style sheet, what follows (when any) the document; without one the
// sample article. Both go through loading, the whole layout and drawing.
#include "fuzz/fuzzdocument.h"

namespace {
const std::string& SampleArticle() {
    static const std::string text = SourceFile("samples/documents/field-guide.xml");
    return text;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return -1;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t zero = bytes.find('\0');
    const std::string css = bytes.substr(0, zero);
    std::string xml = zero == std::string::npos ? SampleArticle() : bytes.substr(zero + 1);
    if (xml.find("xml-stylesheet") == std::string::npos) {
        // A document without the instruction gets it, after its declaration.
        const size_t end = xml.compare(0, 5, "<?xml") == 0 ? xml.find("?>") : std::string::npos;
        const size_t at = end == std::string::npos ? 0 : end + 2;
        xml.insert(at, "<?xml-stylesheet type=\"text/css\" href=\"style.css\"?>");
    } else {
        const std::string mark = "href=\"field-guide.css\"";
        if (size_t at = xml.find(mark); at != std::string::npos)
            xml.replace(at, mark.size(), "href=\"style.css\"");
    }
    WriteBytes(FuzzFolder() / "style.css", css);
    WriteBytes(FuzzFolder() / "article.xml", xml);
    FuzzDocument document;
    if (document.LoadFile(FuzzFolder() / "article.xml")) LayOutAndDraw(document.doc, 3);
    return 0;
}
