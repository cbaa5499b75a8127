// Saving and opening again must not change a form: the sample forms and generated forms of
// every kind of XML content are opened, saved, compared as canonical XML with the form as
// it was read, opened again from the saved file and saved once more, which must give the
// same bytes. The document tests run it without layout, the layout tests with it.
#pragma once

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/foundation/namespaces.h"
#include "platform/win32.h"

#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct RoundTripForm {
    std::string name;     // readable: the test's name
    std::string file;     // the file name it is saved under
    std::string bytes;    // the file as it is on disk
    std::string copyFrom; // a sample folder whose files go beside it (pictures, style sheets)
};

inline void PrintTo(const RoundTripForm& form, std::ostream* out) {
    *out << form.name;
}

namespace roundtrip {

inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// An XSL-FO form of one page whose flow holds body.
inline std::string FoForm(const std::string& body, const std::string& rootAttributes = "",
                          const std::string& prolog = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog +
           "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"" + rootAttributes +
           ">\n<fo:layout-master-set><fo:simple-page-master master-name=\"p\" "
           "page-width=\"210mm\" page-height=\"297mm\" margin=\"20mm\"><fo:region-body/>"
           "</fo:simple-page-master></fo:layout-master-set>\n<fo:page-sequence "
           "master-reference=\"p\"><fo:flow flow-name=\"xsl-region-body\">\n" +
           body + "\n</fo:flow></fo:page-sequence>\n</fo:root>\n";
}

// The UTF-8 text as UTF-16 little-endian with its byte-order mark.
inline std::string Utf16File(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::u16string wide(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    std::string bytes = "\xFF\xFE";
    for (char16_t c : wide) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

const char kCzech[] = "Žluťoučký kůň úpěl ďábelské ódy";
// The same in Windows-1250.
const char kCzech1250[] = "\x8E\x6C\x75\x9D\x6F\x75\xE8\x6B\xFD\x20\x6B\xF9\xF2\x20\xFA\x70\xEC"
                          "\x6C\x20\xEF\xE1\x62\x65\x6C\x73\x6B\xE9\x20\xF3\x64\x79";

} // namespace roundtrip

// The sample forms and documents (a signed one too: its form is what is compared).
inline std::vector<RoundTripForm> SampleRoundTripForms() {
    std::vector<RoundTripForm> forms;
    for (const char* folder : {SAMPLE_FORMS_DIR, SAMPLE_DOCUMENTS_DIR})
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".fo" && ext != ".xml") continue;
            std::string name = "sample_" + entry.path().stem().string();
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            forms.push_back({name, entry.path().filename().string(),
                             roundtrip::FileBytes(entry.path()), folder});
        }
    return forms;
}

