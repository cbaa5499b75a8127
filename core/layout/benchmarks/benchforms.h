// Generated forms shared by the layout benchmarks: an A4 page master around a flow, the
// paragraphs that fill it, and documents loaded once per shape.
#pragma once

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/automation/tests/documenthost.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/document/tests/xmlfixture.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <map>
#include <string>

namespace benchforms {

// An A4 page sequence (20 mm margins) around `flow`; `header` adds a "Page N" header.
inline std::string A4Form(const std::string& flow, bool header,
                          const std::string& flowAttributes = "") {
    return std::string("<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master "
                       "master-name='p' page-width='210mm' page-height='297mm' "
                       "margin-left='20mm' margin-right='20mm' margin-top='20mm' "
                       "margin-bottom='20mm'><fo:region-body/>") +
           (header ? "<fo:region-before extent='10mm'/>" : "") +
           "</fo:simple-page-master></fo:layout-master-set><fo:page-sequence "
           "master-reference='p'>" +
           (header ? "<fo:static-content flow-name='xsl-region-before'><fo:block>Page "
                     "<fo:page-number/></fo:block></fo:static-content>"
                   : "") +
           "<fo:flow flow-name='xsl-region-body'" + flowAttributes + ">" + flow +
           "</fo:flow></fo:page-sequence></fo:root>";
}

// About 12 blocks of six lines fill an A4 page at 10pt. Sectioned: each page's worth of
// blocks stands in a section block of its own (as forms group their fields); otherwise all
// blocks are children of the flow. `boldEnd` ends each block with a bold inline.
inline std::string Paragraphs(int pages, bool sectioned, bool boldEnd) {
    std::string flow;
    const int blocks = pages * 12;
    for (int i = 0; i < blocks; ++i) {
        if (sectioned && i % 12 == 0) flow += i == 0 ? "<fo:block>" : "</fo:block><fo:block>";
        flow += "<fo:block font-family='Liberation Sans' font-size='10pt' space-after='2pt'" +
                std::string(i % 7 == 0 ? " border='0.5pt solid black' padding='2pt'" : "") +
                ">Item " + std::to_string(i) + ": ";
        for (int w = 0; w < 60; ++w)
            flow += (w % 9 == 0 ? "field " : w % 4 == 0 ? "application " : "of the ");
        flow +=
            boldEnd ? "<fo:inline font-weight='bold'>end</fo:inline></fo:block>" : "</fo:block>";
    }
    if (sectioned && blocks > 0) flow += "</fo:block>";
    return flow;
}

struct Loaded {
    DocumentHost owner;
    DOC* doc = nullptr;
};

// The document of `key`, loaded from `text()` on first use and kept for the process.
template <class Key, class MakeText> Loaded& LoadOnce(const Key& key, MakeText text) {
    static std::map<Key, Loaded*> forms;
    Loaded*& l = forms[key];
    if (l != nullptr) return *l;
    l = new Loaded();
    l->owner.application.Put(27, 1);
    l->doc = l->owner.Make();
    l->doc->LoadDocument(_variant_t(Expand(text()).c_str()));
    return *l;
}

// The page edited in the middle of a long form: page 250 (0-based 249); the only page of
// a 1-page form.
inline int MiddlePage(DOC* doc) {
    return std::min<int>(doc->PageCount(), 250) - 1;
}

// The third paragraph that begins on the page (the page's middle for a 1-page form).
inline IXMLDOMNodePtr ParagraphOnPage(DOC* doc, int page) {
    int seen = 0;
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//fo:flow//fo:block[not(fo:block)]")) {
        CHELEMENT* element = NodeLayoutElement(doc, node);
        BLOCK* box = element != nullptr ? element->Box() : nullptr;
        if (box != nullptr && box->PageNumber() == page && ++seen == 3) return node;
    }
    return nullptr;
}

// The ASCII text of a generated form, and a path as the core takes it.
inline std::string Ascii(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += char(c); // the generated forms are ASCII
    return out;
}
inline std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The A4 form of `pages` pages with a header, written once into the temporary folder.
inline const std::string& FormFile(int pages) {
    static std::map<int, std::string> files;
    std::string& path = files[pages];
    if (!path.empty()) return path;
    path =
        (std::filesystem::temp_directory_path() / ("open-bench-" + std::to_string(pages) + "p.fo"))
            .string();
    std::ofstream(path, std::ios::binary)
        << "<?xml version='1.0' encoding='UTF-8'?>\n"
        << Ascii(Expand(A4Form(Paragraphs(pages, false, true), true)));
    return path;
}

// Runs the benchmarks inside a headless Qt application: fonts and painting need one.
// beforeExit runs while the application still stands (windows kept by the benchmarks go
// there).
inline int RunWithQt(int argc, char** argv, void (*beforeExit)() = nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit != nullptr) beforeExit();
    return 0;
}

} // namespace benchforms
