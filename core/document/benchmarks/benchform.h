// What the document benchmarks share: the sections of their generated forms (headings,
// paragraphs with inlines, text fields, check boxes, a table and a list), and a main that
// runs them without page layout.
#pragma once

#include "core/document/doc.h"
#include "core/document/laterparts.h"
#include "core/document/separatedom.h"
#include "core/foundation/namespaces.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

// One section of a form: a heading, a paragraph with inlines, text fields, check boxes, a
// table with columns and a header row, and a list.
inline std::string Section(int n) {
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

// A document over the flow without page layout (its DOM only), freed with the document.
struct BenchDocDeleter {
    void operator()(DOC* doc) const {
        doc->~DOC();
        std::free(doc);
    }
};
using BenchDocPtr = std::unique_ptr<DOC, BenchDocDeleter>;

inline BenchDocPtr MakeFlowDoc(const std::u16string& flow) {
    void* memory = std::calloc(1, sizeof(DOC));
    BenchDocPtr doc(new (memory) DOC(nullptr));
    doc->dom = NewSeparateDom();
    const std::u16string xml = u"<fo:root xmlns:fo='" + std::u16string(kFoNamespace) +
                               u"'><fo:layout-master-set/><fo:page-sequence master-reference='p'>"
                               u"<fo:flow flow-name='xsl-region-body'>" +
                               flow + u"</fo:flow></fo:page-sequence></fo:root>";
    LoadSeparateDom(doc->dom, xml.c_str());
    doc->SetStandardNamespaces();
    return doc;
}

// What is measured is the document's own work, not the page layout a load starts: the
// layout services are replaced by ones that lay nothing out. The (headless) Qt application
// stays for anything that asks for fonts.
inline int RunBenchmarksWithoutLayout(int argc, char** argv) {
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
