// A form's data leaving and coming back on a 2,000-field, 500-page form without a data
// model: the data document (BuildFormDataDocument) and the load of that data through the
// default load style sheet (LoadFormDataByTransform, with the document rebuilt around the
// output; laying it out again is the layout's own figure and is left out), each beside the
// XML layer's own transformation of the same form with the same style sheet.
#include "core/data/formdata.h"
#include "core/document/laterparts.h"
#include "core/document/saving.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/uitext.h"
#include "core/data/benchmarks/fieldsform.h"
#include "core/layout/benchmarks/benchforms.h"

#include <string>

namespace {

constexpr int kFields = 2000; // four to a page

DOC* Form() {
    return benchforms::LoadOnce(kFields, [] { return FieldsForm(kFields); }).doc;
}

IXMLDOMDocument2Ptr Sheet(const char* key) {
    IXMLDOMDocument2Ptr sheet = NewSeparateDom();
    XmlCall(sheet, sheet->put_preserveWhiteSpace(VARIANT_FALSE));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    XmlCall(sheet, sheet->loadXML(_bstr_t(GetUIString(key)), &loaded));
    return sheet;
}

// While it lives, a rebuilt document is not laid out again.
struct NoRelayout {
    NoRelayout() {
        LATERSERVICES s;
        s.startFormat = [](DOC*) { return true; };
        s.reattachLayout = [](DOC*) { return true; };
        s.format = [](DOC*, POOLITEM*, int, int, int) { return true; };
        previous = SetLaterServices(s);
    }
    ~NoRelayout() { SetLaterServices(previous); }
    LATERSERVICES previous;
};

void BuildFormData(benchmark::State& state) {
    DOC* doc = Form();
    for (auto _ : state) {
        IXMLDOMDocument2Ptr data = BuildFormDataDocument(doc, false);
        if (!DocumentElement(data)) state.SkipWithError("no data");
        benchmark::DoNotOptimize(data.GetInterfacePtr());
    }
}
BENCHMARK(BuildFormData)->Unit(benchmark::kMillisecond);

void ExtractionTransformOnly(benchmark::State& state) {
    DOC* doc = Form();
    IXMLDOMDocument2Ptr sheet = Sheet("Formdatatemplate");
    for (auto _ : state) {
        IXMLDOMDocument2Ptr result = NewSeparateDom();
        XmlCall(doc->dom, doc->dom->transformNodeToObject(sheet, _variant_t(static_cast<IDispatch*>(
                                                                     result.GetInterfacePtr()))));
        benchmark::DoNotOptimize(result.GetInterfacePtr());
    }
}
BENCHMARK(ExtractionTransformOnly)->Unit(benchmark::kMillisecond);

void LoadFormData(benchmark::State& state) {
    NoRelayout noRelayout;
    DOC* doc = Form();
    IXMLDOMDocument2Ptr data = BuildFormDataDocument(doc, false);
    for (auto _ : state) {
        if (!LoadFormDataByTransform(doc, data)) state.SkipWithError("not loaded");
    }
    doc->ClearUndoHistory();
}
BENCHMARK(LoadFormData)->Unit(benchmark::kMillisecond);

void LoadTransformOnly(benchmark::State& state) {
    DOC* doc = Form();
    IXMLDOMDocument2Ptr data = BuildFormDataDocument(doc, false);
    IXMLDOMDocument2Ptr sheet = Sheet("Formfillxsl");
    IXSLTemplatePtr xslTemplate;
    xslTemplate.CreateInstance(u"Msxml2.XSLTemplate.4.0");
    XmlCall(xslTemplate, xslTemplate->putref_stylesheet(sheet));
    for (auto _ : state) {
        IXSLProcessorPtr processor;
        XmlCall(xslTemplate, xslTemplate->createProcessor(&processor));
        IXMLDOMDocument2Ptr output = NewSeparateDom();
        processor->put_input(_variant_t(static_cast<IDispatch*>(doc->dom.GetInterfacePtr())));
        processor->addParameter(_bstr_t(u"docDataFrom"),
                                _variant_t(static_cast<IDispatch*>(data.GetInterfacePtr())),
                                _bstr_t(u""));
        processor->put_output(_variant_t(static_cast<IDispatch*>(output.GetInterfacePtr())));
        VARIANT_BOOL done = VARIANT_FALSE;
        processor->transform(&done);
        if (!DocumentElement(output)) state.SkipWithError("no output");
    }
}
BENCHMARK(LoadTransformOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
