// A host's style sheet run over a generated 500-page form through the document's Transform
// (text written back, a copy of the form without its working attributes, the run, the
// result as text) beside the XML layer's own processor run with the same style sheet over
// the form's DOM: the goal is within 1.5x.
#include "core/automation/appobject.h"
#include "core/automation/document.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/layout/benchmarks/benchforms.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Every element and attribute copied, text kept: the form as another program reads it.
constexpr char16_t kCopySheet[] =
    u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    u"<xsl:output method='xml'/><xsl:param name='stamp' select=\"''\"/>"
    u"<xsl:template match='@*|node()'><xsl:copy><xsl:apply-templates select='@*|node()'/>"
    u"</xsl:copy></xsl:template></xsl:stylesheet>";

// The application of the process with the 500-page form open (first page laid out, as
// hosts see it).
struct OpenForm {
    _XMLVrnApplication* application = nullptr;
    _XMLVrnDocuments* documents = nullptr;
    _XMLVrnDocument* document = nullptr;
    OpenForm() {
        void* made = nullptr;
        if (CreateApplicationObject(_XMLVrnApplication::iid, &made) != S_OK) return;
        application = static_cast<_XMLVrnApplication*>(made);
        application->get_Documents(&documents);
        const std::u16string file = benchforms::Wide(benchforms::FormFile(500));
        if (documents) documents->Open(_variant_t(file.c_str()), &document);
    }
    DOC* Doc() const { return document ? static_cast<_DocumentI*>(document)->Doc() : nullptr; }
};

OpenForm& Form() {
    static OpenForm* form = new OpenForm; // kept for the process
    return *form;
}

void TransformThroughTheDocument(benchmark::State& state) {
    OpenForm& form = Form();
    if (!form.document) return state.SkipWithError("no document");
    const _variant_t sheet(kCopySheet);
    const _bstr_t parameters(u"<p stamp='bench'/>");
    size_t length = 0;
    for (auto _ : state) {
        BSTR text = nullptr;
        if (form.document->Transform(sheet, parameters, &text) != S_OK)
            return state.SkipWithError("transform failed");
        length = SysStringLen(text);
        SysFreeString(text);
    }
    state.counters["chars"] = double(length);
}
BENCHMARK(TransformThroughTheDocument)->Unit(benchmark::kMillisecond)->MinTime(3);

// The XML layer's processor over the form's own DOM, with the same sheet read the same way
// and the same parameter, its result document as text.
void LayerProcessorDirect(benchmark::State& state) {
    OpenForm& form = Form();
    DOC* doc = form.Doc();
    if (doc == nullptr) return state.SkipWithError("no document");
    size_t length = 0;
    for (auto _ : state) {
        IXSLTemplatePtr xslt;
        IXMLDOMDocument2Ptr sheet, result;
        xslt.CreateInstance(u"Msxml2.XSLTemplate.4.0");
        sheet.CreateInstance(u"Msxml2.FreeThreadedDOMDocument.4.0");
        result.CreateInstance(u"Msxml2.DOMDocument.4.0");
        VARIANT_BOOL ok = VARIANT_FALSE;
        sheet->put_async(VARIANT_FALSE);
        sheet->loadXML(_bstr_t(kCopySheet), &ok);
        xslt->putref_stylesheet(sheet);
        IXSLProcessorPtr processor;
        xslt->createProcessor(&processor);
        processor->put_input(_variant_t(static_cast<IDispatch*>(doc->dom.GetInterfacePtr())));
        processor->addParameter(_bstr_t(u"stamp"), _variant_t(u"bench"), _bstr_t(u""));
        processor->put_output(_variant_t(static_cast<IDispatch*>(result.GetInterfacePtr())));
        VARIANT_BOOL done = VARIANT_FALSE;
        processor->transform(&done);
        if (done == VARIANT_FALSE) return state.SkipWithError("transform failed");
        length = NodeXml(result).size();
    }
    state.counters["chars"] = double(length);
}
BENCHMARK(LayerProcessorDirect)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
