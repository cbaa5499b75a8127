// The error reports of the three style sheets, read back with libxml2's HTML parser.
#include "gateway/envoyan/tests/gatewaytest.h"
#include "gateway/postvane/reports.h"

#include <libxml/HTMLparser.h>

using namespace gatewaytest;

namespace {

// An HTML page read by XPath.
struct Html : Xml {
    // The parser's own complaints are silenced and network access is off; the tests judge the page
    // only by what XPath finds in it.
    explicit Html(const std::string& text)
        : Xml(htmlReadMemory(text.data(), int(text.size()), "report.html", "UTF-8",
                             HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET)) {}
};

// Only the namespaces that the sheets have to match are set; they must be the same ones the sample
// documents use.
GatewaySettings TestSettings() {
    GatewaySettings s;
    s.envelopeNamespace = U(kEnvelopeNs);
    s.reldpErrorNamespace = U(kErrorNs);
    return s;
}

std::string Report(const std::string& xml, const char16_t* sheet) {
    return A(TransformToErrorReport(U(xml), sheet, TestSettings()));
}

// Builds a gateway error whose Type element is left out when the argument is empty, to show that
// its row depends on it.
std::string GatewayError(const std::string& type) {
    std::string x = "<Error xmlns=\"" + std::string(kEnvelopeNs) +
                    "\"><RaisedBy>Gateway</RaisedBy><Number>1046</Number>";
    if (!type.empty()) x += "<Type>" + type + "</Type>";
    return x + "<Text>Authentication failure</Text></Error>";
}

TEST(Reports, GatewayErrorTableHasARowPerPart) {
    // One heading row plus RaisedBy, Number and Text makes 4; a Type adds the fifth.
    for (auto [type, rows] : {std::pair{"", 4}, std::pair{"fatal", 5}}) {
        Html html(Report(GatewayError(type), u"ERR_GOVTALK"));
        EXPECT_EQ(html.Eval("string(//title)"), "Envoyan report");
        EXPECT_EQ(html.Count("//table[@class='for_table']"), 1);
        // Both paths are counted so that the result doesn't depend on whether the parsed table has
        // a tbody.
        EXPECT_EQ(html.Count("//table/tr | //table/tbody/tr"), rows) << type;
        // \xc2\xa0 is the UTF-8 form of the no-break space that the sheet puts before each cell's
        // text.
        EXPECT_EQ(html.Eval("string((//tr)[1]/td)"), "\xc2\xa0Protokol o chybě");
        EXPECT_EQ(html.Eval("string((//tr)[2]/td[2])"), "\xc2\xa0Gateway");
        EXPECT_EQ(html.Eval("string(//tr[@class='for_error']//font/@color)"), "red");
        // Counts the cells lacking that leading space, so 0 means that all of them have it.
        EXPECT_EQ(html.Count("//td[not(starts-with(., '\xc2\xa0'))]"), 0);
    }
}

TEST(Reports, ProtocolListsItsRecordsInOrder) {
    const std::string ns = kErrorNs;
    // The error, its head and the last rec have no namespace while the other records do, so both
    // spellings must be matched and keep their order. The loose text checks that unmatched text
    // isn't copied to the page.
    std::string body =
        "<Body xmlns=\"" + std::string(kEnvelopeNs) + "\"><r:Application xmlns:r=\"" + ns +
        "\">text is not copied<r:Protocol><error xmlns=\"\" type=\"RELDP\" result=\"WARNING\" "
        "count=\"3\" countWar=\"2\"><head col1=\"Record\" result=\"Result\" "
        "errMsg=\"Message\"/><r:rec col1=\"A\" result=\"E\" errMsg=\"bad\" "
        "errNum=\"17\"/><r:rec result=\"E\" errMsg=\"worse\"/><rec col1=\"C\" "
        "result=\"OK\" errMsg=\"\"/></error></r:Protocol></r:Application></Body>";
    Html html(Report(body, u"ERR_RELDP"));
    EXPECT_EQ(html.Eval("string(//title)"), "RELDP report");
    EXPECT_EQ(html.Eval("string((//tr)[1])"), "Protokol o zpracování e-Podání pro RELDP");
    EXPECT_EQ(html.Eval("normalize-space((//tr)[2]/td[2])"),
              "Došlo alespoň k jedné chybě při zpracování\xc2\xa0(WARNING).");
    const std::string inner = "//table//table//tr";
    // The head row and three records.
    EXPECT_EQ(html.Count(inner), 4);
    EXPECT_EQ(html.Eval("string((" + inner + ")[1]/th[1])"), "Record");
    EXPECT_EQ(html.Eval("string((" + inner + ")[2]/td[1])"), "A");
    // The error number is added to the message only when it is given, as with 17 here.
    EXPECT_EQ(html.Eval("string((" + inner + ")[2]/td[3])"), "bad (chyba č.17)");
    // The second record has no col1, so dashes fill its cell.
    EXPECT_EQ(html.Eval("string((" + inner + ")[3]/td[1])"), "---");
    EXPECT_EQ(html.Eval("string((" + inner + ")[4]/td[1])"), "C");
    EXPECT_EQ(html.Eval("string(//body)").find("text is not copied"), std::string::npos);
    // The same body under the other sheet, which must differ in its title.
    Html prihl(Report(body, u"ERR_PRIHL"));
    EXPECT_EQ(prihl.Eval("string(//title)"), "PRIHL report");
}

TEST(Reports, DepartmentErrorTable) {
    std::string body = "<Error xmlns=\"" + std::string(kErrorNs) +
                       "\"><RaisedBy>Department</RaisedBy><Text>Wrong data</Text></Error>";
    Html html(Report(body, u"ERR_RELDP"));
    EXPECT_EQ(html.Count("//tr"), 3); // header, RaisedBy, Text
    EXPECT_EQ(html.Eval("string(//td[@class='first_col'])"), "Chyba byla vyvolána");
    EXPECT_EQ(html.Count("//br"), 2);
}

// The lone '<' makes the text malformed, so loading fails before any transform runs.
TEST(Reports, ErrorTextThatIsNotXmlFails) {
    EXPECT_THROW(Report("Internal Server Error <", u"ERR_GOVTALK"), ReportFailure);
}

} // namespace
