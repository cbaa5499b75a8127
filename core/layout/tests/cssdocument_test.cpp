// Documents of the other vocabulary with their style sheets: the sample article read with
// its style sheet from a file, a file URL and an http URL; a host that refuses; bad style
// sheets; replacing, resetting and saving the style sheet; the boxes the article is laid
// out into.
#include "core/document/charstream.h"
#include "core/document/cssrules.h"
#include "core/document/layoutlinks.h"
#include "core/layout/cssimport.h"
#include "core/layout/pagination.h"
#include "core/layout/tests/layoutfixture.h"
#include "platform/inet/tests/servers/loopback.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the sample article through loading, styling, editing, saving and layout, with real files in
// a folder made for the test. Open writes the article with the wanted style sheet reference, loads
// it, which also sends the style sheet request to the host, and builds the whole stream.
// ExpectStyled and ExpectDefaults then tell whether the sheet took effect. Host answers, the proxy
// and the parser library must be set before Open, because the style sheet is fetched and imported
// while it runs. The sample texts are read once at start-up, and tests change only the copies in
// their folder.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the next step reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string kSampleCss = ReadBytes(fs::path(SAMPLE_DOCUMENTS_DIR) / "field-guide.css");
const std::string kSampleXml = ReadBytes(fs::path(SAMPLE_DOCUMENTS_DIR) / "field-guide.xml");

class CssDocumentTest : public ::testing::Test {
protected:
    DocumentHost owner; // its application sink hears and answers the load requests
    DOC* doc = nullptr;
    fs::path folder;

    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // files; a folder left by an earlier run with the same id is removed first.
        folder = fs::temp_directory_path() /
                 ("css-doc-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteBytes(folder / "field-guide.css", kSampleCss);
        doc = owner.Make();
    }
    void TearDown() override {
        // The document goes before its host, which is a member of the fixture and is destroyed
        // only after TearDown.
        if (doc) DocumentHost::Destroy(doc);
        fs::remove_all(folder);
    }

    // Writes the sample article naming `href` as its style sheet, opens it and builds
    // the whole stream.
    void Open(const std::string& href, const std::string& xml = kSampleXml) {
        std::string text = xml;
        const std::string mark = "href=\"field-guide.css\"";
        const size_t at = text.find(mark);
        // Only the reference is swapped; XML without it is written unchanged. The article lies in
        // the test folder, so a relative name such as "plain.css" is looked up there.
        if (at != std::string::npos) text.replace(at, mark.size(), "href=\"" + href + "\"");
        WriteBytes(folder / "article.xml", text);
        // A failed load leaves Open here, before anything is built.
        ASSERT_TRUE(doc->LoadDocument(_variant_t(Wide((folder / "article.xml").string()).c_str())));
        BuildAll();
    }
    void BuildAll() {
        // Each call builds a stretch of the stream and returns where to go on, or null at the end.
        // Elements are looked up through their items, so the whole stream has to be built first.
        auto* at = static_cast<CHAROVERIDE*>(doc->GetCharStream());
        while (at != nullptr)
            at = BuildCharStream(doc, at);
    }
    CHELEMENT* Element(const char* xpath) {
        IXMLDOMNodePtr node;
        doc->dom->selectSingleNode(_bstr_t(Wide(xpath).c_str()), &node);
        return node ? NodeLayoutElement(doc, node) : nullptr;
    }
    DWORD Flags(const char* xpath, DWORD mask) {
        CHELEMENT* element = Element(xpath);
        // A missing element gives a value that is not zero, so that a check for cleared flags
        // fails instead of passing by chance.
        return element != nullptr ? element->flags & mask : 0xDEAD;
    }
    int32_t FontSize(const char* xpath) {
        CharProps format;
        // Reads the resolved size in twentieths of a point, so percentages are already applied.
        // The element must exist.
        Element(xpath)->GetCharFormat(format, doc);
        return format.Get(kCharFontSize);
    }
    // The article laid out by the sample style sheet.
    void ExpectStyled() {
        EXPECT_EQ(doc->TestFlags(kDocNoStyleSheet), 0u);
        EXPECT_EQ(Flags("/article", kItemBlockLevel), kItemBlockLevel);
        EXPECT_EQ(FontSize("/article"), 240);
        EXPECT_EQ(FontSize("/article/title"), 360);         // 150% of 12pt
        EXPECT_EQ(FontSize("/article/section/title"), 288); // 120% of 12pt
        EXPECT_EQ(Flags("/article/para", kItemBlockLevel), kItemBlockLevel);
        // The collapsed flag is what display none leaves on an item; the layout test checks that
        // the note gets no box.
        EXPECT_EQ(Flags("/article/note", kItemCollapsed), kItemCollapsed);
        EXPECT_EQ(Flags("/article/chapter", kItemPageBreak | kItemBlockLevel),
                  kItemPageBreak | kItemBlockLevel);
        EXPECT_EQ(Flags("/article/section", kItemPageBreak), 0u);
        EXPECT_EQ(Flags("//itemizedlist/listitem[2]", kItemListItem), kItemListItem);
        EXPECT_EQ(Element("//itemizedlist/listitem[2]")->ListLabelText(), u"\u25CF");
        EXPECT_EQ(Element("//orderedlist/listitem[3]")->ListLabelText(), u"3");
        EXPECT_EQ(Flags("//emphasis", kItemBlockLevel), 0u);
        // The link flag follows from the element name and needs no rule.
        EXPECT_EQ(Flags("//ulink", kItemLink), kItemLink);
    }
    // The box laid out for the element (the first piece of it), with its page index.
    COL* BoxOf(const char* xpath, int* pageIndex = nullptr) {
        CHELEMENT* element = Element(xpath);
        int index = 0;
        // Pages are searched in document order, counting from 0, so an element split over pages is
        // reported on the page where it starts. When no box is found, pageIndex is left untouched.
        for (DOCPAGE* page = doc->FirstPage(); page != nullptr; page = page->NextPage(), ++index)
            if (COL* box = Find(page, element)) {
                if (pageIndex) *pageIndex = index;
                return box;
            }
        return nullptr;
    }
    // Searches depth first and tests a box before its children, so the outermost box of the
    // element is returned. Children that AsCol does not accept are neither compared nor entered.
    static COL* Find(BLOCK* box, CHELEMENT* element) {
        for (BLOCK* c = box->FirstChild(); c != nullptr; c = c->NextBox()) {
            if (COL* col = AsCol(c)) {
                if (col->GetItem() == element) return col;
                if (COL* inner = Find(col, element)) return inner;
            }
            // The last child ends the walk, whatever NextBox would return for it.
            if (c == box->LastChild()) break;
        }
        return nullptr;
    }
    void ExpectDefaults() {
        EXPECT_EQ(Flags("/article", kItemBlockLevel), 0u);
        // Without the sheet the title has the default 12pt (240), not the 360 that its 150% rule
        // gives.
        EXPECT_EQ(FontSize("/article/title"), 240);
        EXPECT_EQ(Flags("/article/note", kItemCollapsed), 0u);
    }
};

