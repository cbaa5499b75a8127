// The XML document layer against plain libxml2 on a 10 MB XSL-FO document: load alone
// (load versus xmlReadFile), load and serialise through the document object (load, xml)
// versus parsing and dumping with libxml2 alone, and 10,000 selectNodes calls with
// selection namespaces.
#include "platform/msxml.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A form-like XSL-FO document of about 10 MB: page masters, then blocks, inlines and
// tables with the attributes forms carry.
const std::string& FormPath() {
    // The lambda runs once, on the first call, because a function-local static is initialised a
    // single time. Later calls return the same path, so the cases here parse identical bytes.
    static const std::string path = [] {
        std::string file =
            (std::filesystem::temp_directory_path() / "msxml-bench-form.fo").string();
        std::ofstream out(file, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\" "
               "xmlns:fm=\"http://www.example.org/form\">\n"
               "<fo:layout-master-set>\n";
        // The masters are named page0 to page19. The page sequence refers to page0, and the
        // selectNodes case looks up page7, so lowering the count below eight would empty that
        // result.
        for (int i = 0; i < 20; ++i)
            out << "  <fo:simple-page-master master-name=\"page" << i
                << "\" page-width=\"210mm\" page-height=\"297mm\"><fo:region-body margin=\"20mm\"/>"
                   "</fo:simple-page-master>\n";
        out << "</fo:layout-master-set>\n<fo:page-sequence master-reference=\"page0\">"
               "<fo:flow flow-name=\"xsl-region-body\">\n";
        size_t written = 0;
        // The shift binds tighter than the comparison, so the limit is 10 * 1,048,576 = 10,485,760
        // bytes. Only the blocks are counted, and the block that crosses the limit is still
        // written whole.
        for (int i = 0; written < 10u << 20; ++i) {
            std::string block =
                "  <fo:block font-size=\"10pt\" space-after=\"2mm\" id=\"b" + std::to_string(i) +
                "\">Pole číslo " + std::to_string(i) + ": <fo:inline formVrn=\"field" +
                std::to_string(i) +
                "\" border=\"0.5pt solid black\" fm:type=\"text\">hodnota &amp; text</fo:inline>"
                "<fo:table><fo:table-body><fo:table-row><fo:table-cell><fo:block>a</fo:block>"
                "</fo:table-cell><fo:table-cell><fo:block>b</fo:block></fo:table-cell>"
                "</fo:table-row></fo:table-body></fo:table></fo:block>\n";
            out << block;
            written += block.size();
        }
        out << "</fo:flow></fo:page-sequence>\n</fo:root>\n";
        // The stream's destructor flushes and closes the file as the lambda returns, so the file
        // is complete before a caller can open it.
        return file;
    }();
    return path;
}

void PlainLibxml2ReadFile(benchmark::State& state) {
    const std::string& path = FormPath();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        // Freeing the tree is inside the timed loop, as the release of the document object is in
        // DocumentLoad, which keeps the two figures comparable.
        xmlFreeDoc(doc);
    }
}
BENCHMARK(PlainLibxml2ReadFile)->Unit(benchmark::kMillisecond);

// A new document object with the form loaded from its file.
_com_ptr_t<IXMLDOMDocument2> LoadForm(benchmark::State& state) {
    _com_ptr_t<IXMLDOMDocument2> doc;
    CreateDOMDocument40(false, IXMLDOMDocument2::iid, reinterpret_cast<void**>(&doc));
    doc->put_async(VARIANT_FALSE);
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->load(_variant_t(FormPath().c_str()), &ok);
    // SkipWithError only marks the run as failed. The object is still returned, holding an empty
    // document.
    if (ok != VARIANT_TRUE) state.SkipWithError("load failed");
    return doc;
}

void DocumentLoad(benchmark::State& state) {
    // Called for its side effect: the file is written before the loop starts the clock, so the
    // first iteration does not time its creation.
    FormPath();
    for (auto _ : state)
        LoadForm(state);
}
BENCHMARK(DocumentLoad)->Unit(benchmark::kMillisecond);

void PlainLibxml2ParseAndDump(benchmark::State& state) {
    const std::string& path = FormPath();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        xmlChar* text = nullptr;
        int size = 0;
        // libxml2 allocates the buffer here, and the caller has to give it back with xmlFree.
        xmlDocDumpMemory(doc, &text, &size);
        benchmark::DoNotOptimize(size);
        xmlFree(text);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(PlainLibxml2ParseAndDump)->Unit(benchmark::kMillisecond);

void DocumentLoadAndXml(benchmark::State& state) {
    FormPath();
    for (auto _ : state) {
        _com_ptr_t<IXMLDOMDocument2> doc = LoadForm(state);
        BSTR xml = nullptr;
        doc->get_xml(&xml);
        benchmark::DoNotOptimize(SysStringLen(xml));
        // The string returned by get_xml belongs to the caller, so each iteration frees it.
        SysFreeString(xml);
    }
}
BENCHMARK(DocumentLoadAndXml)->Unit(benchmark::kMillisecond);

void SelectNodes10000(benchmark::State& state) {
    // Loading stays outside the loop, so the timed part holds the queries alone.
    _com_ptr_t<IXMLDOMDocument2> doc = LoadForm(state);
    doc->setProperty(_bstr_t("SelectionLanguage"), _variant_t("XPath"));
    doc->setProperty(_bstr_t("SelectionNamespaces"),
                     _variant_t("xmlns:fo='http://www.w3.org/1999/XSL/Format' "
                                "xmlns:fm='http://www.example.org/form'"));
    // The results have different shapes: one master of twenty, the single inline of the
    // seventeenth block (id b16, since ids start at 0), and all twenty masters.
    const char* expressions[] = {
        "/fo:root/fo:layout-master-set/fo:simple-page-master[@master-name='page7']",
        "/fo:root/fo:page-sequence/fo:flow/fo:block[17]/fo:inline",
        "/fo:root/fo:layout-master-set/*",
    };
    for (auto _ : state) {
        // The expressions take turns, so the first runs 3,334 times and the others 3,333 times
        // each. One iteration covers all 10,000 calls: a report of 500 ms means 50 microseconds a
        // call.
        for (int i = 0; i < 10000; ++i) {
            _com_ptr_t<IXMLDOMNodeList> list;
            doc->selectNodes(_bstr_t(expressions[i % 3]), &list);
            LONG n = 0;
            list->get_length(&n);
            benchmark::DoNotOptimize(n);
        }
    }
}
BENCHMARK(SelectNodes10000)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
