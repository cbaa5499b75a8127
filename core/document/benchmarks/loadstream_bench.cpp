// Opening a large form and building its whole character stream (every item made, every
// element's formats resolved, each run's display text built once) against plain libxml2
// parsing the same file, at 2 MB and 8 MB: the stream must cost a small multiple of the
// parse, and the same per megabyte at both sizes.
#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/laterparts.h"
#include "core/foundation/namespaces.h"
#include "core/layout/llitem.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>

namespace {

// One section of a form: a heading, a paragraph with inlines, text fields, check boxes, a
// table with columns and a header row, and a list.
std::string Section(int n) {
    const std::string i = std::to_string(n);
    std::string s;
    s += "<fo:block font-size='12pt' font-weight='bold' space-before='6pt'>Section " + i +
         "</fo:block>";
    s += "<fo:block font-family='Arial' font-size='10pt'>The applicant <fo:inline "
         "font-weight='bold'>named below</fo:inline> confirms that the details of part " +
         i + " are <fo:inline font-style='italic'>true and complete</fo:inline>.</fo:block>";
    s += "<fo:block>Name: <fo:inline formVrn='name" + i +
         "' border='0.5pt solid black'>Jana "
         "Example</fo:inline> Town: <fo:inline formVrn='town" +
         i +
         "'>Velmaris</fo:inline>"
         " <fo:character formVrnchkbx='agree" +
         i +
         "' formVrnon='1' formVrnoff='0' "
         "character='9744'/> agree</fo:block>";
    s += "<fo:table><fo:table-column column-width='30mm'/><fo:table-column "
         "column-width='60mm'/><fo:table-header><fo:table-row><fo:table-cell><fo:block>"
         "Item</fo:block></fo:table-cell><fo:table-cell><fo:block>Amount</fo:block>"
         "</fo:table-cell></fo:table-row></fo:table-header><fo:table-body>";
    for (int r = 0; r < 3; ++r)
        s += "<fo:table-row><fo:table-cell><fo:block>Row " + std::to_string(r) +
             "</fo:block></fo:table-cell><fo:table-cell><fo:block><fo:inline formVrn='amount" + i +
             "_" + std::to_string(r) +
             "'>12.50</fo:inline></fo:block></fo:table-cell>"
             "</fo:table-row>";
    s += "</fo:table-body></fo:table><fo:list-block><fo:list-item><fo:list-item-label>"
         "<fo:block>1.</fo:block></fo:list-item-label><fo:list-item-body><fo:block>The first "
         "condition of section " +
         i +
         ".</fo:block></fo:list-item-body></fo:list-item>"
         "</fo:list-block>\n";
    return s;
}

// A form of about the given size, written once per size into the temporary folder.
std::string FormFile(int megabytes) {
    static std::map<int, std::string> files;
    auto found = files.find(megabytes);
    if (found != files.end()) return found->second;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("stream-bench-" + std::to_string(megabytes) + "mb.fo"))
                                 .string();
    std::string xml =
        "<?xml version='1.0' encoding='UTF-8'?><fo:root xmlns:fo='" +
        std::string(kFoNamespace, kFoNamespace + std::char_traits<char16_t>::length(kFoNamespace)) +
        "' root='bench'><fo:layout-master-set><fo:simple-page-master "
        "master-name='p'><fo:region-body/></fo:simple-page-master>"
        "</fo:layout-master-set><fo:page-sequence master-reference='p'><fo:flow "
        "flow-name='xsl-region-body'>\n";
    for (int n = 0; xml.size() < size_t(megabytes) << 20; ++n)
        xml += Section(n);
    xml += "</fo:flow></fo:page-sequence></fo:root>\n";
    std::ofstream(path, std::ios::binary) << xml;
    files[megabytes] = path;
    return path;
}

void LoadAndBuildStream(benchmark::State& state) {
    const std::string path = FormFile(int(state.range(0)));
    const std::u16string widePath(path.begin(), path.end());
    size_t items = 0;
    for (auto _ : state) {
        void* memory = std::calloc(1, sizeof(DOC));
        DOC* doc = new (memory) DOC(nullptr);
        if (!doc->LoadDocument(_variant_t(widePath.c_str()))) state.SkipWithError("load failed");
        items = 0;
        for (CHAROVERIDE* item = static_cast<CHAROVERIDE*>(doc->BodyRoot()); item != nullptr;
             item = BuildCharStream(doc, item)) {
            if (item->IsTextItem()) benchmark::DoNotOptimize(item->DisplayText(doc));
            ++items;
        }
        doc->~DOC();
        std::free(memory);
    }
    state.counters["items"] = double(items);
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(path)));
}

// The load alone (the first items only), to show what the stream itself costs.
void LoadOnly(benchmark::State& state) {
    const std::string path = FormFile(int(state.range(0)));
    const std::u16string widePath(path.begin(), path.end());
    for (auto _ : state) {
        void* memory = std::calloc(1, sizeof(DOC));
        DOC* doc = new (memory) DOC(nullptr);
        if (!doc->LoadDocument(_variant_t(widePath.c_str()))) state.SkipWithError("load failed");
        doc->~DOC();
        std::free(memory);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(path)));
}

void Libxml2Parse(benchmark::State& state) {
    const std::string path = FormFile(int(state.range(0)));
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(path)));
}

BENCHMARK(LoadAndBuildStream)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadOnly)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(Libxml2Parse)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

// What is measured is the load and the stream, not the page layout a load starts: the
// layout services are replaced by ones that lay nothing out. The (headless) Qt
// application stays for anything that asks for fonts.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    LATERSERVICES noLayout;
    noLayout.startFormat = [](DOC*) { return true; };
    noLayout.reattachLayout = [](DOC*) { return true; };
    noLayout.format = [](DOC*, POOLITEM*, int, int, int) { return true; };
    SetLaterServices(noLayout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
