// Style sheets: importing 2,000 and 20,000 rules (records are found by selector through
// an index, so the cost grows with the rules and not with their square); and resolving
// the formats of a 20,000-element document under a style sheet of 2,000 rules for 1,000
// names and under one of 20 rules for the 10 names the document uses (candidates are
// found by the element's name, so the rules for other names cost nothing).
#include "core/document/charstream.h"
#include "core/document/cssrules.h"
#include "core/document/doc.h"
#include "core/document/laterparts.h"
#include "core/automation/tests/documenthost.h"
#include "core/layout/chelement.h"
#include "core/layout/cssimport.h"
#include "platform/win32/module.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

void SetText(DOC* doc, const std::string& css) {
    doc->cssText.reset(new char[css.size() + 1]);
    std::memcpy(doc->cssText.get(), css.c_str(), css.size() + 1);
}

// Rules for `names` element names, two per name: the name alone and "parent name".
std::string StyleSheet(int names, int rulesPerName) {
    std::string css;
    for (int i = 0; i < names; ++i) {
        const std::string name = "e" + std::to_string(i);
        css += name + " { display: block; font-size: " + std::to_string(8 + i % 9) +
               "pt; color: #336699; margin-left: 2pt }\n";
        if (rulesPerName > 1)
            css += "e" + std::to_string((i + 1) % names) + " " + name +
                   " { font-weight: bold; padding: 1pt 2pt }\n";
    }
    return css;
}

void BM_ImportRules(benchmark::State& state) {
    DocumentHost owner;
    DOC* doc = owner.Make();
    const std::string css = StyleSheet(int(state.range(0)) / 2, 2);
    for (auto _ : state) {
        state.PauseTiming(); // the previous rules are freed outside the measured import
        doc->cssRules = nullptr;
        SetText(doc, css);
        state.ResumeTiming();
        if (ImportCssStyleSheet(doc) != 0) state.SkipWithError("Cascor not found");
    }
    state.counters["rules"] = double(doc->cssRules ? doc->cssRules->Count() : 0);
    DocumentHost::Destroy(doc);
}
BENCHMARK(BM_ImportRules)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The peer: the parser alone reporting the same style sheets to callbacks that keep
// nothing, so that the growth of the import can be told from the parser's own.
bool Ignore(const char*) {
    return true;
}
bool IgnoreValue(int, const char*) {
    return true;
}

void BM_ParseOnly(benchmark::State& state) {
    HMODULE library = LoadLibraryW(u"Cascor.dll");
    auto parse = library ? reinterpret_cast<decltype(&cssImportWithCallback)>(
                               GetProcAddress(library, "cssImportWithCallback"))
                         : nullptr;
    if (parse == nullptr) {
        state.SkipWithError("Cascor not found");
        return;
    }
    const std::string css = StyleSheet(int(state.range(0)) / 2, 2);
    for (auto _ : state) parse(css.c_str(), Ignore, Ignore, IgnoreValue);
    FreeLibrary(library);
}
BENCHMARK(BM_ParseOnly)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// 2,000 groups of ten nested elements named e0 .. e9.
std::string Document() {
    std::string xml = "<doc>";
    for (int g = 0; g < 2000; ++g) {
        for (int i = 0; i < 10; ++i) xml += "<e" + std::to_string(i) + ">";
        xml += "t";
        for (int i = 9; i >= 0; --i) xml += "</e" + std::to_string(i) + ">";
    }
    return xml + "</doc>";
}

void BM_ResolveFormats(benchmark::State& state) {
    // Format resolution alone: the document is not laid out (which would also need fonts).
    LATERSERVICES noLayout;
    noLayout.startFormat = [](DOC*) { return true; };
    noLayout.format = [](DOC*, POOLITEM*, int, int, int) { return true; };
    const LATERSERVICES previous = SetLaterServices(noLayout);
    DocumentHost owner;
    DOC* doc = owner.Make();
    const std::string xml = Document();
    doc->LoadDocument(_variant_t(std::u16string(xml.begin(), xml.end()).c_str()));
    auto* at = static_cast<CHAROVERIDE*>(doc->GetCharStream());
    while (at != nullptr) at = BuildCharStream(doc, at);
    // 2,000 rules for 1,000 names, or 20 rules for the 10 names of the document.
    SetText(doc, state.range(0) == 0 ? StyleSheet(1000, 2) : StyleSheet(10, 2));
    if (ImportCssStyleSheet(doc) != 0) state.SkipWithError("Cascor not found");
    for (auto _ : state) ResolveAllElementFormats(doc);
    state.counters["rules"] = double(doc->cssRules ? doc->cssRules->Count() : 0);
    DocumentHost::Destroy(doc);
    SetLaterServices(previous);
}
BENCHMARK(BM_ResolveFormats)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
