// Saving a generated form of about 500 pages against the XML layer's own loadXML and save
// of the same text (target: within 2x); saving a form of 10 MB whose elements carry the
// working attributes of an open form against libxml2's xmlSaveFile of the same tree as the
// file holds it (target: within 1.3x); and an XSLT action whose text result is not placed
// against the layer's own transformation of the same document with the same style sheet
// (target: within 1.5x).
#include "core/document/benchmarks/benchform.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/laterparts.h"
#include "core/document/saving.h"
#include "core/foundation/namespaces.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

// About 500 pages: three sections a page.
constexpr int kSections = 1500;

constexpr const char* kSheet =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
    "xmlns:fo='http://www.w3.org/1999/XSL/Format'><xsl:output method='text'/>"
    "<xsl:template match='/'><xsl:for-each select='//fo:inline[@formVrn]'><xsl:value-of "
    "select='@formVrn'/>=<xsl:value-of select='.'/>;</xsl:for-each></xsl:template>"
    "</xsl:stylesheet>";

std::string Narrow(const char16_t* text) {
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

const std::u16string& FormText() {
    static const std::u16string text = [] {
        std::string xml =
            "<fo:root xmlns:fo='" + Narrow(kFoNamespace) + "' xmlns:fm='" + Narrow(kFormNamespace) +
            "' root='bench'><fm:formparams form-id='1'><fm:template name='fields'>" + kSheet +
            "</fm:template></fm:formparams><fo:layout-master-set>"
            "<fo:simple-page-master master-name='p'><fo:region-body/>"
            "</fo:simple-page-master></fo:layout-master-set><fo:page-sequence "
            "master-reference='p'><fo:flow flow-name='xsl-region-body'><fo:block "
            "id='act' formVrnxslname='fields'/>\n";
        for (int n = 0; n < kSections; ++n)
            xml += Section(n);
        xml += "</fo:flow></fo:page-sequence></fo:root>\n";
        return std::u16string(xml.begin(), xml.end());
    }();
    return text;
}

// A form of 10 MB: the sections of FormText repeated.
const std::u16string& LargeFormText() {
    static const std::u16string text = [] {
        const std::u16string& form = FormText();
        const size_t start = form.find(u"\n") + 1, end = form.rfind(u"</fo:flow>");
        const std::u16string sections = form.substr(start, end - start);
        std::u16string large = form.substr(0, start);
        while (large.size() < (size_t(10) << 20))
            large += sections;
        return large + form.substr(end);
    }();
    return text;
}

std::string TargetFile(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

std::u16string TargetPath(const char* name = "save-bench.fo") {
    const std::string path = TargetFile(name);
    return std::u16string(path.begin(), path.end());
}

struct Document {
    explicit Document(const std::u16string& text = FormText())
        : memory(std::calloc(1, sizeof(DOC))), doc(new (memory) DOC(nullptr)) {
        doc->LoadDocument(_variant_t(text.c_str()));
        doc->filePath = _variant_t(TargetPath().c_str());
    }
    ~Document() {
        doc->~DOC();
        std::free(memory);
    }
    void* memory;
    DOC* doc;
};

void SaveDocument(benchmark::State& state) {
    Document form;
    for (auto _ : state)
        if (form.doc->SaveDocument(false, false) != S_OK) state.SkipWithError("save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FormText().size()));
}

// An open form's elements carry the layout's identity and selection marks.
void MarkWorkingAttributes(DOC* doc) {
    long n = 0;
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//*")) {
        IXMLDOMElementPtr element(node);
        element->setAttribute(_bstr_t(u"di"), _variant_t(++n));
        if (n % 50 == 0) element->setAttribute(_bstr_t(u"reffl"), _variant_t(u"1"));
    }
}

void SaveDocument10MB(benchmark::State& state) {
    Document form(LargeFormText());
    MarkWorkingAttributes(form.doc);
    for (auto _ : state)
        if (form.doc->SaveDocument(false, false) != S_OK) state.SkipWithError("save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeFormText().size()));
}

// The file write alone (what SaveDocument adds: the typed text synchronised, the form
// parameters put in and refreshed).
void WriteFormFile10MB(benchmark::State& state) {
    Document form(LargeFormText());
    MarkWorkingAttributes(form.doc);
    const std::string path = TargetFile("save-bench-file.fo");
    for (auto _ : state)
        if (WriteFormFile(form.doc, form.doc->dom, path) != S_OK)
            state.SkipWithError("save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeFormText().size()));
}

// The way saves wrote before (and forms with pictures still write): a stripped copy of the
// whole document, serialised.
void SaveThroughStrippedCopy10MB(benchmark::State& state) {
    Document form(LargeFormText());
    MarkWorkingAttributes(form.doc);
    const std::string path = TargetFile("save-bench-copy.fo");
    for (auto _ : state) {
        IXMLDOMDocument2Ptr copy = StrippedCopy(form.doc->dom, FormRootSpace(form.doc));
        if (!copy || FAILED(SaveDomToFile(form.doc, copy, path)))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeFormText().size()));
}

// The peer: libxml2 writes the tree the saved file holds.
void LibxmlSaveFile10MB(benchmark::State& state) {
    {
        Document form(LargeFormText());
        MarkWorkingAttributes(form.doc);
        if (form.doc->SaveDocument(false, false) != S_OK) state.SkipWithError("save failed");
    }
    xmlDocPtr tree = xmlReadFile(TargetFile("save-bench.fo").c_str(), nullptr, XML_PARSE_NONET);
    if (tree == nullptr) state.SkipWithError("the saved file cannot be read");
    const std::string path = TargetFile("save-bench-peer.fo");
    for (auto _ : state)
        if (tree != nullptr && xmlSaveFile(path.c_str(), tree) < 0)
            state.SkipWithError("save failed");
    xmlFreeDoc(tree);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeFormText().size()));
}

void LayerLoadXmlAndSave(benchmark::State& state) {
    Document form; // the same text the save writes
    const _bstr_t text(NodeXml(form.doc->dom).c_str());
    const _variant_t path(TargetPath().c_str());
    for (auto _ : state) {
        IXMLDOMDocument2Ptr dom;
        dom.CreateInstance(u"Msxml2.DOMDocument.4.0");
        VARIANT_BOOL ok = VARIANT_FALSE;
        dom->loadXML(text, &ok);
        if (ok == VARIANT_FALSE || FAILED(dom->save(path))) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FormText().size()));
}

