// Whether an element may hold text, asked a million times of a schema of 10 elements and of
// one of 1,000: the answer is a look-up of the name in the namespace's tree, so both cost
// the same per question.
#include "core/data/schemasources.h"
#include "core/data/schematree.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Elements e0..e<n-1>: element-only, mixed and empty content in turn.
std::string Schema(int elements, const std::string& ns) {
    std::string body;
    for (int i = 0; i < elements; ++i) {
        const std::string name = "e" + std::to_string(i);
        const std::string child = "e" + std::to_string((i + 1) % elements);
        switch (i % 3) {
        case 0:
            body += "<xs:element name='" + name +
                    "'><xs:complexType><xs:sequence><xs:element ref='" + child +
                    "' minOccurs='0'/></xs:sequence></xs:complexType></xs:element>";
            break;
        case 1:
            body += "<xs:element name='" + name +
                    "'><xs:complexType mixed='true'><xs:sequence>"
                    "<xs:element ref='" +
                    child +
                    "' minOccurs='0'/></xs:sequence>"
                    "</xs:complexType></xs:element>";
            break;
        default:
            body += "<xs:element name='" + name + "'><xs:complexType/></xs:element>";
        }
    }
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='" + ns +
           "' xmlns='" + ns + "' elementFormDefault='qualified'>" + body + "</xs:schema>";
}

void AcceptsText(benchmark::State& state) {
    const int elements = int(state.range(0));
    const std::u16string ns = Wide("urn:bench:accepts:" + std::to_string(elements));
    if (SchemaElementList(ns.c_str()).empty()) {
        const std::string schema =
            Schema(elements, "urn:bench:accepts:" + std::to_string(elements));
        if (!RegisterSchemaText(_variant_t(Wide(schema).c_str())).empty()) {
            state.SkipWithError("the schema was not registered");
            return;
        }
    }
    // Prefixed names, as the editing code asks with node names.
    std::vector<std::u16string> names;
    for (int i = 0; i < elements; ++i)
        names.push_back(u"p:e" + Wide(std::to_string(i)));
    constexpr int kQueries = 1000000;
    for (auto _ : state) {
        int accepting = 0;
        for (int q = 0; q < kQueries; ++q)
            accepting += ElementAcceptsText(nullptr, names[q % elements].c_str(), ns.c_str());
        benchmark::DoNotOptimize(accepting);
    }
}
BENCHMARK(AcceptsText)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
