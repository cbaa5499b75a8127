// Evaluating a form expression of nested calls: parsing, evaluating and freeing the tree
// must grow with the number of calls, so an expression of 1,000 nested calls costs within
// 12 times one of 100.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/forms/expressioneval.h"
#include "core/foundation/namespaces.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

struct DocDeleter {
    void operator()(DOC* doc) const {
        doc->~DOC();
        std::free(doc);
    }
};

// A document holding one field, for which the expressions run.
std::unique_ptr<DOC, DocDeleter> MakeDoc() {
    void* memory = std::calloc(1, sizeof(DOC));
    std::unique_ptr<DOC, DocDeleter> doc(new (memory) DOC(nullptr));
    doc->dom = NewSeparateDom();
    const std::u16string xml = u"<fo:root xmlns:fo='" + std::u16string(kFoNamespace) +
                               u"'><fo:layout-master-set/><fo:page-sequence master-reference='p'>"
                               u"<fo:flow flow-name='xsl-region-body'><fo:block><fo:inline "
                               u"formVrn='name'>Jana</fo:inline></fo:block></fo:flow>"
                               u"</fo:page-sequence></fo:root>";
    LoadSeparateDom(doc->dom, xml.c_str());
    doc->SetStandardNamespaces();
    return doc;
}

// About `calls` nested calls of the kinds forms use, each passing a short value on (an If
// level holds two calls: the If and its condition's Not).
std::u16string NestedCalls(int calls) {
    static const char16_t* const kOpen[] = {u"StrCat(", u"If(Not(false),", u"LastParam({a},",
                                            u"IsEmpty("};
    std::u16string expression;
    size_t open = 0;
    for (int made = 0; made < calls; ++open) {
        expression += kOpen[open % 4];
        made += open % 4 == 1 ? 2 : 1;
    }
    return expression + u"{x}" + std::u16string(open, u')');
}

void EvaluateNestedCalls(benchmark::State& state) {
    static std::unique_ptr<DOC, DocDeleter> doc = MakeDoc();
    const IXMLDOMNodePtr field = SelectSingle(doc->dom, u"//*[@formVrn]");
    const std::u16string expression = NestedCalls(int(state.range(0)));
    for (auto _ : state) {
        std::u16string value = EvaluateExpression(doc.get(), field, expression);
        benchmark::DoNotOptimize(value);
    }
    state.SetLabel(std::to_string(state.range(0)) + " calls");
}

BENCHMARK(EvaluateNestedCalls)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
