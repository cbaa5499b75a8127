// A loaded form laid out headlessly: a document made through the application in this process, a
// measurer of fixed widths (or the real fonts on the reference device), generated forms, and a dump
// of the box tree that the tests compare.
#pragma once

#include "core/automation/tests/documenthost.h"
#include "core/document/tests/fixedwidths.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/linebreak.h"
#include "core/layout/pagination.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// A form: page masters "first" and "rest" (through a page-sequence master) of the given
// size and margins, a header with the page number, a footer, and the flow's content.
struct FormSpec {
    int width = 5760, height = 5760, margin = 720;
    std::string flow;
    bool regions = true;
    bool sequence = true;
};

inline std::string Twips(int value) {
    return std::to_string(value / 20.0) + "pt";
}

inline std::string MakeForm(const FormSpec& f) {
    auto master = [&](const char* name) {
        std::string m = std::string("<fo:simple-page-master master-name='") + name +
                        "' page-width='" + Twips(f.width) + "' page-height='" + Twips(f.height) +
                        "' margin-left='" + Twips(f.margin) + "' margin-right='" + Twips(f.margin) +
                        "' margin-top='" + Twips(f.margin) + "' margin-bottom='" + Twips(f.margin) +
                        "'><fo:region-body/>";
        if (f.regions) m += "<fo:region-before extent='18pt'/><fo:region-after extent='18pt'/>";
        return m + "</fo:simple-page-master>";
    };
    std::string xml = "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set>" +
                      master("first") + master("rest");
    if (f.sequence)
        xml += "<fo:page-sequence-master master-name='seq'><fo:single-page-master-reference "
               "master-reference='first'/><fo:repeatable-page-master-reference "
               "master-reference='rest'/>"
               "</fo:page-sequence-master>";
    xml += std::string("</fo:layout-master-set><fo:page-sequence master-reference='") +
           (f.sequence ? "seq" : "first") + "'>";
    if (f.regions)
        xml += "<fo:static-content flow-name='xsl-region-before'><fo:block font-size='10pt'>Page "
               "<fo:page-number/></fo:block></fo:static-content>"
               "<fo:static-content flow-name='xsl-region-after'><fo:block "
               "font-size='10pt'>Footer</fo:block>"
               "</fo:static-content>";
    return xml + "<fo:flow flow-name='xsl-region-body'>" + f.flow +
           "</fo:flow></fo:page-sequence></fo:root>";
}

// n words of four letters each, separated by single spaces.
inline std::string Words(int n, char letter = 'w') {
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i) text += ' ';
        text += std::string(4, letter);
    }
    return text;
}

// Paragraphs straight under the flow; sectioned, a section block holds each `perSection`.
inline FormSpec Paragraphs(int count, int words = 30, int perSection = 0) {
    FormSpec f;
    for (int i = 0; i < count; ++i) {
        if (perSection > 0 && i % perSection == 0)
            f.flow += i == 0 ? "<fo:block>" : "</fo:block><fo:block>";
        f.flow += "<fo:block font-size='12pt' space-after='6pt'>" +
                  Words(words, char('a' + i % 26)) + "</fo:block>";
    }
    if (perSection > 0 && count > 0) f.flow += "</fo:block>";
    return f;
}

// Empty when the two dumps are equal, else the first differing lines with some context.
inline std::string FirstDifference(const std::string& got, const std::string& want) {
    if (got == want) return {};
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    const std::vector<std::string> a = lines(got), b = lines(want);
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    std::string out = "first difference at line " + std::to_string(i) + "\n";
    for (size_t k = i >= 4 ? i - 4 : 0; k < i + 4; ++k) {
        out += "  got:  " + (k < a.size() ? a[k] : std::string("(end)")) + "\n";
        out += "  want: " + (k < b.size() ? b[k] : std::string("(end)")) + "\n";
    }
    return out;
}

class PagesTest : public ::testing::Test {
protected:
    DocumentHost owner;
    DOC* doc = nullptr;
    FixedMeasurer fixed;

