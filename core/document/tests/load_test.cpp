/*
 * Loads documents from files, URLs, text and bytes and checks what each load leaves behind: the
 * DOM, the file path, page masters, options, status flags, the message shown and the order of
 * calls to the recorded services. Table-driven load tests call Renew before each case so that one
 * document's state does not reach the next. Sources come from the fixture's folder and from
 * loopback servers, so no outside network is needed. The tests at the end read and change the form
 * and style-sheet instructions in the prolog.
 */
#include "core/document/instructions.h"
#include "core/document/tests/loadfixture.h"
#include "core/document/tests/tracecapture.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "platform/inet/tests/servers/loopback.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A port on which nothing listens.
int RefusingPort() {
    int port = 0;
    // Listening first yields a real port number; once the socket is closed again, a connection to
    // that port is refused.
    int fd = loopback::Listen(&port);
    ::close(fd);
    return port;
}

std::u16string CaptionText() {
    return GetUIString("ParseError");
}

// One way of handing a form to the load. The type of the VARIANT and the start of its text select
// the route, so path, URL and markup all travel as strings while raw bytes come in a VARIANT made
// by ByteVariant.
struct SourceCase {
    std::string name;
    _variant_t source;
    // "(empty)" stands for a path that the load never set, as with text and bytes. A failed load
    // leaves "" instead, which the bad-source test checks.
    std::string filePath; // what the document's file path holds afterwards
};

// What loading the market-stall sample gives, from whatever source.
void CheckMarketForm(DOC* doc, const DocumentHost& owner) {
    // Page geometry as written: the list's head is the master read last.
    ASSERT_NE(doc->PageMasterList(), nullptr);
    EXPECT_STREQ(Narrow(doc->PageMasterList()->name.Text()).c_str(), "rest");
    const PAGEMASTER* first = doc->FindPageMaster(u"first");
    // Lengths are in twentieths of a point, 1440 to the inch, with the fraction cut off: 210 /
    // 25.4 * 1440 = 11905.5 gives 11905, and 297mm gives 16837 from 16837.8.
    EXPECT_EQ(first->width, 11905);  // 210mm
    EXPECT_EQ(first->height, 16837); // 297mm
    EXPECT_EQ(first->marginLeft, 1133);
    EXPECT_EQ(first->bodyTop, 1587);
    EXPECT_EQ(first->headerExtent, 1360);
    EXPECT_EQ(Narrow(doc->masterReference.Text()), "application");
    EXPECT_EQ(Narrow(doc->pageSequence[0].first.Text()), "first");
    // The first entry serves a single page with the master "first"; the second has no upper limit
    // and serves the pages after it.
    EXPECT_EQ(doc->pageSequence[0].count, 1);
    EXPECT_EQ(Narrow(doc->pageSequence[1].even.Text()), "rest");
    EXPECT_EQ(doc->pageSequence[1].count, PAGESEQENTRY::kUnbounded);

    // The three roots.
    EXPECT_NE(doc->BodyRoot(), nullptr);
    EXPECT_NE(doc->HeaderRoot(), nullptr);
    EXPECT_NE(doc->FooterRoot(), nullptr);
    EXPECT_EQ(doc->DisplayKind(), 1);

    // Form parameters: into the document's own options, the publisher text; the
    // element leaves the tree and is kept.
    EXPECT_EQ(owner.document.Get(10), 0xFFFFFF);
    EXPECT_EQ(owner.document.Get(20), 0xFFF3EE);
    EXPECT_EQ(owner.document.Get(21), 2);
    EXPECT_EQ(owner.document.Get(0), 9);
    EXPECT_EQ(Narrow(BstrText(doc->PublisherText())), "Velmaris Municipal Office");
    EXPECT_FALSE(doc->Status() & kStatusNotEditable);
    EXPECT_TRUE(doc->formParamsNode);
    EXPECT_EQ(SelectSingle(doc->dom, u"//fm:formparams"), nullptr);
}

// The ways one sample form can be handed to the load: absolute and relative path, an
// escaped file URL (to a copy whose name holds a blank and a non-ASCII letter), an http
// URL on the server, its text, and its bytes in UTF-8 and in UTF-16 with a byte-order mark.
std::vector<SourceCase> SourcesOf(const fs::path& folder, const std::string& name,
                                  const std::string& httpUrl) {
    // The sample must begin with an XML declaration, because the UTF-16 variant below searches for
    // its end and replaces it.
    const std::string bytes = ReadFileBytes(folder / name);
    WriteFileBytes(folder / ("copy \xC3\xBC " + name), bytes);
    // The escapes %20 and %C3%BC decode to the blank and the two UTF-8 bytes in the copy's name.
    // The document's file path is expected to keep the URL as given, escapes included.
    const std::string fileUrl = "file://" + folder.string() + "/copy%20%C3%BC%20" + name;
    std::u16string wide = Utf16(bytes);
    // The 2 steps past the "?>" itself, so the replacement covers the whole declaration. The new
    // one names UTF-16; the old one could name an encoding that contradicts the bytes.
    const size_t declarationEnd = wide.find(u"?>") + 2;
    wide.replace(0, declarationEnd, u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    // FF FE is the little-endian byte-order mark, so each unit follows with its low byte first:
    // U+00FC becomes FC 00.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : wide) {
        utf16 += char(c & 0xFF);
        utf16 += char(c >> 8);
    }
    // The relative path is the bare file name and resolves only while the working directory is the
    // given folder; the caller changes into it first.
    return {
        {"absolute path", _variant_t(Wide((folder / name).string()).c_str()),
         (folder / name).string()},
        {"relative path", _variant_t(Wide(name).c_str()), name},
        {"file URL with escapes", _variant_t(Wide(fileUrl).c_str()), fileUrl},
        {"http URL", _variant_t(Wide(httpUrl).c_str()), httpUrl},
        {"text", _variant_t(Utf16(bytes).c_str()), "(empty)"},
        {"UTF-8 bytes", ByteVariant(bytes), "(empty)"},
        {"UTF-16 bytes with byte-order mark", ByteVariant(utf16), "(empty)"},
    };
}