// Generated forms, one for each kind of content that a save must keep.
inline std::vector<RoundTripForm> GeneratedRoundTripForms() {
    using roundtrip::FoForm;
    const std::string fm = " xmlns:fm=\"http://www.velmaris.org/2004/forms\"";
    const std::string czech = roundtrip::kCzech;
    const std::string astral = "\xF0\x9D\x84\x9E \xF0\x9F\x98\x80"; // U+1D11E U+1F600
    std::vector<RoundTripForm> forms = {
        {"namespaces", "",
         FoForm("<fo:block>a <x:note xmlns:x=\"urn:x\" x:kind=\"k\">note</x:note> b</fo:block>"
                "<fo:block xmlns:y=\"urn:y\" y:mark=\"1\"><y:data>value</y:data></fo:block>",
                fm + " root=\"namespaces\""),
         ""},
        {"default_namespace", "",
         "<?xml version=\"1.0\"?>\n<root xmlns=\"http://www.w3.org/1999/XSL/Format\">"
         "<layout-master-set><simple-page-master master-name=\"p\"><region-body/>"
         "</simple-page-master></layout-master-set><page-sequence master-reference=\"p\">"
         "<flow flow-name=\"xsl-region-body\"><block>default <inline xmlns=\"urn:other\">"
         "other</inline> namespace</block></flow></page-sequence></root>\n",
         ""},
        {"cdata", "",
         FoForm("<fo:block><![CDATA[a < b && c > d]]> after <![CDATA[]]]]><![CDATA[>]]>"
                "</fo:block>"),
         ""},
        {"comments", "",
         FoForm("<fo:block>one<!-- inside -->two</fo:block><!-- between -->", "",
                "<!-- before the root -->\n"),
         ""},
        {"processing_instructions", "",
         FoForm("<fo:block><?app inside?>text<?app?></fo:block>", "", "<?app before the root?>\n"),
         ""},
        {"character_references", "",
         FoForm("<fo:block title=\"a&#10;b&#9;c&#13;d&quot;\">line1&#10;line2&#13;line3 "
                "&#x1D11E; &amp; &lt;tag&gt; &#160;&#xA0;end</fo:block>"),
         ""},
        {"space_preserved_on_the_root", "",
         FoForm("<fo:block>  lead  and   trail  </fo:block><fo:block>   </fo:block>"
                "<fo:block xml:space=\"default\">  inner  default  </fo:block>",
                " xml:space=\"preserve\""),
         ""},
        {"space_default_on_the_root", "",
         FoForm("<fo:block xml:space=\"preserve\">  a\n\tb  </fo:block><fo:block>  c  d  "
                "</fo:block>",
                " xml:space=\"default\""),
         ""},
        {"crlf_line_ends", "",
         FoForm("<fo:block>first\r\nsecond\r\n</fo:block>\r\n<fo:block linefeed-treatment="
                "\"preserve\">third\r\nfourth</fo:block>"),
         ""},
        {"tabs", "",
         FoForm("<fo:block white-space-treatment=\"preserve\" linefeed-treatment=\"preserve\" "
                "white-space-collapse=\"false\">a\tb\t\tc\n\td  e</fo:block><fo:block>f\t\tg"
                "</fo:block>"),
         ""},
        {"non_ascii_and_astral_text", "",
         FoForm("<fo:block title=\"" + czech + " " + astral + "\">" + czech +
                " \xE2\x80\x94 "
                "\xE2\x82\xAC \xE6\xBC\xA2\xE5\xAD\x97 " +
                astral + "</fo:block>"),
         ""},
        // Shown as blanks, empty number fields stay empty in the file.
        {"empty_number_fields", "",
         FoForm("<fo:block>Amount: <fo:inline formVrnnumber=\"amount\" formVrnformat=\"#,##0.00\"/>"
                " count: <fo:inline formVrnnumber=\"count\"></fo:inline></fo:block>",
                fm + " root=\"numbers\""),
         ""},
        // A form laid out from a root outside the XSL-FO namespace keeps one set of form
        // parameters.
        {"root_outside_the_xsl_fo_namespace", "",
         "<?xml version=\"1.0\"?>\n<root root=\"reference\" xmlns=\"urn:not-xsl-fo\"" + fm +
             "><block>Reference number: <inline formVrn=\"reference\"/></block></root>\n",
         ""},
    };
    // The same text in other encodings.
    std::string utf16 = FoForm("<fo:block>" + czech + " " + astral + "</fo:block>");
    utf16.replace(utf16.find("UTF-8"), 5, "UTF-16");
    forms.push_back({"utf16_file", "", roundtrip::Utf16File(utf16), ""});
    std::string cp1250 = FoForm(std::string("<fo:block title=\"") + roundtrip::kCzech1250 + "\">" +
                                roundtrip::kCzech1250 + "</fo:block>");
    cp1250.replace(cp1250.find("UTF-8"), 5, "windows-1250");
    forms.push_back({"windows1250_file", "", cp1250, ""});
    for (RoundTripForm& form : forms)
        if (form.file.empty()) form.file = form.name + ".fo";
    return forms;
}

inline std::vector<RoundTripForm> AllRoundTripForms() {
    std::vector<RoundTripForm> forms = SampleRoundTripForms();
    for (RoundTripForm& form : GeneratedRoundTripForms())
        forms.push_back(std::move(form));
    return forms;
}