TEST_F(CssDocumentTest, SampleStyledFromAFile) {
    Open("field-guide.css");
    ExpectStyled();
    EXPECT_NE(doc->Status() & kStatusCssImported, 0u);
    // A fatal check, because the next line indexes the list. One entry also means that the host is
    // asked just once per load.
    ASSERT_EQ(owner.LoadRequests().size(), 1u);
    EXPECT_EQ(owner.LoadRequests()[0], "#22 " + (folder / "field-guide.css").string());
    // The path is kept as the article wrote it, while the request above carries the full path.
    EXPECT_EQ(doc->StyleSheetPath(false), "field-guide.css");
}

TEST_F(CssDocumentTest, SampleStyledFromAFileUrl) {
    // The file name has a real space and the URL has %20, so the sheet is found only if the escape
    // is decoded.
    fs::rename(folder / "field-guide.css", folder / "field guide.css");
    Open("file://" + (folder / "field%20guide.css").string());
    ExpectStyled();
}

TEST_F(CssDocumentTest, SampleStyledFromAnHttpUrl) {
    int served = 0;
    loopback::HttpServer server([&](const loopback::HttpRequest& request) {
        ++served;
        // Any other target gets a 404, so a wrongly built path would leave the article with the
        // defaults and fail ExpectStyled.
        return request.target == "/styles/field-guide.css"
                   ? loopback::Respond(200, "OK", kSampleCss)
                   : loopback::Respond(404, "Not Found", "");
    });
    Open(server.Url("/styles/field-guide.css"));
    // The sheet must be fetched exactly once, with no second download while the stream is built.
    EXPECT_EQ(served, 1);
    ExpectStyled();
}

TEST_F(CssDocumentTest, DownloadGoesThroughTheDocumentsProxy) {
    std::string asked;
    loopback::HttpServer proxy([&](const loopback::HttpRequest& request) {
        asked = request.target;
        return loopback::Respond(200, "OK", kSampleCss);
    });
    const std::string address = proxy.Url("");
    owner.document.Put(24, _variant_t(Wide(address.substr(7)).c_str())); // host:port
    Open("http://styles.invalid/field-guide.css");
    // A proxy is sent the whole URL and not just the path. Names under .invalid never resolve, so
    // the sheet can arrive only through the proxy.
    EXPECT_EQ(asked, "http://styles.invalid/field-guide.css");
    ExpectStyled();
}