TEST_F(LoadTest, SampleFormsOpenFromEverySourceKind) {
    loopback::HttpServer server([&](const loopback::HttpRequest& request) {
        // Only the last segment of the request counts: "/forms/address-notice.fo" is answered with
        // address-notice.fo from the folder, and a name not found there with 404.
        const std::string name = request.target.substr(request.target.rfind('/') + 1);
        const fs::path file = folder_ / name;
        return fs::exists(file) ? loopback::Respond(200, "OK", ReadFileBytes(file))
                                : loopback::Respond(404, "Not Found", "");
    });
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    for (const char* sample :
         {"market-stall-application.fo", "address-notice.fo", "default-namespace.fo"}) {
        const bool market = std::string(sample) == "market-stall-application.fo";
        for (const SourceCase& c :
             SourcesOf(folder_, sample, server.Url(std::string("/forms/") + sample))) {
            SCOPED_TRACE(std::string(sample) + ", " + c.name);
            Renew();
            // Options are emptied so that CheckMarketForm sees values put there by this load and
            // not by an earlier source of the same form. The call log is emptied for the same
            // reason, since its first and last entries are checked.
            owner_.document.Clear();
            later_.calls.log.clear();
            ASSERT_TRUE(Load(c.source));
            EXPECT_TRUE(ShownBoxes().empty());
            EXPECT_EQ(RootName(),
                      std::string(sample) == "default-namespace.fo" ? "root" : "fo:root");
            EXPECT_EQ(VariantString(doc_->filePath), c.filePath);
            // Text and bytes have no path to compare the kept source with, so the check covers
            // files and URLs only.
            if (c.filePath != "(empty)") {
                EXPECT_EQ(VariantString(doc_->source), c.filePath);
            }
            EXPECT_TRUE(doc_->IsSaved());
            EXPECT_TRUE(doc_->IsFormDocument());
            ASSERT_NE(doc_->StreamRoot(), nullptr);
            // Both positions start at the root of the stream, so nothing is selected after a load.
            EXPECT_EQ(doc_->ActivePos().cursor.Item(), doc_->StreamRoot());
            EXPECT_EQ(doc_->OtherPos().cursor.Item(), doc_->StreamRoot());
            // Data model asked, then formatting started.
            ASSERT_GE(later_.calls.log.size(), 2u);
            // Only the two ends are fixed: the data model question comes first and formatting
            // last. Calls between them are allowed.
            EXPECT_EQ(later_.calls.log.front(), "HasDataModel");
            EXPECT_EQ(later_.calls.log.back(), "StartFormat");
            if (market) CheckMarketForm(doc_, owner_);
        }
    }
    // The working directory belongs to the whole process, so later tests would otherwise run from
    // the samples folder.
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(LoadTest, OtherSamplesOpen) {
    ASSERT_TRUE(Load(_variant_t(Wide(Sample("address-notice.fo")).c_str())));
    const PAGEMASTER* page = doc_->FindPageMaster(u"page");
    // Cut off, not rounded: 148 / 25.4 * 1440 = 8390.55.
    EXPECT_EQ(page->height, 8390); // 148mm
    EXPECT_EQ(page->marginTop, 850);
    EXPECT_EQ(page->orientation, PAGEMASTER::kPortrait);

    Renew();
    ASSERT_TRUE(Load(_variant_t(Wide(Sample("default-namespace.fo")).c_str())));
    EXPECT_EQ(RootName(), "root");
    EXPECT_EQ(Narrow(BstrText(doc_->rootNamespace)), Narrow(kFoNamespace));
    // A default namespace has an empty prefix, which is written out as it stands, so the text
    // opens with "xmlns:=". Searching backwards from position 0 makes rfind a test for how the
    // string starts.
    EXPECT_EQ(Narrow(BstrText(doc_->selectionNamespaces)).rfind("xmlns:='", 0), 0u);
    EXPECT_EQ(doc_->FindPageMaster(u"letter")->columnCount, 2);
    // 8.5 inches at 1440 to the inch.
    EXPECT_EQ(doc_->FindPageMaster(u"letter")->width, 12240);
}

TEST_F(LoadTest, AnEmptySourceMakesTheNode1Document) {
    // Something else is loaded first, so content left over from an earlier document would show up
    // in the checks below.
    LoadText("<a><b/></a>");
    // An empty VARIANT is no error: the load succeeds, shows no message and builds a small
    // document of its own.
    ASSERT_TRUE(Load(_variant_t()));
    EXPECT_EQ(RootName(), "Node1");
    EXPECT_EQ(Narrow(NodeText(DocumentElement(doc_->dom))), "test");
    EXPECT_EQ(XmlOf(doc_->dom).rfind("<?xml version='1.0'?>\r\n<Node1", 0), 0u);
    EXPECT_TRUE(ShownBoxes().empty());
}

// A source that must fail, with the words its message must hold. The cause "(parse error)" is a
// mark for the loop, which then leaves the wording unchecked.
struct BadCase {
    std::string name;
    _variant_t source;
    std::string cause; // a piece of the message that names the cause
};

TEST_F(LoadTest, BadSourcesGiveTheErrorDocumentAndOneMessage) {
    WriteFileBytes(folder_ / "empty.fo", "");
    // The first 400 bytes end before the root element is closed, so the parser runs out of input.
    WriteFileBytes(folder_ / "truncated.fo",
                   ReadFileBytes(Sample("address-notice.fo")).substr(0, 400));
    // A fixed pattern keeps the test repeatable. The multiplier is odd, so the low byte runs
    // through all 256 values before it repeats: 00, EF, DE and so on.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919) & 0xFF);
    WriteFileBytes(folder_ / "binary.fo", binary);
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(404, "Not Found", ""); });
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/a.fo";
    const std::u16string noContent = GetUIString("NoEditableDocument");

    // The cases fail at different stages: finding or reading the source, parsing it, and accepting
    // the result. The fm:list text is well formed but has a root that cannot be edited, and the
    // last case has no root element at all. The piece "onnect" matches the word with a capital or
    // a small first letter.
    const std::vector<BadCase> cases = {
        {"missing file", _variant_t(Wide(Sample("missing.fo")).c_str()), "cannot locate"},
        {"folder", _variant_t(Wide(folder_.string()).c_str()), "regular files"},
        {"empty file", _variant_t(Wide(Sample("empty.fo")).c_str()), "empty.fo"},
        {"truncated form", _variant_t(Wide(Sample("truncated.fo")).c_str()), "truncated.fo"},
        {"binary file", _variant_t(Wide(Sample("binary.fo")).c_str()), "binary.fo"},
        {"404", _variant_t(Wide(server.Url("/none.fo")).c_str()), "404"},
        {"refused connection", _variant_t(Wide(refused).c_str()), "onnect"},
        {"escaped zero byte", _variant_t(u"file:///tmp/a%00.fo"), "zero byte"},
        {"root fm:list",
         _variant_t(Expand("<fm:list xmlns:fm='{fm}'><fm:listitem value='1'/></fm:list>").c_str()),
         Narrow(noContent)},
        {"only a comment", _variant_t(u"<!-- nothing --><?pi data?>"), "(parse error)"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        // The list of boxes is emptied for each case, because exactly one message per failed load
        // is required below.
        ShownBoxes().clear();
        // A failed load returns false yet leaves a usable document: the error document replaces
        // the old content, the path becomes an empty string, and the document counts as saved.
        EXPECT_FALSE(Load(c.source));
        EXPECT_EQ(RootName(), "fo:root") << "the error document";
        EXPECT_EQ(VariantString(doc_->filePath), "");
        ASSERT_EQ(ShownBoxes().size(), 1u);
        const ShownBox& box = ShownBoxes()[0];
        EXPECT_EQ(box.caption, CaptionText());
        EXPECT_EQ(box.type, UINT(MB_ICONHAND | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST));
        if (c.cause != "(parse error)") {
            EXPECT_NE(Narrow(box.text).find(c.cause), std::string::npos) << Narrow(box.text);
        }
        EXPECT_EQ(doc_->loadErrorText.length(), 0u) << "the text is taken when shown";
        EXPECT_TRUE(doc_->IsSaved());
    }
}