// Canonical XML (C14N 1.0 with comments) of a file as a load reads it: blank text outside
// xml:space="preserve" dropped, the form taken out of a signature envelope, and the form
// parameters that every save refreshes (its date, id and version) left out.
inline std::string CanonicalAsRead(const std::filesystem::path& file) {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    dom->put_preserveWhiteSpace(VARIANT_FALSE);
    VARIANT_BOOL ok = VARIANT_FALSE;
    const std::u16string path = [&] {
        const std::string narrow = file.string();
        return std::u16string(narrow.begin(), narrow.end());
    }();
    if (FAILED(dom->load(_variant_t(path.c_str()), &ok)) || ok == VARIANT_FALSE)
        return "(cannot be read) " + file.string();
    dom->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath"));
    std::u16string xml = NodeXml(dom);
    if (IXMLDOMNodePtr form =
            SelectSingle(dom, u"(//*[local-name()='Object' and "
                              u"namespace-uri()='http://www.w3.org/2000/09/xmldsig#']/*)[last()]"))
        xml = NodeXml(form);
    IXMLDOMDocument2Ptr read = NewSeparateDom();
    LoadSeparateDom(read, xml.c_str());
    read->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath"));
    if (IXMLDOMNodePtr params =
            SelectSingle(read, u"/*/*[local-name()='formparams' and "
                               u"namespace-uri()='http://www.velmaris.org/2004/forms']")) {
        IXMLDOMElementPtr element(params);
        for (const WCHAR* name : {u"creationdate", u"form-id", u"Tarvex-version"})
            element->removeAttribute(_bstr_t(name));
        // Made by the save when the form had none.
        IXMLDOMNamedNodeMapPtr attributes;
        IXMLDOMNodePtr child, removed;
        LONG count = 0;
        element->get_attributes(&attributes);
        if (attributes) attributes->get_length(&count);
        element->get_firstChild(&child);
        if (count == 0 && !child) ParentNode(params)->removeChild(params, &removed);
    }
    const std::u16string text = NodeXml(read);
    std::string utf8;
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    utf8.resize(size_t(n > 0 ? n : 0));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr,
                        nullptr);
    xmlDocPtr parsed =
        xmlReadMemory(utf8.data(), int(utf8.size()), "form.xml", nullptr, XML_PARSE_NONET);
    if (parsed == nullptr) return "(unparsable) " + utf8;
    xmlChar* out = nullptr;
    const int length = xmlC14NDocDumpMemory(parsed, nullptr, XML_C14N_1_0, nullptr, 1, &out);
    std::string canonical =
        length >= 0 ? std::string(reinterpret_cast<char*>(out), size_t(length)) : "(c14n failed)";
    xmlFree(out);
    xmlFreeDoc(parsed);
    return canonical;
}

// Writes the form into the folder (beside a copy of its sample folder), then: opened
// (open answers the document, close frees it) and saved, the file reads as the form did;
// opened again from the saved file and saved, the same bytes.
inline void CheckSaveAndReload(const std::filesystem::path& folder, const RoundTripForm& form,
                               const std::function<DOC*(const std::filesystem::path&)>& open,
                               const std::function<void(DOC*)>& close) {
    namespace fs = std::filesystem;
    if (!form.copyFrom.empty())
        fs::copy(form.copyFrom, folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path file = folder / form.file;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << form.bytes;
    const std::string asRead = CanonicalAsRead(file);

    std::string saved;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the form" : "the saved file");
        DOC* doc = open(file);
        ASSERT_NE(doc, nullptr);
        doc->BumpChangeCount(false);
        const HRESULT result = doc->SaveDocument(false, false);
        close(doc);
        ASSERT_EQ(result, S_OK);
        if (round == 0) {
            saved = roundtrip::FileBytes(file);
            EXPECT_EQ(CanonicalAsRead(file), asRead);
        } else {
            EXPECT_EQ(roundtrip::FileBytes(file), saved);
        }
    }
}