TEST_F(CssDocumentTest, RefusedStyleSheetLeavesTheDefaults) {
    // The refusal is set up beforehand because the host is asked during Open. 22 is the number
    // that heads the logged request in SampleStyledFromAFile.
    owner.ApplicationSink().Answer(22, _variant_t(false));
    Open("field-guide.css");
    EXPECT_NE(doc->TestFlags(kDocNoStyleSheet), 0u);
    // The loading flag must be cleared on refusal too: while it is set, SetCssText only keeps the
    // text and applies nothing.
    EXPECT_EQ(doc->TestFlags(kDocLoadingStyleSheet), 0u);
    EXPECT_EQ(doc->CssText(), nullptr);
    ExpectDefaults();
}

TEST_F(CssDocumentTest, BadStyleSheetsLeaveTheDefaults) {
    // The length is passed because a plain C string would end at the embedded null and the bytes
    // after it would not reach the file.
    WriteBytes(folder / "binary.css", std::string("p{}\0\x01\x02article{display:block}", 28));
    // 10 MiB of blanks followed by a valid rule: the CSS itself is in order, so only the size can
    // be the reason to refuse it. Were it imported, article would become a block and
    // ExpectDefaults would fail.
    WriteBytes(folder / "huge.css", std::string(10 * 1024 * 1024, ' ') + "article{display:block}");
    fs::create_directories(folder / "folder.css");
    for (const char* name : {"missing.css", "binary.css", "huge.css", "folder.css"}) {
        SCOPED_TRACE(name);
        // Each name gets a new document, so no text, rule or flag is carried over from the one
        // before.
        DocumentHost::Destroy(doc);
        doc = owner.Make();
        Open(name);
        EXPECT_EQ(doc->CssText(), nullptr);
        ExpectDefaults();
    }
}

TEST_F(CssDocumentTest, MissingParserLeavesTheDefaults) {
    // The folder holds no such library, so loading the parser fails. The path is not tied to a
    // document, so it is reset at the end for the tests that follow.
    SetCssParserLibrary((Wide(folder.string()) + u"/Cascor.dll").c_str());
    Open("field-guide.css");
    ExpectDefaults();
    // The same failure must come back as false when the text is set directly, and the formats must
    // stay as they were.
    EXPECT_FALSE(doc->SetCssText(kSampleCss.c_str()));
    ExpectDefaults();
    SetCssParserLibrary(nullptr);
}

TEST_F(CssDocumentTest, NewTextResolvesTheDocumentAgain) {
    Open("field-guide.css");
    ASSERT_TRUE(doc->SetCssText("title { display: block; font-size: 200% }"));
    // The rules accumulate: the title's record is updated, the others stay.
    EXPECT_EQ(FontSize("/article/title"), 480);
    EXPECT_EQ(Flags("/article/para", kItemBlockLevel), kItemBlockLevel);
    // While a style sheet is loading the text is kept and nothing applied.
    doc->SetFlags(kDocLoadingStyleSheet);
    // False here means not applied: the new text replaces the old, but the title stays at 480,
    // which is 200% of 240.
    EXPECT_FALSE(doc->SetCssText("title { font-size: 50% }"));
    EXPECT_STREQ(doc->CssText(), "title { font-size: 50% }");
    EXPECT_EQ(FontSize("/article/title"), 480);
    // The test set this flag by hand and no load will end to clear it.
    doc->ClearFlags(kDocLoadingStyleSheet);
}

TEST_F(CssDocumentTest, ResetReadsTheStyleSheetAgain) {
    Open("field-guide.css");
    WriteBytes(folder / "plain.css", "article { display: inline } title { font-size: 50% }");
    ASSERT_TRUE(doc->ResetCss(u"plain.css", false, false));
    // 50% of the default 240. Unlike SetCssText, which adds to the existing records, a reset
    // starts from none, so para is no longer a block.
    EXPECT_EQ(FontSize("/article/title"), 120);
    EXPECT_EQ(Flags("/article", kItemBlockLevel), 0u);
    // Rules of the old sheet are gone.
    EXPECT_EQ(Flags("/article/para", kItemBlockLevel), 0u);
}