TEST_F(LoadTest, AStringIsXmlTextOnlyWhenItStartsWithAnAngleBracket) {
    // A legal file name holding "<" names a file.
    WriteFileBytes(folder_ / "a<b.fo", ReadFileBytes(Sample("address-notice.fo")));
    // The path has its angle bracket further in, not at the start, so it is opened as a file.
    ASSERT_TRUE(Load(_variant_t(Wide(Sample("a<b.fo")).c_str())));
    EXPECT_EQ(VariantString(doc_->filePath), Sample("a<b.fo"));
    // White space and a byte-order mark may come first; the file path stays as it was.
    Renew();
    // The byte-order mark, blank, line break and tab are passed over before the first character is
    // judged, so this string still counts as markup.
    ASSERT_TRUE(Load(_variant_t(u"\xFEFF \r\n\t<a>text</a>")));
    EXPECT_EQ(RootName(), "a");
    EXPECT_EQ(VariantString(doc_->filePath), "(empty)");
}

TEST_F(LoadTest, PathsAndUrlsOfAnyLengthLoad) {
    fs::path deep = folder_;
    // Twelve folders of 40 letters with their slashes make 492 characters and the file name with
    // its slash adds 18, so the path passes 500 whatever the base folder is. Each single name
    // stays short enough for the file system.
    for (int i = 0; i < 12; ++i)
        deep /= std::string(40, char('a' + i));
    fs::create_directories(deep);
    const fs::path file = deep / "address-notice.fo";
    fs::copy_file(Sample("address-notice.fo"), file);
    ASSERT_GT(file.string().size(), 500u);
    ASSERT_TRUE(Load(_variant_t(Wide(file.string()).c_str())));
    EXPECT_EQ(VariantString(doc_->filePath), file.string());

    Renew();
    const std::string url = "file://" + file.string();
    ASSERT_TRUE(Load(_variant_t(Wide(url).c_str())));
    EXPECT_EQ(VariantString(doc_->filePath), url);
}

