// XSLT actions through the XML layer: the form's own style sheet, its parameters, start
// mode and objects, how the result is placed, and style sheets that are refused.
#include "core/document/tests/savefixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

namespace fs = std::filesystem;

// A form whose parameters carry the style sheet "t" and whose element "act" runs it.
std::string Form(const std::string& sheet, const std::string& act,
                 const std::string& children = "") {
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}' root='x'><fm:formparams><fm:template "
           "name='t'>" +
           sheet + "</fm:template></fm:formparams><fo:block id='b'>old<fo:inline>" +
           "kept</fo:inline></fo:block><fo:block id='act' " + act + ">" + children +
           "</fo:block></fo:root>";
}

std::string Sheet(const std::string& body, const std::string& output = "") {
    return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
           "xmlns:fo='{fo}' xmlns:fm='{fm}' xmlns:exsl='http://exslt.org/common' "
           "xmlns:msxsl='urn:schemas-microsoft-com:xslt' extension-element-prefixes='exsl'>" +
           output + body + "</xsl:stylesheet>";
}

class TransformTest : public SaveTest {
protected:
    _bstr_t Run(const char* id = "act") {
        IXMLDOMElementPtr element(
            SelectSingle(doc_->dom, (u"//*[@id='" + Wide(id) + u"']").c_str()));
        EXPECT_TRUE(element);
        return doc_->Transform(element);
    }
    std::string Block(const char* id) {
        return XmlOf(SelectSingle(doc_->dom, (u"//*[@id='" + Wide(id) + u"']").c_str()));
    }
};

TEST_F(TransformTest, ATextResultReplacesTheTargetWithParametersModeAndObjects) {
    // The document's automation objects by name: the document itself and the application;
    // a history, view and mode exist only with their views (none here), so they are not
    // handed over.
    const char* names[] = {"curdocument", "application", "history", "view", "mode"};
    std::string declarations, children;
    for (const char* name : names) {
        declarations += std::string(" xmlns:") + name + "='urn:" + name + "'";
        children += std::string("<fm:xslobject objuri='urn:") + name + "' name='" + name + "'/>";
    }
    const std::string calls = ", ' ', curdocument:Name(), ' ', application:VersionMajor()";
    children += "<fm:xslobject objuri='urn:other' name='other'/><fm:xslparam name='greeting' "
                "value='hello'/><fm:xslparam value='no name'/>";
    std::string sheet =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'" +
        declarations +
        "><xsl:output method='text'/><xsl:param name='greeting'/><xsl:param name='formNodeXPath'/><xsl:param "
        "name='currentNode'/><xsl:template match='/'>wrong mode</xsl:template><xsl:template "
        "match='/' mode='m'><xsl:value-of select=\"concat($greeting, ' ', $formNodeXPath, ' ', "
        "$currentNode/@id" +
        calls + ")\"/></xsl:template></xsl:stylesheet>";
    LoadFormText(Form(sheet, "formVrnxslname='t' formVrnxslmode='m' formVrnreference='.' formVrnxsloutput='.'",
                      children));
    const std::string result(Run());
    EXPECT_EQ(result.rfind("hello /", 0), 0u) << result;
    EXPECT_NE(result.find(" act form.xml 1"), std::string::npos) << result;
    // The element's content is the text now, in one undo step.
    EXPECT_NE(Block("act").find(">" + result + "</fo:block>"), std::string::npos) << XmlOf(doc_->dom);
    EXPECT_TRUE(doc_->CanUndo());
    doc_->Undo();
    EXPECT_NE(Block("act").find("fm:xslobject"), std::string::npos);
}

