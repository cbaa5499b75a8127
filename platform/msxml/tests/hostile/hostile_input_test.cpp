// Hostile input to the XML document layer: style sheet modules, reads of devices, FIFOs,
// oversized files and silent servers, document() outside the read policy, and entity
// expansion. Every case must end quickly with a clear error; this program runs under a
// short ctest time-out.
#include "platform/msxml.h"
#include "platform/msxml/tests/test_util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace msxml_test;

namespace fs = std::filesystem;

// What a load gave: the success flag, and the code and reason taken from the document's parse
// error.
struct Outcome {
    bool ok = false;
    LONG code = 0;
    std::string reason;
};

// Call this straight after the load, because it reads the parse error the document holds at that
// moment. The flag is passed in, as it comes from the load call and not from the error object.
Outcome Result(Doc& doc, VARIANT_BOOL ok) {
    Outcome out;
    out.ok = ok == VARIANT_TRUE;
    Ptr<IXMLDOMParseError> error;
    doc->get_parseError(&error);
    error->get_errorCode(&out.code);
    BSTR reason = nullptr;
    error->get_reason(&reason);
    out.reason = S(reason);
    return out;
}

// The HRESULT of load is not looked at. The flag starts as false, so a load that returns without
// setting it still counts as failed.
Outcome LoadFile(Doc& doc, const std::string& location) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->load(_variant_t(location.c_str()), &ok);
    return Result(doc, ok);
}

Outcome LoadText(Doc& doc, const std::string& text) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(_bstr_t(text.c_str()), &ok);
    return Result(doc, ok);
}