TEST_F(LoadTest, BackslashesOfAPathBecomeSlashes) {
    // Every slash is turned, the leading one too. The document is expected to store the path with
    // slashes again, not in the form it was given.
    std::string path = Sample("address-notice.fo");
    for (char& c : path)
        if (c == '/') c = '\\';
    ASSERT_TRUE(Load(_variant_t(Wide(path).c_str())));
    EXPECT_EQ(VariantString(doc_->filePath), Sample("address-notice.fo"));
}

TEST_F(LoadTest, WithoutTheStringSetABuiltInErrorDocumentIsShown) {
    // A set file that does not load stands for a missing string set.
    StrSetRelease();
    const fs::path bogus = fs::path(SAMPLE_FORMS_DIR).parent_path() / "bogus";
    char module[4096];
    // readlink writes no terminating zero, so one byte of the buffer is held back and the zero is
    // set by hand at the returned length.
    ssize_t n = readlink("/proc/self/exe", module, sizeof module - 1);
    ASSERT_GT(n, 0);
    module[n] = 0;
    // The false set is written beside the running program, with the extension that is selected
    // next.
    const fs::path setFile = fs::path(module).parent_path() / "Tarvex.nolib";
    WriteFileBytes(setFile, "not a string set");
    // Selecting the extension succeeds although the file is no string set. The failure shows only
    // in the lookup, which gives an empty string.
    ASSERT_TRUE(SetStrSetExtension("nolib"));
    EXPECT_EQ(GetUIString("ParseError")[0], 0);

    // The b element is never closed, so parsing fails while no text can come from a string set.
    // The error document, the message and its caption must then all come from somewhere else.
    EXPECT_FALSE(Load(_variant_t(u"<a><b></a>")));
    EXPECT_EQ(RootName(), "fo:root");
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_NE(Narrow(ShownBoxes()[0].text).find("b"), std::string::npos);
    EXPECT_FALSE(ShownBoxes()[0].caption.empty());

    // The set and its extension are shared by the whole process. Without this release and reset,
    // later tests would look up their texts in the false set.
    StrSetRelease();
    SetStrSetExtension("hsh");
    fs::remove(setFile);
    (void)bogus;
}

TEST_F(LoadTest, ASignedFormOpensAsTheFormInsideItsEnvelope) {
    // Not signed by anyone: the form is shown and its signature counts as failed.
    const std::string envelope =
        "<dsig:Signature xmlns:dsig='http://www.w3.org/2000/09/xmldsig#'><dsig:Object>"
        "<fo:root xmlns:fo='{fo}'/></dsig:Object></dsig:Signature>";
    // The envelope holds no signature value, so nothing in it can be verified. The load still
    // succeeds without a message, and the root is the form, not the Signature element around it.
    EXPECT_TRUE(LoadText(envelope));
    EXPECT_EQ(RootName(), "fo:root");
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(doc_->signatureCount, 1);
    EXPECT_EQ(doc_->signatureState, 1);
}

