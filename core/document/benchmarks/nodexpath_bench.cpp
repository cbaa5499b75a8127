// Naming the last of 10,000 blocks in a flow by its XPath against finding it again by
// that XPath: undo records and kept positions name elements while a person types, so the
// naming must cost about what the lookup costs. And naming a paragraph of page 250 of a
// 500-page form (12 paragraphs a page, flat under the flow or in a section block a page)
// against one of a 1-page form: within 2x.
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/foundation/namespaces.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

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

// A flow of pages * 12 paragraphs, flat or in a section block per page, and the 6th
// paragraph of page 250 (of the only page of a 1-page form).
Flow MakePages(int pages, bool sectioned) {
    std::u16string xml =
        u"<fo:root xmlns:fo='" + std::u16string(kFoNamespace) + u"'><fo:page-sequence><fo:flow>";
    for (int page = 0; page < pages; ++page) {
        if (sectioned) xml += u"<fo:block>";
        for (int i = 0; i < 12; ++i)
            xml += u"<fo:block>paragraph</fo:block>";
        if (sectioned) xml += u"</fo:block>";
    }
    xml += u"</fo:flow></fo:page-sequence></fo:root>";
    Flow flow;
    flow.dom = NewSeparateDom();
    LoadSeparateDom(flow.dom, xml.c_str());
    flow.dom->setProperty(_bstr_t(u"SelectionNamespaces"),
                          _variant_t(StandardSelectionNamespaces()));
    const int page = std::min(pages, 250) - 1;
    const std::string path = sectioned ? "/*/*/*/*[" + std::to_string(page + 1) + "]/*[6]"
                                       : "/*/*/*/*[" + std::to_string(page * 12 + 6) + "]";
    flow.dom->selectSingleNode(_bstr_t(path.c_str()), &flow.last);
    flow.path = _bstr_t(GetNodeXPath(flow.last).Text());
    return flow;
}

// Arguments: pages of the form, 0 flat / 1 sectioned.
void NodeXPathOnPage250(benchmark::State& state) {
    static std::map<std::pair<int, bool>, Flow> flows;
    const auto key = std::make_pair(int(state.range(0)), state.range(1) != 0);
    auto found = flows.find(key);
    if (found == flows.end()) found = flows.emplace(key, MakePages(key.first, key.second)).first;
    Flow& flow = found->second;
    for (auto _ : state) {
        STRHANDLE path = GetNodeXPath(flow.last);
        benchmark::DoNotOptimize(path.Index());
    }
    state.SetLabel(static_cast<const char*>(flow.path));
}

} // namespace

BENCHMARK(NodeXPathOnPage250)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NodeXPathOfLastBlock, prefixed, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectSingleNodeOfThePath, prefixed, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NodeXPathOfLastBlock, default_namespace, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectSingleNodeOfThePath, default_namespace, false)
    ->Unit(benchmark::kMicrosecond);
