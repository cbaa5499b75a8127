// Walking a form's data through data items as a host does: every item of a generated
// instance (records of ten fields) reached by get_FirstChild and get_NextSibling, its
// value read by get_Value, each item released when the walk leaves it. The goal: 100,000
// nodes within 12x of 10,000, and no new pool chunk on any walk after the first (the
// counter "chunksGrown" stays 0).
#include "core/automation/appobject.h"
#include "core/automation/document.h"
#include "core/automation/formobject.h"
#include "core/document/doc.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/benchmarks/benchforms.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A form whose data model holds records of ten fields, about `nodes` elements in all.
std::u16string ModelFormWithNodes(long nodes) {
    std::string data = "<data>";
    for (long record = 0; record * 11 < nodes; ++record) {
        data += "<record n='" + std::to_string(record) + "'>";
        for (int field = 0; field < 10; ++field)
            data += "<f" + std::to_string(field) + ">v" + std::to_string(field) + "</f" +
                    std::to_string(field) + ">";
        data += "</record>";
    }
    data += "</data>";
    return Expand(
        "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fm:formparams><fm:model><fm:instance>" + data +
        "</fm:instance></fm:model></fm:formparams><fo:layout-master-set><fo:simple-page-master "
        "master-name='p' page-width='210mm' page-height='297mm'><fo:region-body/>"
        "</fo:simple-page-master></fo:layout-master-set><fo:page-sequence master-reference='p'>"
        "<fo:flow flow-name='xsl-region-body'><fo:block>form</fo:block></fo:flow>"
        "</fo:page-sequence></fo:root>");
}

// Visits the item and everything below it; answers how many items were visited.
long Walk(XMLVrnFormDataItem* item) {
    long visited = 1;
    BSTR value = nullptr;
    item->get_Value(&value);
    benchmark::DoNotOptimize(value);
    SysFreeString(value);
    XMLVrnFormDataItem* child = nullptr;
    item->get_FirstChild(&child);
    while (child != nullptr) {
        visited += Walk(child);
        XMLVrnFormDataItem* next = nullptr;
        child->get_NextSibling(&next);
        child->Release();
        child = next;
    }
    return visited;
}

// The same walk over the XML layer's nodes themselves (attributes, then child elements,
// each element's direct text read): the peer figure of the same run.
long WalkNodes(IXMLDOMNode* element) {
    long visited = 1;
    IXMLDOMNamedNodeMapPtr attributes;
    element->get_attributes(&attributes);
    LONG count = 0;
    if (attributes) attributes->get_length(&count);
    for (LONG k = 0; k < count; ++k) {
        IXMLDOMNodePtr attribute;
        attributes->get_item(k, &attribute);
        _variant_t value;
        if (attribute) attribute->get_nodeValue(value.GetAddress());
        benchmark::DoNotOptimize(value);
        ++visited;
    }
    IXMLDOMNodePtr child;
    element->get_firstChild(&child);
    while (child) {
        DOMNodeType type = NODE_INVALID;
        child->get_nodeType(&type);
        if (type == NODE_ELEMENT) {
            visited += WalkNodes(child);
        } else if (type == NODE_TEXT) {
            BSTR text = nullptr;
            child->get_text(&text);
            benchmark::DoNotOptimize(text);
            SysFreeString(text);
        }
        IXMLDOMNodePtr next;
        child->get_nextSibling(&next);
        child = next;
    }
    return visited;
}

enum class Walker { kItems, kNodes };

void WalkData(benchmark::State& state, Walker walker) {
    void* made = nullptr;
    if (CreateApplicationObject(_XMLVrnApplication::iid, &made) != S_OK) {
        state.SkipWithError("no application");
        return;
    }
    auto* application = static_cast<_XMLVrnApplication*>(made);
    _XMLVrnDocuments* documents = nullptr;
    application->get_Documents(&documents);
    _XMLVrnDocument* document = nullptr;
    documents->Open(_variant_t(ModelFormWithNodes(state.range(0)).c_str()), &document);
    XMLVrnFormDataItem* root = nullptr;
    if (document != nullptr) document->get_ModelInstance(&root);
    if (root == nullptr) {
        state.SkipWithError("no data instance");
    } else {
        FormObjectPools* pools = static_cast<_DocumentI*>(document)->FormObjects();
        IXMLDOMNodePtr rootNode =
            static_cast<_DocumentI*>(document)->Doc()->GetModelInstance(false, false);
        const auto walk = [&] {
            return walker == Walker::kItems ? Walk(root) : WalkNodes(rootNode);
        };
        long visited = walk(); // the pools take what the walk needs once
        const DWORD chunks = pools->ArenaChunks();
        for (auto _ : state)
            visited = walk();
        state.counters["items"] = double(visited);
        state.counters["chunksGrown"] = double(pools->ArenaChunks() - chunks);
        root->Release();
    }
    if (document != nullptr) document->Release();
    documents->Release();
    application->Release();
}
void WalkDataItems(benchmark::State& state) {
    WalkData(state, Walker::kItems);
}
void WalkDomNodes(benchmark::State& state) {
    WalkData(state, Walker::kNodes);
}
BENCHMARK(WalkDataItems)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkDomNodes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