TEST_F(CssDocumentTest, SavedStyleSheetIsByteIdentical) {
    Open("field-guide.css");
    // The CR LF pair, the lone LF and the two-byte UTF-8 character would show any line end or
    // character set conversion on the way to the file.
    const std::string edited = kSampleCss + "\r\n/* edited: \xC3\xA9 */\n";
    doc->SetCssText(edited.c_str());
    // Changing the reference writes the current text under the new name; after that the document
    // no longer holds the text.
    ASSERT_TRUE(doc->SetCssHref(u"saved.css", false));
    EXPECT_EQ(ReadBytes(folder / "saved.css"), edited);
    EXPECT_EQ(doc->CssText(), nullptr);
    // Saving goes through a temporary file beside the target, and none may be left after a
    // successful save.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

TEST_F(CssDocumentTest, FailedSaveKeepsTheFileAndTheText) {
    Open("field-guide.css");
    doc->SetCssText("article { color: red }");
    // The temporary file cannot be made: a folder stands where it would go.
    fs::create_directories(folder / ("field-guide.css.tmp" + std::to_string(getpid())));
    EXPECT_FALSE(doc->SaveStyleSheet());
    // A failed save must leave the old file whole and the edited text in memory, or the user's
    // changes would be lost.
    EXPECT_EQ(ReadBytes(folder / "field-guide.css"), kSampleCss);
    EXPECT_STREQ(doc->CssText(), "article { color: red }");
    // A style sheet in a folder that does not exist.
    EXPECT_FALSE(doc->SetCssHref(u"no-such-folder/x.css", false));
    EXPECT_STREQ(doc->CssText(), "article { color: red }");
}

TEST_F(CssDocumentTest, SampleLaidOutByItsRules) {
    owner.application.Put(27, 1); // the whole document at once
    Open("field-guide.css");
    // Block elements stack down the first page without overlapping.
    int page = -1;
    const char* blocks[] = {"/article/title",
                            "/article/para",
                            "/article/section/title",
                            "/article/section/para",
                            "//itemizedlist/listitem[1]",
                            "//itemizedlist/listitem[2]",
                            "//itemizedlist/listitem[3]"};
    int32_t bottom = 0;
    for (const char* xpath : blocks) {
        SCOPED_TRACE(xpath);
        COL* box = BoxOf(xpath, &page);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(page, 0);
        // A block may start exactly where the one before it ends, but not higher. The first is
        // compared with 0.
        EXPECT_GE(box->outer.top, bottom);
        EXPECT_GT(box->outer.bottom, box->outer.top);
        bottom = box->outer.bottom;
    }
    // The note is not laid out; the list items are, each with its label.
    EXPECT_EQ(BoxOf("/article/note"), nullptr);
    EXPECT_EQ(Element("//itemizedlist/listitem[1]")->ListLabelText(), u"\u25CF");
    for (int i = 1; i <= 3; ++i) {
        const std::string xpath = "//orderedlist/listitem[" + std::to_string(i) + "]";
        ASSERT_NE(BoxOf(xpath.c_str(), &page), nullptr);
        EXPECT_EQ(page, 1);
        // The expected label is a single digit, '0' + i, so this way of building it works only up
        // to 9.
        EXPECT_EQ(Element(xpath.c_str())->ListLabelText(), std::u16string(1, char16_t(u'0' + i)));
    }
    // The npblock chapter starts the second page at its top.
    COL* chapter = BoxOf("/article/chapter", &page);
    ASSERT_NE(chapter, nullptr);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(doc->PageCount(), 2);
    RECT body{};
    doc->FirstPage()->NextPage()->ContentRect(doc, body);
    // The chapter may start up to 480 units, or 24pt, below the top of the content area, which
    // leaves room for a margin above it.
    EXPECT_LE(chapter->outer.top - body.top, 240 * 2);
    // The list style of a rule-made item numbers in roman numerals and letters too.
    ASSERT_TRUE(doc->SetCssText("orderedlist listitem { display: list-item; "
                                "list-style-type: upper-roman }"));
    EXPECT_EQ(Element("//orderedlist/listitem[3]")->ListLabelText(), u"III");
    // Only the list style is given: display list-item is still in the record from the text before,
    // so the second item becomes "b".
    ASSERT_TRUE(doc->SetCssText("orderedlist listitem { list-style-type: lower-alpha }"));
    EXPECT_EQ(Element("//orderedlist/listitem[2]")->ListLabelText(), u"b");
}

TEST_F(CssDocumentTest, MarginsThatLeaveNoRoomStillLayOut) {
    owner.application.Put(27, 1);
    const auto start = std::chrono::steady_clock::now();
    WriteBytes(folder / "field-guide.css",
               kSampleCss + "article, para, title, listitem { margin-left: 150in; "
                            "margin-right: 150in; padding: 100in; margin-top: 100in }");
    Open("field-guide.css");
    // No format may be left on the stack, even when the layout had no room to work with.
    EXPECT_EQ(doc->formatStack, nullptr);
    EXPECT_GE(doc->PageCount(), 1);
    EXPECT_NE(BoxOf("/article/para"), nullptr);
    // The limit turns a layout that keeps adding pages without placing anything into a failure.
    // The time includes loading and building.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

} // namespace