    void SetUp() override {
        owner.application.Put(27, 1); // everything at once unless a test asks otherwise
        doc = owner.Make();
    }
    void TearDown() override {
        if (doc) DocumentHost::Destroy(doc);
    }
    // Loads the form, laying it out with the fixed measurer (real fonts when real).
    bool Load(const std::string& xml, bool real = false) {
        if (!real) LayoutOf(doc).measurer = &fixed;
        return doc->LoadDocument(_variant_t(Expand(xml).c_str()));
    }
    int Pages() {
        int n = 0;
        for (DOCPAGE* p = doc->FirstPage(); p; p = p->NextPage())
            ++n;
        return n;
    }
    DOCPAGE* Page(int index) {
        DOCPAGE* p = doc->FirstPage();
        while (p && index-- > 0)
            p = p->NextPage();
        return p;
    }
    // Every line of the body in order: its page, top, height and text.
    struct LineInfo {
        int page;
        int top, baseline, bottom;
        int left, width;
        std::u16string text;
    };
    static void CollectLines(BLOCK* box, int page, std::vector<LineInfo>& out) {
        for (BLOCK* c = box->FirstChild(); c; c = c->NextBox()) {
            if (LINE* line = AsLine(c)) {
                LineInfo info{page, line->top, line->baseline, line->bottom, line->left, 0, {}};
                for (RUN* r = line; r; r = AsRun(r->NextBox())) {
                    if (r != line && r->IsLine()) break;
                    if (r->text) info.text.append(r->text, size_t(r->length));
                    info.width = r->left + r->width - line->left;
                    if (r == box->LastChild()) break;
                }
                out.push_back(info);
            } else if (c->IsCol()) {
                CollectLines(c, page, out);
            }
            if (c == box->LastChild()) break;
        }
    }
    std::vector<LineInfo> Lines() {
        std::vector<LineInfo> out;
        int index = 0;
        for (DOCPAGE* p = doc->FirstPage(); p; p = p->NextPage(), ++index)
            CollectLines(p, index, out);
        return out;
    }
    // The whole tree as text: boxes with their rectangles, lines with their runs.
    static void Dump(BLOCK* box, int depth, std::ostringstream& out) {
        for (BLOCK* c = box->FirstChild(); c; c = c->NextBox()) {
            out << std::string(size_t(depth) * 2, ' ');
            if (COL* col = AsCol(c)) {
                out << "COL " << col->outer.left << ',' << col->outer.top << ',' << col->outer.right
                    << ',' << col->outer.bottom << " content " << col->content.left << ','
                    << col->content.top << ',' << col->content.right << ',' << col->content.bottom
                    << '\n';
                Dump(c, depth + 1, out);
            } else if (RUN* run = AsRun(c)) {
                out << (run->IsLine() ? "LINE " : "RUN ") << run->left << '+' << run->width << " h"
                    << run->height << " a" << run->ascent << " ["
                    << Narrow(std::u16string(run->text ? run->text : u"",
                                             size_t(run->text ? run->length : 0)))
                    << "]";
                if (LINE* line = AsLine(run))
                    out << " y" << line->top << '/' << line->baseline << '/' << line->bottom;
                out << '\n';
            }
            if (c == box->LastChild()) break;
        }
    }
    std::string DumpAll() {
        std::ostringstream out;
        for (DOCPAGE* p = doc->FirstPage(); p; p = p->NextPage()) {
            out << "PAGE " << p->PageNumber() << ' ' << Narrow(std::u16string(p->masterName.Text()))
                << ' ' << p->width << 'x' << p->height << '\n';
            Dump(p, 1, out);
        }
        for (bool header : {true, false})
            if (BLOCK* region = doc->HeaderFooterBox(header)) {
                out << (header ? "HEADER\n" : "FOOTER\n");
                Dump(region, 1, out);
            }
        return out.str();
    }
};
