// Naming the last of 10,000 blocks in a flow by its XPath against finding it again by
// that XPath: undo records and kept positions name elements while a person types, so the
// naming must cost about what the lookup costs.
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/foundation/namespaces.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kBlocks = 10000;

struct Flow {
    IXMLDOMDocument2Ptr dom;
    IXMLDOMNodePtr last;
    _bstr_t path;
};

// A form whose flow holds kBlocks blocks, all prefixed or all in a default namespace.
Flow MakeFlow(bool prefixed) {
    std::u16string p = prefixed ? u"fo:" : u"";
    std::u16string xml = u"<" + p + u"root xmlns" + (prefixed ? u":fo" : u"") + u"='" +
                         kFoNamespace + u"'><" + p + u"page-sequence><" + p + u"flow>";
    for (int i = 0; i < kBlocks; ++i)
        xml += u"<" + p + u"block>text</" + p + u"block>";
    xml += u"</" + p + u"flow></" + p + u"page-sequence></" + p + u"root>";
    Flow flow;
    flow.dom = NewSeparateDom();
    LoadSeparateDom(flow.dom, xml.c_str());
    flow.dom->setProperty(_bstr_t(u"SelectionNamespaces"),
                          _variant_t(StandardSelectionNamespaces()));
    flow.dom->selectSingleNode(_bstr_t(u"/*/*/*/*[last()]"), &flow.last);
    flow.path = _bstr_t(GetNodeXPath(flow.last).Text());
    return flow;
}

Flow& FlowOf(bool prefixed) {
    static Flow flows[2] = {MakeFlow(false), MakeFlow(true)};
    return flows[prefixed ? 1 : 0];
}

void NodeXPathOfLastBlock(benchmark::State& state, bool prefixed) {
    Flow& flow = FlowOf(prefixed);
    for (auto _ : state) {
        STRHANDLE path = GetNodeXPath(flow.last);
        benchmark::DoNotOptimize(path.Index());
    }
    state.SetLabel(static_cast<const char*>(flow.path));
}

void SelectSingleNodeOfThePath(benchmark::State& state, bool prefixed) {
    Flow& flow = FlowOf(prefixed);
    for (auto _ : state) {
        IXMLDOMNodePtr node;
        flow.dom->selectSingleNode(flow.path, &node);
        benchmark::DoNotOptimize(node.GetInterfacePtr());
    }
    state.SetLabel(static_cast<const char*>(flow.path));
}

} // namespace

BENCHMARK_CAPTURE(NodeXPathOfLastBlock, prefixed, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectSingleNodeOfThePath, prefixed, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NodeXPathOfLastBlock, default_namespace, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectSingleNodeOfThePath, default_namespace, false)
    ->Unit(benchmark::kMicrosecond);
