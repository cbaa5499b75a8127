// CleanFields over every field of a generated form (200 and 2,000 fields), one undo step
// each, undone untimed before the next; and locking a 500-page form with its check against
// fo.xsd beside the XML layer's own validation of the same document against the same schema.
#include "core/data/schemasources.h"
#include "core/document/domread.h"
#include "core/document/saving.h"
#include "core/forms/expressioneval.h"
#include "core/forms/formlock.h"
#include "core/foundation/uitext.h"
#include "core/layout/benchmarks/benchforms.h"

#include <string>

namespace {

// `fields` text fields with values, ten to a block.
std::string FieldForm(int fields) {
    std::string flow;
    for (int n = 0; n < fields; ++n) {
        if (n % 10 == 0) flow += n == 0 ? "<fo:block>" : "</fo:block><fo:block>";
        flow += "Field " + std::to_string(n) + ": <fo:inline formVrn='f" + std::to_string(n) +
                "'>value " + std::to_string(n) + "</fo:inline> ";
    }
    flow += "</fo:block>";
    return benchforms::A4Form(flow, false);
}

void CleanAllFields(benchmark::State& state) {
    const int fields = int(state.range(0));
    DOC* doc = benchforms::LoadOnce(fields, [&] { return FieldForm(fields); }).doc;
    IXMLDOMNodePtr root = DocumentElement(doc->dom);
    if (int(SelectAll(doc->dom, u"//*[@formVrn]").size()) != fields || !root) {
        state.SkipWithError("the form has not the fields");
        return;
    }
    for (auto _ : state) {
        EvaluateExpression(doc, root, u"CleanFields()");
        state.PauseTiming();
        if (!doc->Undo() || NodeText(SelectSingle(doc->dom, u"//*[@formVrn='f0']")) != u"value 0")
            state.SkipWithError("the fields were not cleared as one step");
        state.ResumeTiming();
    }
    doc->ClearUndoHistory();
}
BENCHMARK(CleanAllFields)->ArgName("fields")->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

DOC* LongForm() {
    return benchforms::LoadOnce(
               std::string("lock"),
               [] { return benchforms::A4Form(benchforms::Paragraphs(500, false, true), true); })
        .doc;
}

void LockWithValidation(benchmark::State& state) {
    DOC* doc = LongForm();
    for (auto _ : state)
        if (!LockForm(doc, true)) state.SkipWithError("the form failed its check");
    state.SetLabel(std::to_string(doc->PageCount()) + " pages");
}
BENCHMARK(LockWithValidation)->Unit(benchmark::kMillisecond);

// The stripping alone, without the check (what locking adds to the check).
void LockWithoutValidation(benchmark::State& state) {
    DOC* doc = LongForm();
    for (auto _ : state)
        LockForm(doc, false);
}
BENCHMARK(LockWithoutValidation)->Unit(benchmark::kMillisecond);

// The XML layer alone: the same form (its copy without working attributes) validated
// against the same schema.
void XmlLayerValidation(benchmark::State& state) {
    DOC* doc = LongForm();
    IXMLDOMSchemaCollectionPtr schemas;
    const std::u16string path = CoreModuleFolder() + u"fo.xsd";
    if (AddSchemaToCollection(schemas, _variant_t(path.c_str())).empty()) {
        state.SkipWithError("fo.xsd does not load");
        return;
    }
    IXMLDOMDocument2Ptr copy = StrippedCopy(doc->dom, FormRootSpace(doc));
    copy->putref_schemas(_variant_t(static_cast<IUnknown*>(schemas)));
    for (auto _ : state) {
        IXMLDOMParseErrorPtr error;
        LONG code = -1;
        if (FAILED(copy->validate(&error)) || !error || FAILED(error->get_errorCode(&code)) ||
            code != 0)
            state.SkipWithError("the document failed its check");
    }
}
BENCHMARK(XmlLayerValidation)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