TEST_F(TransformTest, ReferenceAndTargetAndTheKindOfOutput) {
    // Text over a referenced node, placed into another node; an empty text empties it.
    LoadFormText(Form(Sheet("<xsl:template match='/'><xsl:value-of select='string(.)'/>"
                            "</xsl:template>",
                            "<xsl:output method='text'/>"),
                      "formVrnxslname='t' formVrnreference=\"../fo:block[@id='b']\" "
                      "formVrnxsloutput='fo:inline'"));
    EXPECT_EQ(std::string(Run()), "oldkept");
    EXPECT_NE(Block("b").find(">oldkept</fo:inline>"), std::string::npos) << Block("b");

    // An XML result without a target replaces the whole document through the owner.
    Renew();
    LoadFormText(Form(Sheet("<xsl:template match='/'><new/></xsl:template>",
                            "<xsl:output method='xml'/>"),
                      "formVrnxslname='t'"));
    EXPECT_EQ(std::string(Run()), "");
    EXPECT_EQ(RootName(), "new") << "the document holds the result now";

    // No template of that name, or a data-model form: nothing happens.
    Renew();
    LoadFormText(Form(Sheet("<xsl:template match='/'>x</xsl:template>"),
                      "formVrnxslname='none' formVrnxsloutput='.'"));
    const std::string before = XmlOf(doc_->dom);
    EXPECT_EQ(std::string(Run()), "");
    later_.calls.hasDataModel = true;
    doc_->SetStatusBits(kStatusModelAbsent, false);
    EXPECT_EQ(std::string(Run()), "");
    EXPECT_EQ(XmlOf(doc_->dom), before);
}

TEST_F(TransformTest, AStyleSheetReadsFilesInTheFormsFolderOnly) {
    fs::create_directory(folder_ / "data");
    WriteFileBytes(folder_ / "data" / "list.xml", "<list><item>inside</item></list>");
    LoadFormText(Form(Sheet("<xsl:template match='/'><xsl:value-of "
                            "select=\"document('data/list.xml')/list/item\"/></xsl:template>",
                            "<xsl:output method='text'/>"),
                      "formVrnxslname='t'"));
    EXPECT_EQ(std::string(Run()), "inside");
}

// Refused style sheets: a clear error, the document unchanged, nothing read or written.
struct Refused {
    const char* name;
    std::string sheet;
};

// Cases are named by their name in test listings.
inline void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.name;
}


class RefusedSheetTest : public TransformTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedSheetTest, ChangesNothing) {
    // A loopback server that must never be asked.
    int server = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    listen(server, 4);
    const std::string port = std::to_string(ntohs(address.sin_port));
    // A file beside the form's folder, outside it.
    const fs::path outside = folder_.parent_path() / (folder_.filename().string() + "-secret.xml");
    WriteFileBytes(outside, "<secret>never read</secret>");

    std::string sheet = GetParam().sheet;
    for (auto [mark, value] : {std::pair<std::string, std::string>{"PORT", port},
                               {"OUTSIDE", outside.string()}})
        for (size_t at; (at = sheet.find(mark)) != std::string::npos;) sheet.replace(at, mark.size(), value);
    LoadFormText(Form(sheet, "formVrnxslname='t' formVrnxsloutput='.'"));
    const std::string before = XmlOf(doc_->dom);
    const auto entries = Entries();
    EXPECT_EQ(std::string(Run()), "");
    EXPECT_EQ(XmlOf(doc_->dom), before);
    EXPECT_FALSE(doc_->CanUndo());
    EXPECT_EQ(Entries(), entries);
    ASSERT_FALSE(ShownBoxes().empty());
    EXPECT_LT(accept(server, nullptr, nullptr), 0) << "the server was asked";
    close(server);
    fs::remove(outside);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, RefusedSheetTest,
    ::testing::Values(
        Refused{"Script", Sheet("<msxsl:script language='JScript'>function f(){}</msxsl:script>"
                                "<xsl:template match='/'>x</xsl:template>")},
        Refused{"FileOutsideTheFolder",
                Sheet("<xsl:template match='/'><xsl:value-of select=\"document('OUTSIDE')\"/>"
                      "</xsl:template>")},
        Refused{"HttpUrl",
                Sheet("<xsl:template match='/'><xsl:value-of "
                      "select=\"document('http://127.0.0.1:PORT/x.xml')\"/></xsl:template>")},
        Refused{"ImportOutsideTheFolder",
                Sheet("<xsl:import href='OUTSIDE'/><xsl:template match='/'>x</xsl:template>")},
        Refused{"ExslDocumentWrite",
                Sheet("<xsl:template match='/'><exsl:document href='written.xml'><w/>"
                      "</exsl:document>x</xsl:template>")},
        Refused{"EndlessRecursion",
                Sheet("<xsl:template match='/'><xsl:call-template name='r'/></xsl:template>"
                      "<xsl:template name='r'><xsl:call-template name='r'/></xsl:template>")},
        Refused{"DoesNotParse", "&lt;xsl:stylesheet version='1.0'"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