// A folder of its own for each test, removed afterwards.
class Folder {
public:
    Folder() {
        std::string pattern = ::testing::TempDir() + "/msxml-hostile-XXXXXX";
        path_ = mkdtemp(pattern.data());
    }
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Creates missing parent folders, so names such as "forms/sub/below.xml" work, and replaces a
    // file of the same name. The stream is closed before the path is returned, so the caller can
    // load the file at once.
    std::string Write(const std::string& name, const std::string& text) const {
        std::string file = path_ + "/" + name;
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Sets read limits for one test and puts the previous ones back.
class LimitsScope {
public:
    // The old limits are saved in the initializer list, which runs before the body sets the new
    // ones. In the other order the destructor would put the test's own limits back.
    explicit LimitsScope(const XmlReadLimits& limits) : saved_(GetXmlReadLimits()) {
        SetXmlReadLimits(limits);
    }
    ~LimitsScope() { SetXmlReadLimits(saved_); }

private:
    XmlReadLimits saved_;
};

constexpr const char* kXslOpen =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>";

// The output element goes after the body because XSLT wants xsl:import before all other children
// of the stylesheet element, and some bodies begin with an import.
std::string Sheet(const std::string& body) {
    return std::string(kXslOpen) + body + "<xsl:output method='text'/></xsl:stylesheet>";
}

// Compiles the style sheet document into a template; returns the error text or "".
std::string Compile(Doc& sheet, Ptr<IXSLTemplate>& tmpl) {
    EXPECT_EQ(CreateXSLTemplate40(IXSLTemplate::iid, reinterpret_cast<void**>(&tmpl)), S_OK);
    if (tmpl->putref_stylesheet(sheet) == S_OK) return "";
    std::string error = ErrorDescription();
    // A failure without a description still gives a text, so that callers never take it for
    // success, which is the empty string.
    return error.empty() ? "failed" : error;
}

// Runs the template over input; the text output, or "error: ..." when it fails.
std::string Transform(Ptr<IXSLTemplate>& tmpl, Doc& input, IXMLDOMDocument2* parameter = nullptr) {
    // A null parameter adds none; otherwise the document is passed to the sheet as parameter p.
    // Failures come back as text starting with "error: ", so a test can compare output and errors
    // in the same way.
    Ptr<IXSLProcessor> processor;
    if (tmpl->createProcessor(&processor) != S_OK) return "error: no processor";
    processor->put_input(_variant_t(static_cast<IDispatch*>(input.GetInterfacePtr())));
    if (parameter)
        processor->addParameter(_bstr_t("p"), _variant_t(static_cast<IDispatch*>(parameter)),
                                _bstr_t(""));
    VARIANT_BOOL done = VARIANT_FALSE;
    if (processor->transform(&done) != S_OK) return "error: " + ErrorDescription();
    _variant_t output;
    processor->get_output(&output);
    return static_cast<const char*>(_bstr_t(output));
}

// ----- xsl:import and xsl:include ----------------------------------------------------------

TEST(HostileXslt, ImportsAndIncludesResolveBesideTheSheetOrFail) {
    Folder folder;
    // The template hello exists only in this file, so the output "imported" can come about only if
    // the import or include was really read.
    folder.Write("lib/common.xsl", std::string(kXslOpen) +
                                       "<xsl:template name='hello'>imported</xsl:template>"
                                       "</xsl:stylesheet>");
    const std::string call = "<xsl:template match='/'><xsl:call-template name='hello'/>"
                             "</xsl:template>";
    struct Case {
        const char* name;
        std::string sheet;
        // When false, the sheet is loaded from text and so has no location against which a
        // relative href could be resolved.
        bool fromFile;
        const char* expect; // output, or a piece of the compile error
    } cases[] = {
        {"import beside", Sheet("<xsl:import href='lib/common.xsl'/>" + call), true, "imported"},
        {"include beside", Sheet("<xsl:include href='lib/common.xsl'/>" + call), true, "imported"},
        {"missing import", Sheet("<xsl:import href='none.xsl'/>" + call), true, "none.xsl"},
        {"missing include", Sheet("<xsl:include href='none.xsl'/>" + call), true, "none.xsl"},
        {"import of itself", Sheet("<xsl:import href='main.xsl'/>" + call), true, "main.xsl"},
        {"import of a device", Sheet("<xsl:import href='/dev/zero'/>" + call), true, "regular"},
        {"relative import without a location", Sheet("<xsl:import href='lib/common.xsl'/>" + call),
         false, "no location"},
    };
    Doc input = NewDoc();
    ASSERT_TRUE(LoadText(input, "<a/>").ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc sheet = NewDoc();
        // Every file case is written to the same main.xsl, the name that "import of itself" refers
        // to. Renaming it would turn that case into one of a missing file.
        Outcome loaded = c.fromFile ? LoadFile(sheet, folder.Write("main.xsl", c.sheet))
                                    : LoadText(sheet, c.sheet);
        // Loading must succeed even for the bad references, since they are resolved only when the
        // sheet is compiled. The error is therefore expected from Compile and not here.
        ASSERT_TRUE(loaded.ok) << loaded.reason;
        Ptr<IXSLTemplate> tmpl;
        std::string error = Compile(sheet, tmpl);
        if (std::string(c.expect) == "imported") {
            ASSERT_EQ(error, "");
            EXPECT_EQ(Transform(tmpl, input), "imported");
        } else {
            EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        }
    }
}

// ----- local and network reads -----------------------------------------------------------

TEST(HostileReads, OnlyRegularFilesWithinTheSizeLimitAreRead) {
    Folder folder;
    std::string fifo = folder.path() + "/fifo.xml";
    // Nothing ever writes to this FIFO. Opening it for reading in the ordinary way would block, so
    // the load has to refuse it by its type.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With its tags this file has 4,007 bytes, well over the limit of 1,000 set below; the small
    // one has 11.
    std::string big = folder.Write("big.xml", "<a>" + std::string(4000, 'x') + "</a>");
    std::string small = folder.Write("small.xml", "<a>fits</a>");
    // The lambda starts from the default limits and changes one, so the others stay in force
    // during the test.
    LimitsScope limits([] {
        XmlReadLimits l;
        l.maxDocumentBytes = 1000;
        return l;
    }());
    // Devices, the FIFO and the folder share one code and reason, as none is a regular file. An
    // oversized file and an absent one each have a code of their own, so callers can tell the
    // three apart.
    struct Case {
        std::string location;
        LONG code;
        const char* reason;
    } cases[] = {
        {"/dev/zero", static_cast<LONG>(0x80070005), "regular"},
        {"/dev/stdin", static_cast<LONG>(0x80070005), "regular"},
        {"file:///dev/zero", static_cast<LONG>(0x80070005), "regular"},
        {fifo, static_cast<LONG>(0x80070005), "regular"},
        {folder.path(), static_cast<LONG>(0x80070005), "regular"},
        {big, static_cast<LONG>(0x800700DF), "1000 bytes"},
        {folder.path() + "/absent.xml", static_cast<LONG>(0x800C0005), "cannot locate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        Doc doc = NewDoc();
        Outcome out = LoadFile(doc, c.location);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.code, c.code);
        EXPECT_NE(out.reason.find(c.reason), std::string::npos) << out.reason;
    }
    // The counterpart to the refusals: under the same limit a regular file that fits still loads.
    Doc doc = NewDoc();
    EXPECT_TRUE(LoadFile(doc, small).ok);
}

// A loopback server that accepts connections and never answers.
class SilentServer {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back after
    // bind. accept is never called: the kernel completes connections from the listen queue, so a
    // client connects and then waits for an answer that does not come.
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 4);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

TEST(HostileReads, NetworkReadsEndAtTheTimeOut) {
    SilentServer server;
    LimitsScope limits([] {
        XmlReadLimits l;
        // Connecting to the silent server succeeds, so it is the transfer limit that must end the
        // read. Both are cut to a second to keep the test short.
        l.connectTimeoutSeconds = 1;
        l.transferTimeoutSeconds = 1;
        return l;
    }());
    auto start = std::chrono::steady_clock::now();
    Doc doc = NewDoc();
    Outcome out = LoadFile(doc, "http://127.0.0.1:" + std::to_string(server.port()) + "/form.xml");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.code, static_cast<LONG>(0x800C0005));
    // The bound is far above the two limits of one second, which leaves room for a slow machine
    // but still catches a read that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// ----- document() ------------------------------------------------------------------------

TEST(HostileXslt, DocumentFunctionFollowsTheReadPolicy) {
    Folder folder;
    folder.Write("forms/beside.xml", "<v>beside</v>");
    folder.Write("forms/sub/below.xml", "<v>below</v>");
    std::string outside = folder.Write("outside.xml", "<v>outside</v>");
    std::string handed = folder.Write("handed.xml", "<v>handed</v>");
    // The link lies in the sheet's folder but its target does not, so a check on the path text
    // alone would let it through.
    fs::create_symlink(outside, folder.path() + "/forms/link.xml");

    // This document is given to every transformation as parameter p. Its location is what makes
    // the href of the deleted file answerable, without the AllowDocumentFunction property.
    Doc parameter = NewDoc();
    ASSERT_TRUE(LoadFile(parameter, handed).ok);
    fs::remove(handed); // served from the tree handed in, not read again
    struct Case {
        std::string href;
        // Whether AllowDocumentFunction is set on the sheet. The row for ../outside.xml occurs
        // with both values, so the property alone decides between the error and the text.
        bool allow;
        const char* expect; // output, or "error: " and a piece of the error
    } cases[] = {
        {"beside.xml", false, "beside"},
        {"sub/below.xml", false, "below"},
        {handed, false, "handed"},
        {"../outside.xml", false, "error: document() may not read"},
        {"link.xml", false, "error: document() may not read"},
        {"/etc/passwd", false, "error: document() may not read"},
        {"http://127.0.0.1:9/x.xml", false, "error: document() may not read"},
        {"../outside.xml", true, "outside"},
        {"/dev/zero", true, "error: document('/dev/zero')"},
        {"missing.xml", false, ""},
    };
    Doc input = NewDoc();
    ASSERT_TRUE(LoadText(input, "<a/>").ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href + (c.allow ? " (allowed)" : ""));
        Doc sheet = NewDoc();
        // The sheet is written into forms/ on each pass, so "beside.xml" means forms/beside.xml
        // and "../outside.xml" leaves the folder.
        std::string text = Sheet("<xsl:param name='p'/><xsl:template match='/'>"
                                 "<xsl:value-of select=\"document('" +
                                 c.href + "')/v\"/></xsl:template>");
        ASSERT_TRUE(LoadFile(sheet, folder.Write("forms/sheet.xsl", text)).ok);
        // Set on the sheet before the template takes it. /dev/zero still fails with the property
        // on, because it lifts the folder rule and not the demand for a regular file.
        if (c.allow) {
            ASSERT_EQ(sheet->setProperty(_bstr_t("AllowDocumentFunction"), _variant_t(true)), S_OK);
        }
        Ptr<IXSLTemplate> tmpl;
        ASSERT_EQ(Compile(sheet, tmpl), "");
        std::string output = Transform(tmpl, input, parameter);
        // Only as many characters as expect has are compared, so an error row fixes the start of
        // the message and leaves the rest open.
        EXPECT_EQ(output.substr(0, std::strlen(c.expect)), c.expect) << output;
    }

    // The property reads back; transformNode follows it as well.
    Doc sheet = NewDoc();
    std::string text = Sheet("<xsl:template match='/'><xsl:value-of "
                             "select=\"document('../outside.xml')/v\"/></xsl:template>");
    ASSERT_TRUE(LoadFile(sheet, folder.Write("forms/sheet.xsl", text)).ok);
    _variant_t allowed;
    ASSERT_EQ(sheet->getProperty(_bstr_t("AllowDocumentFunction"), &allowed), S_OK);
    EXPECT_EQ(allowed.vt, VT_BOOL);
    // The default is false, which is why the rows above without the property are confined to the
    // sheet's folder.
    EXPECT_EQ(allowed.boolVal, VARIANT_FALSE);
    BSTR result = nullptr;
    // The same loaded sheet fails here and succeeds once the property is set, so the setting must
    // take effect without loading the sheet again.
    EXPECT_EQ(input->transformNode(sheet, &result), E_FAIL);
    sheet->setProperty(_bstr_t("AllowDocumentFunction"), _variant_t(true));
    ASSERT_EQ(input->transformNode(sheet, &result), S_OK) << ErrorDescription();
    EXPECT_EQ(S(result), "outside");
}

// ----- entity expansion ------------------------------------------------------------------

// One entity of 3,000 characters referenced 1,200 times: 6.6 KB that expand to 3.6 MB.
std::string EntityFlood(int references = 1200) {
    std::string text = "<!DOCTYPE a [<!ENTITY e '" + std::string(3000, 'x') + "'>]><a>";
    for (int i = 0; i < references; ++i)
        text += "&e;";
    return text + "</a>";
}

TEST(HostileEntities, ExpansionIsBoundedOnEveryPath) {
    Folder folder;
    std::string flood = folder.Write("flood.xml", EntityFlood());
    folder.Write(
        "flood-attribute.xml", "<!DOCTYPE a [<!ENTITY e '" + std::string(3000, 'x') + "'>]><a v='" +
                                   [] {
                                       std::string refs;
                                       for (int i = 0; i < 1200; ++i)
                                           refs += "&e;";
                                       return refs;
                                   }() +
                                   "'/>");
    // flood.xml lies beside the sheet, so the read policy allows it and only the expansion limit
    // can stop it. string-length makes the sheet use the text of the whole document.
    std::string sheetPath = folder.Write(
        "sheet.xsl", Sheet("<xsl:template match='/'><xsl:value-of "
                           "select=\"string-length(document('flood.xml'))\"/></xsl:template>"));
    // flood.xml is no style sheet either, but the test wants the expansion error, so the limit
    // must be reported rather than the wrong root element.
    std::string importing =
        folder.Write("importing.xsl", Sheet("<xsl:import href='flood.xml'/>"
                                            "<xsl:template match='/'>x</xsl:template>"));
    // The flood grows to roughly 540 times its size (3,600,000 characters from about 6,600), well
    // past the factor named in this message.
    const std::string limitText = "100 times";
    Doc input = NewDoc();
    ASSERT_TRUE(LoadText(input, "<a/>").ok);

    struct Path {
        const char* name;
        // The lambdas refer to the folder, paths and input of this test, so they may run only
        // while it is active.
        std::function<std::string()> run; // the error text
    } paths[] = {
        {"loadXML",
         [&] {
             Doc doc = NewDoc();
             return LoadText(doc, EntityFlood()).reason;
         }},
        {"load",
         [&] {
             Doc doc = NewDoc();
             return LoadFile(doc, flood).reason;
         }},
        {"entities in an attribute",
         [&] {
             Doc doc = NewDoc();
             return LoadFile(doc, folder.path() + "/flood-attribute.xml").reason;
         }},
        {"document()",
         [&] {
             // The results of loading and compiling are dropped, because the sheet itself is
             // harmless. The flood is read only when the transformation calls document(), so the
             // error appears in Transform's text.
             Doc sheet = NewDoc();
             LoadFile(sheet, sheetPath);
             Ptr<IXSLTemplate> tmpl;
             Compile(sheet, tmpl);
             return Transform(tmpl, input);
         }},
        {"xsl:import",
         [&] {
             Doc sheet = NewDoc();
             LoadFile(sheet, importing);
             Ptr<IXSLTemplate> tmpl;
             // Here the flood is read while the import is resolved, so the error comes from
             // Compile and no transformation is needed.
             return Compile(sheet, tmpl);
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        EXPECT_NE(path.run().find(limitText), std::string::npos);
    }
}

TEST(HostileEntities, FloodWithinARaisedLimitLoadsQuickly) {
    LimitsScope limits([] {
        XmlReadLimits l;
        // The flood needs a factor of about 540, so 1,000 lets it through and the test can check
        // the full result.
        l.maxEntityExpansion = 1000;
        return l;
    }());
    // The flood as it is, and reached through a second entity.
    std::string nested = EntityFlood();
    // Puts a second entity f, which stands for &e;, just before the end of the document type. The
    // first "]>" is the right place, as the text before it is only the declaration of e.
    nested.replace(nested.find("]>"), 2, "<!ENTITY f '&e;'>]>");
    // The search starts at <a> to leave the &e; inside the declaration of f alone; replacing that
    // one would make f refer to itself. Both references have three characters, so going on from
    // the same position is correct.
    for (size_t at = nested.find("&e;", nested.find("<a>")); at != std::string::npos;
         at = nested.find("&e;", at))
        nested.replace(at, 3, "&f;");
    for (const std::string& text : {EntityFlood(), nested}) {
        Doc doc = NewDoc();
        Outcome out = LoadText(doc, text);
        ASSERT_TRUE(out.ok) << out.reason;
        BSTR value = nullptr;
        doc->get_text(&value);
        // Both forms must give 3,600,000 characters, so nothing is cut off and going through f
        // adds nothing.
        EXPECT_EQ(SysStringLen(value), 3000u * 1200u);
        SysFreeString(value);
    }
}

TEST(HostileEntities, OrdinaryEntitiesExpandAsWritten) {
    // Entities as abbreviations, nested, with markup, in content and in attributes, and
    // a character reference that parsing as content turns into a line feed.
    std::string text = "<!DOCTYPE a [<!ENTITY org 'Office of Records'>"
                       "<!ENTITY addr '&org;, Main Street 1'><!ENTITY b '<b>bold</b>'>"
                       "<!ENTITY amp2 '&#38;#38;'><!ENTITY cr '&#13;'>]><a>";
    std::string expect = "<a>";
    for (int i = 0; i < 3; ++i) {
        // addr contains org, so it expands in two steps. amp2 is declared as '&#38;#38;', which
        // becomes '&#38;' when the declaration is read and a plain ampersand when it is used, so
        // it is written out as &amp;. The repeated paragraph shows that an entity expands the same
        // way after its first use.
        text += "<p n='&org;-&addr;'>&addr; &org;&org; &amp; &#169; &b;&amp2;&cr;</p>";
        expect += "<p n=\"Office of Records-Office of Records, Main Street 1\">Office of "
                  "Records, Main Street 1 Office of RecordsOffice of Records &amp; \u00a9 "
                  "<b>bold</b>&amp;\n</p>";
    }
    Doc doc = NewDoc();
    Outcome out = LoadText(doc, text + "</a>");
    ASSERT_TRUE(out.ok) << out.reason;
    Ptr<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    BSTR xml = nullptr;
    root->get_xml(&xml);
    EXPECT_EQ(S(xml), expect + "</a>");
}

} // namespace