TEST_F(LoadTest, HostileFormsAreRefusedOrDefused) {
    // Entity expansion.
    std::string bomb = "<!DOCTYPE r [<!ENTITY a '0123456789012345678901234567890123456789'>";
    // First pass: b to j are declared with ten ampersands each as a placeholder, which the second
    // pass finds and replaces.
    for (char c = 'b'; c <= 'j'; ++c)
        bomb += std::string("<!ENTITY ") + c + " '" + std::string(10, '&') + "'>";
    for (char c = 'b'; c <= 'j'; ++c) {
        std::string refs;
        for (int i = 0; i < 10; ++i)
            refs += std::string("&") + char(c - 1) + ";";
        const std::string from = std::string("<!ENTITY ") + c + " '" + std::string(10, '&') + "'>";
        // Each entity becomes ten references to the one before it, so b is "&a;" ten times. Nine
        // such levels over the 40 characters of a would expand to 40 * 10^9 characters, which is
        // why the load must refuse the text and not expand it.
        bomb.replace(bomb.find(from), from.size(),
                     std::string("<!ENTITY ") + c + " '" + refs + "'>");
    }
    bomb += "]><r>&j;</r>";
    EXPECT_FALSE(Load(_variant_t(Wide(bomb).c_str())));

    // An external entity naming a local file: its content never appears.
    Renew();
    WriteFileBytes(folder_ / "secret.txt", "SECRET-CONTENT");
    const std::string xxe =
        "<!DOCTYPE r [<!ENTITY s SYSTEM 'file://" + Sample("secret.txt") + "'>]><r>&s;</r>";
    // The result is not checked: refusing the document and opening it without the entity's content
    // are both acceptable, as long as the file's text does not appear.
    Load(_variant_t(Wide(xxe).c_str()));
    EXPECT_EQ(Narrow(NodeXml(doc_->dom)).find("SECRET"), std::string::npos);

    // An external DTD on a server: never fetched.
    Renew();
    // The server would answer with a valid declaration, so a fetch would succeed unnoticed. The
    // proof is therefore its list of requests, which must stay empty.
    loopback::HttpServer server([](const loopback::HttpRequest&) {
        return loopback::Respond(200, "OK", "<!ENTITY x 'EXTERNAL'>");
    });
    const std::string dtd = "<!DOCTYPE r SYSTEM '" + server.Url("/evil.dtd") + "'><r>text</r>";
    Load(_variant_t(Wide(dtd).c_str()));
    EXPECT_TRUE(server.Requests().empty());

    // 100,000 nested elements.
    Renew();
    // Code that recurses once per level could run out of stack at this depth. The load may accept
    // or refuse the text, but a document element must exist afterwards, either the form's or the
    // error document's.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<d>";
    for (int i = 0; i < 100000; ++i)
        deep += "</d>";
    Load(_variant_t(Wide(deep).c_str()));
    EXPECT_TRUE(DocumentElement(doc_->dom));

    // A 20 MB text node.
    Renew();
    // 20 << 20 is 20,971,520 characters in a single text node.
    const std::string big = "<fo:root xmlns:fo='" + Narrow(kFoNamespace) + "'>" +
                            std::string(20 << 20, 'x') + "</fo:root>";
    WriteFileBytes(folder_ / "big.fo", big);
    // Earlier parts of this test have already shown messages; they would spoil the count of one
    // below.
    ShownBoxes().clear();
    // Both outcomes are accepted. If the load refuses the file, there must be one message and it
    // must name the size of the text node as the cause.
    if (!Load(_variant_t(Wide(Sample("big.fo")).c_str()))) {
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_NE(Narrow(ShownBoxes()[0].text).find("huge text node"), std::string::npos);
    }
}

TEST_F(LoadTest, WorkingAttributesOfALoadedFormAreRemoved) {
    // The file brings values for attributes that the document uses for its own work while a form
    // is open. Only keep is an ordinary attribute and has to survive.
    ASSERT_TRUE(LoadText("<fo:root xmlns:fo='{fo}' di='77'><fo:block di='5' sel='caret' smaz='1' "
                         "reffl='2' vti='x' activated='1' keep='yes'/></fo:root>"));
    // The attribute di is left out of this search because the root legitimately has one again
    // after the load.
    EXPECT_EQ(SelectAll(doc_->dom, u"//*[@sel or @smaz or @reffl or @vti or @activated]").size(),
              0u);
    // The root carries the identity of its own item now, never the forged one; the block
    // has none until the stream reaches it.
    EXPECT_NE(Narrow(AttributeText(DocumentElement(doc_->dom), u"di")), "77");
    EXPECT_EQ(SelectAll(doc_->dom, u"//fo:block[@di]").size(), 0u);
    EXPECT_EQ(Narrow(AttributeText(SelectSingle(doc_->dom, u"//fo:block"), u"keep")), "yes");
}

TEST_F(LoadTest, AWordSpaceBetweenInlinesStaysAndLayoutWhiteSpaceGoes) {
    ASSERT_TRUE(LoadText("<fo:root xmlns:fo='{fo}'>\n  <fo:flow>\n    <fo:block>\n      "
                         "<fo:inline>first</fo:inline> <fo:inline>second</fo:inline>\n"
                         "      <fo:page-number/>\n    </fo:block>\n"
                         "    <fo:block xml:space='preserve'>  </fo:block>\n"
                         "    <fo:table><fo:table-body> <fo:table-row/> </fo:table-body></fo:table>"
                         "\n  </fo:flow>\n</fo:root>"));
    // Between the two inlines, and between the second and the page number.
    const auto spaces = SelectAll(doc_->dom, u"//fo:block[1]/text()");
    // The path selects text directly inside the block, not inside its inlines. Two nodes remain of
    // the four blank runs: those after the opening tag and before the closing tag are gone.
    ASSERT_EQ(spaces.size(), 2u);
    EXPECT_EQ(Narrow(NodeText(spaces[0])), " ");
    // A blank run that stays is kept as written, not reduced to a single space.
    EXPECT_EQ(Narrow(NodeText(spaces[1])), "\n      ");
    // This block holds nothing but blanks; its xml:space='preserve' saves them from removal.
    EXPECT_EQ(Narrow(NodeText(SelectSingle(doc_->dom, u"//fo:block[2]"))), "  ");
    // None between blocks, around the block's content or between table parts.
    EXPECT_EQ(
        SelectAll(doc_->dom, u"//fo:flow/text() | /fo:root/text() | //fo:table-body/text()").size(),
        0u);
}