void XsltAction(benchmark::State& state) {
    Document form;
    IXMLDOMElementPtr element(SelectSingle(form.doc->dom, u"//*[@id='act']"));
    size_t length = 0;
    for (auto _ : state)
        length = form.doc->Transform(element).length();
    if (length == 0) state.SkipWithError("no result");
}

void LayerTransform(benchmark::State& state) {
    Document form;
    const _bstr_t sheetText(kSheet);
    size_t length = 0;
    for (auto _ : state) {
        IXSLTemplatePtr xslt;
        IXMLDOMDocument2Ptr sheet;
        xslt.CreateInstance(u"Msxml2.XSLTemplate.4.0");
        sheet.CreateInstance(u"Msxml2.FreeThreadedDOMDocument.4.0");
        VARIANT_BOOL ok = VARIANT_FALSE;
        sheet->put_async(VARIANT_FALSE);
        sheet->loadXML(sheetText, &ok);
        xslt->putref_stylesheet(sheet);
        IXSLProcessorPtr processor;
        xslt->createProcessor(&processor);
        processor->put_input(_variant_t(static_cast<IDispatch*>(form.doc->dom.GetInterfacePtr())));
        VARIANT_BOOL done = VARIANT_FALSE;
        processor->transform(&done);
        _variant_t out;
        processor->get_output(&out);
        length = out.vt == VT_BSTR ? SysStringLen(out.bstrVal) : 0;
    }
    if (length == 0) state.SkipWithError("no result");
}

} // namespace

BENCHMARK(SaveDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(LayerLoadXmlAndSave)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveDocument10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteFormFile10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveThroughStrippedCopy10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(LibxmlSaveFile10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(XsltAction)->Unit(benchmark::kMillisecond);
BENCHMARK(LayerTransform)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunBenchmarksWithoutLayout(argc, argv);
}
