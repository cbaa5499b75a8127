// Resolving the formats of 100,000 elements of about ten FO attributes each, against only
// reading those attributes through the XML layer: resolution is one pass over the
// attributes with one lookup each, so it must cost a small multiple of the reading. The
// counter "newRecords" tells how many format records the timed passes added (none: every
// resolved format equals one made by the first pass).
#include "core/document/doc.h"
#include "core/document/separatedom.h"
#include "core/automation/tests/documenthost.h"
#include "core/foundation/namespaces.h"
#include "core/layout/chelement.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Both benchmarks multiply by this for their item counts, so the rates stay per element when the
// size changes.
constexpr int kElements = 100000;

// The two vectors run in parallel: entry i of each belongs to the same fo:block. The nodes are
// counted references, while the items are plain pointers into what the document holds, so the host
// must live as long as they are used.
struct Form {
    DocumentHost owner;
    DOC* doc = nullptr;
    std::vector<CHELEMENT*> items;
    std::vector<IXMLDOMNodePtr> nodes;
};

// Widens each byte to one UTF-16 unit, which is right for ASCII alone; the markup generated here
// has nothing else.
std::u16string Text(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Built at the first call and shared by both benchmarks, which fetch it before their timed loops.
// It is never deleted, so no teardown of 100,000 elements follows the run.
Form& TheForm() {
    static Form* form = [] {
        auto* f = new Form();
        f->doc = f->owner.Make();
        std::u16string xml = u"<fo:root xmlns:fo='" + std::u16string(kFoNamespace) + u"'>";
        static const char* const kColours[] = {"black", "red", "#336699", "blue"};
        static const char* const kAligns[] = {"start", "center", "end", "justify"};
        for (int i = 0; i < kElements; ++i) {
            // The values cycle with periods 7, 4, 3 and 5, so at most 420 different attribute sets
            // occur. Element 5, for example, gets 13pt, red, normal, centred, a top margin of 0pt
            // and a line height of 120%.
            std::string e = "<fo:block font-size='" + std::to_string(8 + i % 7) +
                            "pt' font-family='Arial' color='" + kColours[i % 4] +
                            "' font-weight='" + (i % 3 ? "normal" : "bold") + "' text-align='" +
                            kAligns[i % 4] + "' padding='2pt 4pt' margin-top='" +
                            std::to_string(i % 5) + "pt' space-after='3pt' line-height='" +
                            std::to_string(100 + 10 * (i % 3)) +
                            "%' border='0.5pt solid black'>t</fo:block>";
            xml += Text(e);
        }
        xml += u"</fo:root>";
        f->doc->dom = NewSeparateDom();
        LoadSeparateDom(f->doc->dom, xml.c_str());
        f->doc->SetStandardNamespaces();
        IXMLDOMElementPtr root;
        f->doc->dom->get_documentElement(&root);
        CHELEMENT* rootItem = MakeElementPair<CHELEMENT>(f->doc, root, nullptr);
        f->doc->itemChains[0] = rootItem;
        CHAROVERIDE* last = rootItem;
        IXMLDOMNodePtr child;
        root->get_firstChild(&child);
        while (child) {
            auto* item = MakeElementPair<CHELEMENT>(f->doc, child, last); // the first pass
            // The next pair goes behind the end item of this one, which makes the blocks siblings
            // instead of nesting them.
            last = item->End();
            f->items.push_back(item);
            f->nodes.push_back(child);
            // A pointer of its own takes the sibling, because taking the address of a COM smart
            // pointer releases what it holds, here the node being asked.
            IXMLDOMNodePtr next;
            child->get_nextSibling(&next);
            child = next;
        }
        return f;
    }();
    return *form;
}

void ReadAttributesThroughTheXmlLayer(benchmark::State& state) {
    Form& form = TheForm();
    for (auto _ : state) {
        size_t characters = 0;
        for (IXMLDOMNode* node : form.nodes) {
            IXMLDOMNamedNodeMapPtr attributes;
            node->get_attributes(&attributes);
            LONG count = 0;
            attributes->get_length(&count);
            for (LONG i = 0; i < count; ++i) {
                IXMLDOMNodePtr attribute;
                attributes->get_item(i, &attribute);
                // The caller owns both strings and frees them in each turn; the summed lengths
                // keep the reads from being optimized away.
                BSTR name = nullptr, value = nullptr;
                attribute->get_nodeName(&name);
                attribute->get_text(&value);
                characters += SysStringLen(name) + SysStringLen(value);
                SysFreeString(name);
                SysFreeString(value);
            }
        }
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(ReadAttributesThroughTheXmlLayer)->Unit(benchmark::kMillisecond);

void ResolveFormats(benchmark::State& state) {
    Form& form = TheForm();
    // Counted after TheForm has made its first pass, so the difference covers the timed passes
    // alone.
    size_t before = BlobTable::Global().Count();
    for (auto _ : state) {
        for (CHELEMENT* item : form.items)
            item->ResolveFormats(form.doc);
    }
    state.counters["newRecords"] = double(BlobTable::Global().Count() - before);
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(ResolveFormats)->Unit(benchmark::kMillisecond);

} // namespace