// Loading what a load kept keeps the same: whether blank text stays must not depend on
// other blank text that the first load dropped only later in its walk (here the blank
// text inside the switch, after its cases were read as the edge of the line).
TEST_F(LoadTest, LoadingWhatALoadKeptKeepsTheSameWhiteSpace) {
    const struct {
        const char* name;
        std::string xml;
        // The text nodes directly in the block, so the letters inside inlines do not appear. In
        // the last case "a " and " c" remain and join to "a | c"; an empty string means that no
        // blank text was kept.
        const char* blockText; // the first block's text nodes, joined by '|'
    } cases[] = {
        {"switch after an inline object",
         "<fo:root xmlns:fo='{fo}'><fo:block>\n  <fo:page-number/>\n  "
         "<fo:multi-switch>\n    <fo:multi-case>a tent</fo:multi-case>\n  "
         "</fo:multi-switch>\n</fo:block></fo:root>",
         ""},
        {"inline holding only blank text before an inline",
         "<fo:root xmlns:fo='{fo}'><fo:block><fo:inline>a</fo:inline> <fo:inline> "
         "</fo:inline></fo:block></fo:root>",
         ""},
        {"word space beside an inline with blank edges",
         "<fo:root xmlns:fo='{fo}'><fo:block>a <fo:inline> <fo:inline>b</fo:inline> "
         "</fo:inline> c</fo:block></fo:root>",
         "a | c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string kept[2];
        std::string xml = c.xml;
        // Two rounds: the first loads the case's own markup, the second loads what the first one
        // left. Both must give the expected text.
        for (std::string& text : kept) {
            Renew();
            ASSERT_TRUE(LoadText(xml));
            std::string joined;
            for (const IXMLDOMNodePtr& node : SelectAll(doc_->dom, u"//fo:block[1]/text()"))
                joined += (joined.empty() ? "" : "|") + Narrow(NodeText(node));
            EXPECT_EQ(joined, c.blockText);
            // The file a save writes: the root without the working xml:space.
            IXMLDOMElementPtr root = DocumentElement(doc_->dom);
            // The load puts xml:space='preserve' on the root. Left there, it would mark the blank
            // text as wanted in the second round, and the comparison would prove nothing.
            root->removeAttribute(_bstr_t(u"xml:space"));
            // The result is stored for the final comparison and also becomes the input of the next
            // round.
            text = xml = Narrow(NodeXml(root));
        }
        EXPECT_EQ(kept[1], kept[0]);
    }
}

TEST_F(LoadTest, ASecondLoadStartsAfresh) {
    ASSERT_TRUE(Load(_variant_t(Wide(Sample("market-stall-application.fo")).c_str())));
    ASSERT_TRUE(doc_->formParamsNode);
    // There is no Renew between the loads: the same document must drop the masters, page sequence
    // entries and form parameters of the first form by itself.
    ASSERT_TRUE(Load(_variant_t(Wide(Sample("address-notice.fo")).c_str())));
    EXPECT_EQ(Narrow(doc_->PageMasterList()->name.Text()), "page");
    // A single master in the list shows that those of the earlier form were not kept behind the
    // new one.
    EXPECT_EQ(doc_->PageMasterList()->next, nullptr);
    EXPECT_TRUE(doc_->pageSequence[1].first.IsEmpty());
    // The replacement element may carry namespace declarations only; any other attribute would be
    // a parameter left from the first form.
    ASSERT_TRUE(doc_->formParamsNode) << "a new, empty element for a form without one";
    for (const auto& [name, value] : NodeAttributes(doc_->formParamsNode))
        EXPECT_EQ(Narrow(name).rfind("xmlns", 0), 0u) << Narrow(name);
}

struct FormTestCase {
    const char* name;
    std::string xml;
    // The value is stored in the application's option set; kPropAbsent leaves whatever the reset
    // put there.
    int32_t option18; // kPropAbsent: not set
    bool form;
    bool fillingFlag;
    bool fillingStatus;
};

TEST_F(LoadTest, FormTestAndFormFillingState) {
    // A root attribute or a formVrn instruction makes a document a form. Option 18 then decides
    // the filling flag: with 0 the flag follows the form test, with 1 it stays off even for a
    // form, and with 2 it is on for a plain document, where the status bit is set as well.
    const FormTestCase cases[] = {
        {"root attribute, option 0", "<a root='x'/>", 0, true, true, false},
        {"form instruction, option 0", "<?formVrn v?><a/>", 0, true, true, false},
        {"plain document, option 0", "<a/>", 0, false, false, false},
        {"plain document, option 2", "<a/>", 2, false, true, true},
        {"form, option 1", "<a root='x'/>", 1, true, false, false},
        {"form, the application's default", "<a root='x'/>", kPropAbsent, true, true, false},
    };
    for (const FormTestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The options are put in place before the load, which reads them to decide the flags; the
        // reset removes the value of the case before.
        owner_.ResetApplicationOptions();
        if (c.option18 != kPropAbsent) owner_.application.Put(18, c.option18);
        Renew();
        ASSERT_TRUE(LoadText(c.xml));
        EXPECT_EQ(doc_->IsFormDocument(), c.form);
        EXPECT_EQ(doc_->IsFlag20Set(), c.fillingFlag);
        EXPECT_EQ((doc_->Status() & kStatusFormFillingAtLoad) != 0, c.fillingStatus);
        EXPECT_EQ(Narrow(AttributeText(DocumentElement(doc_->dom), u"xml:space")), "preserve");
        if (c.form) {
            // None of these texts declares fm, so for a form the load itself adds the prefix to
            // the map.
            EXPECT_EQ(Narrow(BstrText(doc_->LookupPrefixUri(u"fm"))), Narrow(kFormNamespace));
        }
    }
}

struct SchemaCase {
    const char* name;
    std::string root;
    // An empty list means that nothing may be handed over and that the status flag must stay
    // clear.
    std::vector<std::string> handed; // texts handed to the schema loader
};

TEST_F(LoadTest, SchemaLocations) {
    const std::string xsi = " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'";
    // A schemaLocation holds pairs of namespace and location. The location is used when the pair's
    // namespace is that of the root: "urn:x x.xsd" on a root in urn:x hands over "x.xsd", while
    // "urn:y y.xsd" hands over nothing. A root without a namespace uses the other attribute.
    const SchemaCase cases[] = {
        {"root namespace first",
         "<a xmlns='urn:x'" + xsi + " xsi:schemaLocation='urn:x x.xsd'/>",
         {"x.xsd"}},
        {"another namespace first",
         "<a xmlns='urn:x'" + xsi + " xsi:schemaLocation='urn:y y.xsd'/>",
         {}},
        {"no namespace", "<a" + xsi + " xsi:noNamespaceSchemaLocation='n.xsd'/>", {"n.xsd"}},
        {"none", "<a/>", {}},
    };
    for (const SchemaCase& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        later_.calls.schemaTexts.clear();
        ASSERT_TRUE(LoadText(c.root));
        std::vector<std::string> handed;
        for (const auto& text : later_.calls.schemaTexts)
            handed.push_back(Narrow(text));
        EXPECT_EQ(handed, c.handed);
        // The flag must agree with the recorder: set when a text was handed over, clear otherwise.
        EXPECT_EQ((doc_->Status() & kStatusSchemaApplied) != 0, !c.handed.empty());
    }
}

TEST_F(LoadTest, DataModelOrSignatureDataIsLoaded) {
    later_.calls.hasDataModel = true;
    ASSERT_TRUE(LoadText("<a root='x'/>"));
    // The whole log is compared, so the model must be loaded after the question and before
    // formatting starts, with no other call between.
    EXPECT_EQ(later_.calls.log,
              (std::vector<std::string>{"HasDataModel", "LoadDataModel", "StartFormat"}));

    // Without a model, the data of each signature, from the last to the first.
    later_.calls = LaterCalls();
    Renew();
    IXMLDOMDocument2Ptr data = LoadDoc("<d><one/><three/></d>");
    // Three signatures are set up by hand, the second without data. Loading an unsigned form has
    // to leave these fields alone, or there would be nothing to hand over.
    doc_->signatureCount = 3;
    doc_->signatureData.resize(3);
    doc_->signatureData[0] = SelectSingle(data, u"//one");
    doc_->signatureData[2] = SelectSingle(data, u"//three");
    ASSERT_TRUE(LoadText("<a root='x'/>"));
    EXPECT_EQ(later_.calls.dataRoots, (std::vector<std::u16string>{u"<three/>", u"<one/>"}));
    // The index counts from 1: slots 2 and 0 of the vector are reported as 3 and 1, and the empty
    // slot between them is skipped.
    EXPECT_EQ(later_.calls.dataIndexes, (std::vector<LONG>{3, 1}));
    EXPECT_TRUE(doc_->Status() & kStatusSignatureDataLoaded);
}

TEST_F(LoadTest, ADetachedLayoutIsReattached) {
    doc_->SetFlags(kDocLayoutDetached);
    ASSERT_TRUE(LoadText("<a/>"));
    EXPECT_EQ(later_.calls.log.back(), "ReattachLayout");
}

TEST_F(LoadTest, AThrownComErrorEndsTheLoadWithADebugReport) {
    // The capture has to exist before the load, because the report is written while the load runs.
    TraceCapture sink;
    // A null smart pointer raises E_POINTER when it is used, which is the code 80004003 expected
    // in the report. The error must end inside the load and come out as a plain false.
    doc_->dom = nullptr; // every call on it throws
    EXPECT_FALSE(LoadText("<a/>"));
    const std::string trace = Narrow(sink.Text());
    EXPECT_EQ(trace.rfind("Error:\nCode = 80004003\nCode meaning = ", 0), 0u) << trace;
    EXPECT_NE(trace.find("\nSource = "), std::string::npos);
    EXPECT_NE(trace.find("\nError Description = "), std::string::npos);
}

TEST_F(LoadTest, PageFeaturesThatAreNotLaidOutAreNotedOnTheDebugChannel) {
    // Each unsupported feature occurs once in the form below. None of them makes the load fail;
    // they only leave a note each.
    TraceCapture sink;
    ASSERT_TRUE(
        LoadText("<fo:root xmlns:fo='{fo}'><fo:layout-master-set>"
                 "<fo:simple-page-master master-name='m'><fo:region-body column-count='2'/>"
                 "<fo:region-start extent='1in'/></fo:simple-page-master>"
                 "<fo:page-sequence-master master-name='s'><fo:repeatable-page-master-alternatives>"
                 "<fo:conditional-page-master-reference master-reference='m' page-position='last'/>"
                 "<fo:conditional-page-master-reference master-reference='m'/>"
                 "</fo:repeatable-page-master-alternatives></fo:page-sequence-master>"
                 "</fo:layout-master-set><fo:page-sequence master-reference='s'>"
                 "<fo:static-content flow-name='xsl-region-start'><fo:block>side</fo:block>"
                 "</fo:static-content><fo:flow flow-name='xsl-region-body'><fo:block>x</fo:block>"
                 "</fo:flow></fo:page-sequence><fo:page-sequence master-reference='m'>"
                 "<fo:static-content flow-name='xsl-region-before'><fo:block>h</fo:block>"
                 "</fo:static-content><fo:flow flow-name='xsl-region-body'><fo:block>y</fo:block>"
                 "</fo:flow></fo:page-sequence></fo:root>"));
    // The trace is read after this call, so notes written by the load and notes written on asking
    // for the stream are both caught.
    ASSERT_NE(doc_->GetCharStream(), nullptr);
    const std::string trace = Narrow(sink.Text());
    // Sequences are counted from 1 in the notes, so the second fo:page-sequence, which has its own
    // header text, is "Page sequence 2".
    for (const char* note : {"column-count on fo:region-body is not laid out",
                             "fo:region-start and fo:region-end are not laid out",
                             "fo:static-content for \"xsl-region-start\" is not shown",
                             "a master for the last page or for blank pages is not used",
                             "Page sequence 2: its fo:static-content"})
        EXPECT_NE(trace.find(note), std::string::npos) << note << "\n" << trace;
}

// ----- the form and style-sheet instructions

TEST(Instructions, FormInstructionIsTakenAndRemoved) {
    IXMLDOMDocument2Ptr dom = LoadDoc("<?formVrn first?><?other x?><?formVrn second?><a/>");
    // Each call returns the first formVrn instruction still present and removes it, with either
    // value of the flag. When none is left the result is empty, and other instructions stay where
    // they are.
    EXPECT_EQ(Narrow(TakeFormInstruction(dom, false)), "first");
    EXPECT_EQ(Narrow(TakeFormInstruction(dom, true)), "second");
    EXPECT_EQ(TakeFormInstruction(dom, false), u"");
    EXPECT_EQ(XmlOf(dom), "<?other x?>\r\n<a/>\r\n");
}

TEST(Instructions, StyleSheetHrefs) {
    // The value must be quoted: href=plain.css gives nothing. A double quote inside single quotes
    // ends it early, so 'it"s.css' gives "it", and a value whose quote is never closed runs to the
    // end of the data.
    const struct {
        const char* data;
        const char* css;
        const char* xsl;
    } cases[] = {
        {"type='text/css' href='a.css'", "a.css", ""},
        {"type=\"text/xsl\" href=\"t.xsl\"", "", "t.xsl"},
        {"type='text/css' href=plain.css", "", ""},
        {"type='text/css' href='it\"s.css'", "it", ""},
        {"type='text/css' href='open", "open", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        IXMLDOMDocument2Ptr dom = LoadDoc(std::string("<?xml-stylesheet ") + c.data + "?><a/>");
        // The flag selects the type: true looks for text/css, false for text/xsl. An instruction
        // of the other type is passed over.
        EXPECT_EQ(Narrow(GetStylesheetHref(dom, true)), c.css);
        EXPECT_EQ(Narrow(GetStylesheetHref(dom, false)), c.xsl);
    }
}

TEST_F(LoadTest, StyleSheetInstructionIsReplaced) {
    ASSERT_TRUE(LoadText("<?xml-stylesheet type='text/css' href='old.css'?>"
                         "<?xml-stylesheet type='text/xsl' href='t.xsl'?><a/>"));
    doc_->cssHref = _bstr_t(u"old.css");
    // The new address is compared with cssHref; when they are equal nothing changes and the result
    // is false. That is why the loop below brings cssHref up to date after each change.
    EXPECT_FALSE(SetStylesheetInstruction(doc_, u"old.css"));
    for (const char16_t* href : {u"new.css", u"it's.css", u"both'\".css"}) {
        EXPECT_TRUE(SetStylesheetInstruction(doc_, href));
        EXPECT_EQ(GetStylesheetHref(doc_->dom, false), u"t.xsl");
        // An address with an apostrophe alone reads back unchanged. With both kinds of quote no
        // quoting style could hold it, so the quotes are escaped as %27 and %22.
        const std::u16string read = GetStylesheetHref(doc_->dom, true);
        if (std::u16string(href) == u"both'\".css")
            EXPECT_EQ(read, u"both%27%22.css");
        else
            EXPECT_EQ(read, href);
        doc_->cssHref = _bstr_t(href);
    }
    // An empty address removes the style-sheet instruction for CSS. The next call finds none left
    // and returns false, while the one for XSL has survived all the changes and can still be
    // removed.
    EXPECT_TRUE(SetStylesheetInstruction(doc_, u""));
    EXPECT_FALSE(RemoveStylesheetInstruction(doc_->dom, true));
    EXPECT_TRUE(RemoveStylesheetInstruction(doc_->dom, false));
}

} // namespace
