// The editing commands on the sample forms and on small fixtures: each is one undo step
// that undo and redo take back and forth exactly, and the edge cases of each command.
#include "core/data/digest.h"
#include "core/document/editfields.h"
#include "core/document/pagesetup.h"
#include "core/document/selections.h"
#include "core/document/tests/editfixture.h"
#include "platform/inet/tests/servers/loopback.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const char kFoNs[] = "http://www.w3.org/1999/XSL/Format";

// Puts the given flow content and page masters into one form with a single page sequence. Without
// masters the layout-master-set stays empty, which is enough for tests that work on the tree
// alone.
std::u16string FoForm(const std::string& flow, const std::string& masters = "") {
    return Expand("<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set>" + masters +
                  "</fo:layout-master-set><fo:page-sequence master-reference='p'><fo:flow "
                  "flow-name='xsl-region-body'>" +
                  flow + "</fo:flow></fo:page-sequence></fo:root>");
}

// The stream is a temporary, so the file is flushed and closed before the path is returned. A file
// of the same name is overwritten, and binary mode keeps the bytes as they are.
fs::path WriteTempFile(const std::string& name, const std::string& bytes) {
    const fs::path path = fs::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A master of the form's first page-master element in the document's list.
void AddMaster(DOC* doc, const WCHAR* name, int32_t margin, int32_t body) {
    auto* master = new PAGEMASTER();
    master->name = STRHANDLE(name);
    // Margins and body offsets are the same on all four sides, in units of which 20 make a point:
    // 1440 is 72 points.
    master->marginLeft = master->marginTop = master->marginRight = master->marginBottom = margin;
    master->bodyLeft = master->bodyTop = master->bodyRight = master->bodyBottom = body;
    master->next = doc->masterList;
    doc->masterList = master;
}

} // namespace

TEST_F(EditTest, EveryCommandIsOneUndoStepOnTheSampleForms) {
    ShownBoxes().clear();
    // RecordBox takes the message boxes during the test; the earlier hook is put back at the end
    // so that later tests are not affected.
    PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(RecordBox);
    const fs::path picture = WriteTempFile("picture.png", "\x89PNG");
    for (const char* sample :
         {"address-notice.fo", "default-namespace.fo", "market-stall-application.fo"}) {
        SCOPED_TRACE(sample);
        UseSample(sample);
        // local-name() matches whatever prefix the sample uses, including none. The outer
        // parentheses make [1] mean the first match in the whole form; without them it would be
        // the first under each parent.
        const std::u16string block = PathOf(u"(//*[local-name()='block'][text()])[1]");
        const std::u16string field = PathOf(u"(//*[@formVrn])[1]");
        const std::u16string inline_ = PathOf(u"(//*[local-name()='inline'])[1]");
        const std::u16string masterName =
            Wide(Attr(u"//*[local-name()='simple-page-master']", u"master-name"));
        AddMaster(doc_.get(), masterName.c_str(), 1440, 0);
        ASSERT_FALSE(block.empty());
        auto at = [&](int count) { PutCaret(block, count); };

        OneStep("insert text", "InsertTextUs", [&] {
            at(2);
            // InsertText runs in a group opened by the caller, as DeleteNode does below, while the
            // other commands are called without one. The scope ends with the lambda, so the group
            // is closed before OneStep looks at the result.
            UndoGroupScope scope(doc_.get(), "InsertTextUs", true);
            doc_->InsertText(u"abc");
        });
        OneStep("new element", "InsertElementundostring",
                [&] { at(3), doc_->InsertNewElement(u"new", u"fo:inline"); });
        OneStep("new text", "InsertElementundostring",
                [&] { at(3), doc_->InsertNewElement(u"text", nullptr); });
        // The first value holds an ampersand and quotes, the second a whole tag. The position is
        // an XPath that finds the template's own caret mark, not a place in the form.
        OneStep("snippet", "InsertElementundostring", [&] {
            at(1);
            doc_->InsertElement(
                doc_->FillElementTemplate(6, {u"http://x/?a=1&b='2'", u"A & <B>"}).c_str(),
                MakePosition(u"//*[@sel='caret']", 0, 1));
        });
        OneStep("link", "InsertLinkUs", [&] { at(1), doc_->InsertLink(u"#a<'b'>", true); });
        OneStep("picture", "InsertPictureundostring",
                [&] { at(1), doc_->InsertPicture(u"a.png"); });
        OneStep("document", "InsertDocumentUS", [&] {
            // The part after # is an XPath that picks the nodes to take from the file, here the
            // blocks with an inline child.
            const std::u16string source =
                Wide(std::string(SAMPLE_FORMS_DIR) + "/address-notice.fo#//fo:block[fo:inline]");
            doc_->InsertDocument(_variant_t(source.c_str()), MakePosition(block.c_str(), 0, 0));
        });
        OneStep("picture file", "InsertElementundostring", [&] {
            at(0);
            EXPECT_EQ(doc_->InsertFromFile(Wide(picture.string()).c_str()), 0u);
        });
        OneStep("split", "SplitElementundostring", [&] { at(3), doc_->SplitElement(); });
        OneStep("frame", "InsertBCundostring", [&] {
            at(0), doc_->InsertFrame(RECT{1440, 2880, 4320, 5760});
        });
        OneStep("table", "InsertTasbleUs", [&] { at(0), doc_->InsertTable(3, 2); });
        OneStep("delete range", "DeleteUs", [&] {
            Select(block, 2, 5);
            doc_->DeleteSelection();
        });
        OneStep("delete node", "DeleteUs", [&] {
            UndoGroupScope scope(doc_.get(), "DeleteUs", true);
            doc_->DeleteNode(Node(block.c_str()));
        });
        OneStep("rename", "RenameElementUs", [&] {
            EXPECT_FALSE(
                STRHANDLE(doc_->RenameElement(Node(block.c_str()), STRHANDLE(u"fo:inline")))
                    .IsEmpty());
        });
        OneStep("replace content", "ReplaceElementContentUs", [&] {
            doc_->ReplaceElementContent(Node(block.c_str()), u"<w>one <b>two</b></w>");
        });
        OneStep("replace text", "ReplaceElementTextUs",
                [&] { doc_->ReplaceElementText(Node(block.c_str()), u"New"); });
        if (!inline_.empty())
            OneStep("remove tags", "RemoveConatainerTagUs",
                    [&] { doc_->RemoveContainerTag(Node(inline_.c_str())); });
        OneStep("set attribute", "SetAttrUs", [&] {
            doc_->SetAttribute(IXMLDOMElementPtr(Node(block.c_str())), u"color",
                               _variant_t(u"red"));
        });
        OneStep("clean element", "CleanElementundostring",
                [&] { doc_->CleanElement(Node(block.c_str())); });
        OneStep("clean attributes", "CleanAttributesundostring",
                [&] { doc_->CleanAttributes(Node(block.c_str())); });
        OneStep("clean at caret", "CleanElementundostring",
                [&] { at(2), doc_->CleanElementAtCaret(); });
        if (!field.empty()) {
            doc_->SetAttribute(IXMLDOMElementPtr(Node(field.c_str())), u"formVrndefault",
                               _variant_t(u"Default"));
            OneStep("clear field", "CleanElementsUs",
                    [&] { doc_->ClearFormFields(Node(field.c_str())); });
        }
        OneStep("margins", "SetMarginUs", [&] {
            DOC::MarginsRequest request;
            // The request carries the old margins beside the new: 1440 is what AddMaster gave the
            // master, and 1800 adds 360 on each side, which is 18 points.
            request.oldLeft = request.oldTop = request.oldRight = request.oldBottom = 1440;
            request.newLeft = request.newTop = request.newRight = request.newBottom = 1800;
            doc_->SetMargins(request);
        });
        // Width and height are given twice, the second time swapped: 595.3 by 841.9 points
        // upright, and the same sheet turned.
        OneStep("page size", "SetPageSizeUs",
                [&] { doc_->SetPageSize(nullptr, 11906, 16838, 16838, 11906, 1, 2); });

        NoStep("margins unchanged", [&] {
            // In a fresh request the new margins equal the old, so there is nothing to change and
            // no step may appear in the undo list.
            DOC::MarginsRequest same;
            doc_->SetMargins(same);
        });
        NoStep("empty range", [&] {
            Select(block, 3, 3);
            doc_->DeleteSelection();
        });
        NoStep("attribute to its value", [&] {
            // An absent attribute reads as empty text, so writing empty text to it changes nothing
            // and must not be recorded.
            doc_->SetAttribute(IXMLDOMElementPtr(Node(block.c_str())), u"nothing", _variant_t(u""));
        });
    }
    PlatformSetMessageBoxHook(previous);
}

// ----- templates and queries

TEST_F(EditTest, TemplatesFollowTheVocabularyAndValuesAreEscapedForTheirPlace) {
    EXPECT_EQ(doc_->ElementTemplate(24), u"");
    EXPECT_EQ(doc_->ElementTemplate(-1), u"");
    EXPECT_EQ(doc_->ElementTemplate(12), u"id");
    EXPECT_EQ(doc_->ElementTemplate(5), u"");
    for (int n = 0; n < 24; ++n) {
        const std::u16string text = doc_->FillElementTemplate(n, {u"v1", u"v2"});
        // Some entries are not markup, such as 12, which is the bare name id, or are empty, such
        // as 5; text that does not begin with a tag cannot be parsed below.
        if (text.empty() || text[0] != u'<') continue;
        SCOPED_TRACE(n);
        IXMLDOMDocument2Ptr parsed = NewSeparateDom();
        EXPECT_TRUE(LoadSeparateDom(parsed, text.c_str()));
        EXPECT_TRUE(SelectSingle(parsed, u"//*[@sel='caret']"));
    }
    // Values holding markup characters stay values.
    const std::u16string link =
        doc_->FillElementTemplate(6, {u"http://a/?x=1&y='2'\"", u"<b>A & 'B'</b>"});
    IXMLDOMDocument2Ptr parsed = NewSeparateDom();
    ASSERT_TRUE(LoadSeparateDom(parsed, link.c_str()));
    IXMLDOMElementPtr root = DocumentElement(parsed);
    EXPECT_EQ(AttributeText(root, u"external-destination"), u"http://a/?x=1&y='2'\"");
    EXPECT_EQ(NodeText(root), u"<b>A & 'B'</b>");
    EXPECT_EQ(SelectAll(root, u"*").size(), 0u);

    Use(u"<article><para>x</para></article>");
    // The form has no fo elements, so the template uses the form's own element name; entry 13 has
    // no counterpart there and comes back empty.
    EXPECT_EQ(doc_->ElementTemplate(3), u"<para sel='caret'/>");
    EXPECT_EQ(doc_->ElementTemplate(13), u"");
    EXPECT_EQ(doc_->ContextQuery(5, nullptr), u"url");
    EXPECT_EQ(doc_->ContextQuery(8, u"x"), u"");
}

TEST_F(EditTest, QueriesQuoteEveryValueSafely) {
    // The four ids cover an apostrophe, double quotes, both together and neither. XPath 1.0 has no
    // escape inside a string literal, so a value with both kinds of quote has to be put together
    // from parts, for instance with concat.
    Use(FoForm("<fo:block id=\"it's\">1</fo:block><fo:block id='say \"hi\"'>2</fo:block>"
               "<fo:block id=\"both ' and &quot;\">3</fo:block><fo:block id='x'>4</fo:block>",
               "<fo:simple-page-master master-name=\"o'neil\"/>"));
    struct Case {
        const char16_t* value;
        const char* text;
    };
    // The last value closes the literal and adds a second path. Pasted in raw it would select the
    // block with id x and answer 4; quoted as a whole it matches no id, and the text is empty.
    for (const Case& c : {Case{u"it's", "1"}, Case{u"say \"hi\"", "2"}, Case{u"both ' and \"", "3"},
                          Case{u"x'] | //*[@id='x", ""}}) {
        const std::u16string query = doc_->ContextQuery(7, c.value);
        EXPECT_EQ(Narrow(NodeText(SelectSingle(doc_->dom, query.c_str()))), c.text)
            << Narrow(query);
    }
    EXPECT_TRUE(SelectSingle(doc_->dom, doc_->ContextQuery(8, u"o'neil").c_str()));
    // These queries take no value, so null is allowed. ancestor-or-self counts outward from the
    // node, so [1] is the nearest match, the node itself included.
    EXPECT_EQ(doc_->ContextQuery(1, nullptr), u"ancestor-or-self::fo:block[1]");
    EXPECT_EQ(doc_->ContextQuery(9, nullptr), u"ancestor-or-self::fo:table-row[1]");
    EXPECT_EQ(doc_->ContextQuery(10, nullptr), u"");
}

// ----- inserting

TEST_F(EditTest, ANewElementAroundARangeTakesItAndTheCaretGoesInside) {
    Use(FoForm("<fo:block>hello world</fo:block>"));
    const std::u16string block = PathOf(u"//fo:block");
    // The selection fragment as the selection gives it: the text 6..11.
    IXMLDOMDocumentFragmentPtr taken;
    doc_->dom->createDocumentFragment(&taken);
    AppendText(doc_.get(), taken, u"world");
    // The scripted services hand out this fragment as the selected content, so it must agree with
    // the range selected below: characters 6 up to 11 of the text are world.
    script_.selection = taken;
    OneStep("new element around a range", "InsertElementundostring", [&] {
        Select(block, 6, 11);
        EXPECT_TRUE(doc_->InsertNewElement(u"", u"fo:inline"));
        EXPECT_EQ(Text(u"//fo:block"), "hello world");
        EXPECT_EQ(Text(u"//fo:block/fo:inline"), "world");
        EXPECT_EQ(Narrow(doc_->ActivePos().record.xpath.Text()), Narrow(block) + "/fo:inline");
    });
    // A place that takes no text takes no element.
    PutCaret(PathOf(u"//fo:flow"), 0, 1);
    Use(FoForm("<fo:table><fo:table-body><fo:table-row><fo:table-cell/></fo:table-row></"
               "fo:table-body></fo:table>"));
    PutCaret(PathOf(u"//fo:table-row"), 0, 1);
    NoStep("no text here", [&] { EXPECT_FALSE(doc_->InsertNewElement(u"x", u"fo:inline")); });
}

TEST_F(EditTest, InsertingADocumentTakesTheNodesOfItsXPathOrNothingWhenItDoesNotLoad) {
    ShownBoxes().clear();
    PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(RecordBox);
    Use(FoForm("<fo:block>a</fo:block>"));
    const std::u16string place = PathOf(u"//fo:block");
    const std::u16string source =
        Wide(std::string(SAMPLE_FORMS_DIR) + "/address-notice.fo#//fo:block");
    EXPECT_TRUE(
        doc_->InsertDocument(_variant_t(source.c_str()), MakePosition(place.c_str(), 0, 0)));
    // Five blocks come in from the sample, and each carries the mark 101 in its sel attribute,
    // which tells them from the block that was there before.
    EXPECT_EQ(SelectAll(doc_->dom, u"//fo:block[@sel='101']").size(), 5u);

    // The unclosed element makes the file malformed, while the missing file further down fails
    // before there is anything to parse. Both must leave the form untouched.
    const fs::path broken =
        WriteTempFile("broken.fo", "<fo:root xmlns:fo='x'><unclosed></fo:root>");
    NoStep("malformed", [&] {
        EXPECT_FALSE(doc_->InsertDocument(_variant_t(Wide(broken.string()).c_str()),
                                          MakePosition(place.c_str(), 0, 0)));
    });
    EXPECT_EQ(ShownBoxes().size(), 1u) << "the load error is reported";
    NoStep("missing", [&] {
        EXPECT_FALSE(doc_->InsertDocument(_variant_t(u"/no/such/file.fo"),
                                          MakePosition(place.c_str(), 0, 0)));
    });
    PlatformSetMessageBoxHook(previous);
}

TEST_F(EditTest, APictureFileIsKeptWithItsExactBytes) {
    Use(FoForm("<fo:block>a</fo:block>"));
    PutCaret(PathOf(u"//fo:block"), 1);
    // The last content starts with zero bytes, so its length is given; a plain literal would end
    // at the first zero. Contents of three bytes would show a buffer that is rounded up to four.
    for (const std::string& bytes :
         {std::string("\x01\x02\x03\x04", 4), std::string("abc"), std::string("\0\0x", 3)}) {
        const fs::path file = WriteTempFile("p.bin", bytes);
        EXPECT_EQ(doc_->InsertFromFile(Wide(file.string()).c_str()), 0u);
        EXPECT_EQ(script_.pictureBytes, bytes) << "no padding";
    }
    EXPECT_EQ(SelectAll(doc_->dom, u"//fm:internal-graphic[@imghsh='KEY']").size(), 3u);
}

TEST_F(EditTest, APictureFileGoesIntoTheImageCacheUnderItsDigest) {
    Use(FoForm("<fo:block>a</fo:block>"));
    PutCaret(PathOf(u"//fo:block"), 1);
    // Swaps the scripted services for default ones, so the picture goes to the real cache.
    // SetEditServices returns the services it replaces, and they are put back before the key is
    // checked.
    EDITSERVICES plain;
    const EDITSERVICES scripted = SetEditServices(plain);
    const std::string bytes("\x89PNG\r\n", 6);
    EXPECT_EQ(doc_->InsertFromFile(Wide(WriteTempFile("real.png", bytes).string()).c_str()), 0u);
    SetEditServices(scripted);
    // The key is the SHA-1 of the raw file bytes in Base64, so it depends on the content and not
    // on the file name.
    const std::string key =
        Sha1Base64OfBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(Attr(u"//fm:internal-graphic", u"imghsh"), key);
}

TEST_F(EditTest, InsertFromFileAnswersTheSystemsErrorAndInsertsNothing) {
    Use(FoForm("<fo:block>a</fo:block>"));
    PutCaret(PathOf(u"//fo:block"), 1);
    const fs::path empty = WriteTempFile("empty.png", "");
    const fs::path folder = fs::temp_directory_path() / "folder.png";
    fs::create_directory(folder);
    const fs::path locked = WriteTempFile("locked.png", "abc");
    chmod(locked.c_str(), 0);
    NoStep("errors", [&] {
        EXPECT_EQ(
            doc_->InsertFromFile(Wide((fs::temp_directory_path() / "none.png").string()).c_str()),
            DWORD(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(doc_->InsertFromFile(u"/no/such/folder/picture.png"),
                  DWORD(ERROR_PATH_NOT_FOUND));
        // An empty file gives 30 although it exists and can be opened, the same answer as the
        // failed download in the next test.
        EXPECT_EQ(doc_->InsertFromFile(Wide(empty.string()).c_str()), 30u);
        EXPECT_NE(doc_->InsertFromFile(Wide(folder.string()).c_str()), 0u);
        // Root reads files whatever their permission bits say, so this check would fail when the
        // tests run as root.
        if (geteuid() != 0) {
            EXPECT_EQ(doc_->InsertFromFile(Wide(locked.string()).c_str()),
                      DWORD(ERROR_ACCESS_DENIED));
        }
    });
    // Gives the owner access again, since WriteTempFile in a later run could not open the file for
    // writing.
    chmod(locked.c_str(), 0600);
}

TEST_F(EditTest, InsertFromFileFetchesAUrl) {
    Use(FoForm("<fo:block>a</fo:block>"));
    PutCaret(PathOf(u"//fo:block"), 1);
    loopback::HttpServer server([](const loopback::HttpRequest& request) {
        return request.target == "/p.png" ? loopback::Respond(200, "OK", std::string("GIF89a", 6))
                                          : loopback::Respond(404, "Not Found", "");
    });
    EXPECT_EQ(doc_->InsertFromFile(Wide(server.Url("/p.png")).c_str()), 0u);
    EXPECT_EQ(script_.pictureBytes, "GIF89a");
    NoStep("not found",
           [&] { EXPECT_EQ(doc_->InsertFromFile(Wide(server.Url("/none.png")).c_str()), 30u); });
}

TEST_F(EditTest, TablesOfOneToTheMaximumOfColumnsAndRows) {
    Use(FoForm("<fo:block>a</fo:block>"));
    PutCaret(PathOf(u"//fo:block"), 1);
    OneStep("3 x 2", "InsertTasbleUs", [&] {
        EXPECT_TRUE(doc_->InsertTable(3, 2));
        EXPECT_EQ(Attr(u"//fo:table", u"table-layout"), "fixed");
        // The columns are one element with a repeat count and not three elements. The first
        // argument is the number of columns, the second the number of rows.
        EXPECT_EQ(Attr(u"//fo:table/fo:table-column", u"number-columns-repeated"), "3");
        EXPECT_EQ(SelectAll(doc_->dom, u"//fo:table/fo:table-body/fo:table-row").size(), 2u);
        EXPECT_EQ(SelectAll(doc_->dom, u"//fo:table-row[2]/fo:table-cell").size(), 3u);
        IXMLDOMNodePtr caret = SelectSingle(doc_->dom, doc_->ActivePos().record.xpath.Text());
        // Compares the nodes and not the paths, as one node can be written as different XPaths.
        // The caret belongs in the first cell.
        EXPECT_TRUE(SameNode(caret, Node(u"//fo:table-row[1]/fo:table-cell[1]")));
        EXPECT_EQ(doc_->ActivePos().record.kind, 1);
    });
    // A table needs at least one column and one row, and 1001 columns is over the limit. The
    // refusal must come without a step, so no half-built table is left.
    for (const auto& size :
         {std::pair{0, 3}, std::pair{3, 0}, std::pair{-1, 2}, std::pair{1001, 1}})
        NoStep("refused", [&] { EXPECT_FALSE(doc_->InsertTable(size.first, size.second)); });
}

TEST_F(EditTest, AFrameIsPlacedRelativeToTheFrameUnderItAndTakesTheSelection) {
    Use(FoForm("<fo:block-container><fo:block>in "
               "frame</fo:block></fo:block-container><fo:block>hello</fo:block>"));
    owner_.document.Put(15, 3); // points
    script_.frameXPath = PathOf(u"//fo:block-container");
    // The scripted services report the container as the frame under the new one, with its corner
    // at 1000, 2000.
    script_.frameOrigin = POINT{1000, 2000};
    IXMLDOMDocumentFragmentPtr taken;
    doc_->dom->createDocumentFragment(&taken);
    AppendText(doc_.get(), taken, u"ell");
    script_.selection = taken;
    OneStep("frame", "InsertBCundostring", [&] {
        Select(PathOf(u"//fo:block[.='hello']"), 1, 4);
        // Offsets are taken from that corner at 20 units a point: left 1200 - 1000 = 200 gives
        // 10.00pt, top 2400 - 2000 = 400 gives 20.00pt. Width 2000 gives 100.00pt and height 1000
        // gives 50.00pt, whatever the corner.
        EXPECT_TRUE(doc_->InsertFrame(RECT{1200, 2400, 3200, 3400}));
        IXMLDOMNodePtr frame = Node(u"//fo:block-container/fo:block-container");
        ASSERT_TRUE(frame);
        EXPECT_EQ(Narrow(AttributeText(frame, u"left")), "10.00pt");
        EXPECT_EQ(Narrow(AttributeText(frame, u"top")), "20.00pt");
        EXPECT_EQ(Narrow(AttributeText(frame, u"width")), "100.00pt");
        EXPECT_EQ(Narrow(AttributeText(frame, u"height")), "50.00pt");
        EXPECT_EQ(Narrow(AttributeText(frame, u"position")), "absolute");
        EXPECT_EQ(Narrow(NodeText(frame)), "ell");
        EXPECT_EQ(Text(u"//fo:flow/fo:block"), "ho");
    });
}

// ----- deleting and restructuring

TEST_F(EditTest, ContainerTagsGoExceptTheListTableAndPageStructure) {
    Use(FoForm("<fo:block>a <fo:inline font-weight='bold'>b <fo:inline>c</fo:inline></fo:inline> "
               "d</fo:block>"
               "<fo:table><fo:table-body><fo:table-row><fo:table-cell><fo:block>x</fo:block></"
               "fo:table-cell>"
               "</fo:table-row></fo:table-body></fo:table>"));
    OneStep("inline", "RemoveConatainerTagUs", [&] {
        EXPECT_TRUE(doc_->RemoveContainerTag(Node(u"//fo:block/fo:inline")));
        EXPECT_EQ(Text(u"//fo:block"), "a b c d");
        // Just the outer tag goes: the inner inline moves up to the block, which is why one inline
        // is still found directly under it.
        EXPECT_EQ(SelectAll(doc_->dom, u"//fo:block/fo:inline").size(), 1u);
    });
    // The page structure too: without the flow's tags its content stands in the page
    // sequence, where nothing lays it out.
    for (const WCHAR* kept :
         {u"//fo:table-cell", u"//fo:table-row", u"//fo:table-body", u"//fo:table", u"//fo:flow",
          u"//fo:page-sequence", u"//fo:layout-master-set", u"//fo:simple-page-master",
          u"//fo:region-body"})
        NoStep("refused", [&] { EXPECT_FALSE(doc_->RemoveContainerTag(Node(kept))); });
    NoStep("null", [&] { EXPECT_FALSE(doc_->RemoveContainerTag(nullptr)); });
}

TEST_F(EditTest, DuringADataUpdateAttributesAndTextsChangeWithoutAStep) {
    Use(FoForm("<fo:block>a</fo:block>"));
    // While a data update is open the changes go into the form at once but are not recorded, so
    // the calls succeed and CanUndo stays false.
    doc_->BeginDataUpdate();
    EXPECT_TRUE(
        doc_->SetAttribute(IXMLDOMElementPtr(Node(u"//fo:block")), u"color", _variant_t(u"red")));
    EXPECT_TRUE(doc_->ReplaceElementText(Node(u"//fo:block"), u"b"));
    doc_->EndDataUpdate();
    EXPECT_EQ(Attr(u"//fo:block", u"color"), "red");
    EXPECT_EQ(Text(u"//fo:block"), "b");
    EXPECT_FALSE(doc_->CanUndo());
    EXPECT_TRUE(STRHANDLE(doc_->RenameElement(nullptr, STRHANDLE(u"x"))).IsEmpty());
    EXPECT_FALSE(doc_->ReplaceElementContent(nullptr, u"x"));
    EXPECT_FALSE(doc_->CanUndo());
}

TEST_F(EditTest, CleaningAnElementSelectionIsOneStepWithProgress) {
    Use(FoForm("<fo:block color='red'>a</fo:block><fo:block color='red'>b</fo:block>"));
    IXMLDOMNodeListPtr nodes;
    doc_->dom->selectNodes(_bstr_t(u"//fo:block"), &nodes);
    SELELEMENTS selection(doc_.get(), nullptr, nodes);
    OneStep("clean elements", "CleanElementsUs", [&] {
        EXPECT_TRUE(selection.CleanElements());
        EXPECT_EQ(Text(u"//fo:flow"), "");
    });
    OneStep("clean attributes", "CleanElementsUs", [&] {
        EXPECT_TRUE(selection.CleanAttributes());
        EXPECT_EQ(SelectAll(doc_->dom, u"//fo:block[@color]").size(), 0u);
    });
}

TEST_F(EditTest, ExemptingTheSelectionPutsItBetweenTheHalvesOfItsElement) {
    Use(FoForm("<fo:block>hello world</fo:block>"));
    IXMLDOMDocumentFragmentPtr taken;
    doc_->dom->createDocumentFragment(&taken);
    AppendText(doc_.get(), taken, u"world");
    script_.selection = taken;
    OneStep("exempt", "exemptfromelementundostring", [&] {
        Select(PathOf(u"//fo:block"), 6, 11);
        EXPECT_TRUE(doc_->ExemptFromElement());
        std::vector<std::string> children;
        // node() also lists text nodes, where * would skip them, so the text now standing directly
        // in the flow shows up as #text.
        for (const IXMLDOMNodePtr& node : SelectAll(Node(u"//fo:flow"), u"node()"))
            children.push_back(Narrow(NodeName(node)) + ":" + Narrow(NodeText(node)));
        // The text is cut at 6 and 11. The second half has no text left because the selection
        // reached the end, yet its empty block remains.
        EXPECT_EQ(children,
                  (std::vector<std::string>{"fo:block:hello ", "#text:world", "fo:block:"}));
    });
}

TEST_F(EditTest, TheCaretsElementAcceptsTextByItsKind) {
    Use(FoForm(
        "<fo:block>a<fo:inline>b</fo:inline></fo:block><fo:table><fo:table-body><fo:table-row>"
        "<fo:table-cell><fo:block>c</fo:block></fo:table-cell></fo:table-row></fo:table-body></"
        "fo:table>"));
    struct Case {
        const WCHAR* xpath;
        int kind;
        bool accepts;
    };
    // The element alone does not decide: the table cell takes text at position kind 1 and not at
    // kind 2. The row and the table refuse it at kind 1.
    for (const Case& c : {Case{u"//fo:block", 1, true}, Case{u"//fo:inline", 1, true},
                          Case{u"//fo:inline", 0, true}, Case{u"//fo:table-row", 1, false},
                          Case{u"//fo:table-cell", 2, false}, Case{u"//fo:table-cell", 1, true},
                          Case{u"//fo:table", 1, false}}) {
        PutCaret(PathOf(c.xpath), 0, c.kind);
        EXPECT_EQ(doc_->CaretElementAcceptsText(), c.accepts) << Narrow(c.xpath) << " " << c.kind;
    }
    // The same block at the same place accepted text in the first case, so the read-only status
    // alone makes the difference.
    doc_->SetStatusBits(kStatusReadOnly, true);
    PutCaret(PathOf(u"//fo:block"), 0, 1);
    EXPECT_FALSE(doc_->CaretElementAcceptsText());
}

// Found by the editing fuzz target: the flow deleted, or split in two, left content that
// nothing lays out and undo that no longer restored the form. The page structure is not
// deleted nor its content replaced by text, and but for a page sequence (a form may have
// several) not split either.
TEST_F(EditTest, ThePageStructureIsNeitherDeletedNorSplit) {
    Use(FoForm("<fo:block>ab</fo:block>"));
    for (const WCHAR* kept : {u"//fo:flow", u"//fo:page-sequence", u"//fo:layout-master-set",
                              u"//fo:simple-page-master", u"//fo:region-body"}) {
        NoStep("delete", [&] {
            // The group is opened before the refusal, so this also checks that a group in which
            // nothing happened adds no undo step.
            UndoGroupScope scope(doc_.get(), "DeleteUs", true);
            EXPECT_FALSE(doc_->DeleteNode(Node(kept)));
        });
        // Its content replaced by text would leave text no page shows, and typing at the
        // flow's start afterwards could not be recorded.
        NoStep("replace text", [&] { EXPECT_FALSE(doc_->ReplaceElementText(Node(kept), u"x")); });
        // Turns kept into a string because comparing the pointers would compare addresses and not
        // the text.
        if (std::u16string(kept) == u"//fo:page-sequence") continue;
        PutCaret(kept, 0);
        NoStep("split", [&] { EXPECT_FALSE(doc_->SplitElement()); });
    }
    // The paragraph itself still splits.
    PutCaret(u"//fo:block", 1);
    OneStep("split", "SplitElementundostring", [&] { EXPECT_TRUE(doc_->SplitElement()); });

    // Found by the editing fuzz target: a form that writes the page structure in a default
    // namespace, without prefix, had its whole content replaced by text.
    UseSample("default-namespace.fo");
    // An XPath name without prefix never matches a default namespace, so the query uses fo: though
    // the form writes none. The root element is tried as well.
    for (const WCHAR* kept : {u"/*", u"//fo:flow"})
        NoStep("replace text", [&] { EXPECT_FALSE(doc_->ReplaceElementText(Node(kept), u"x")); });
}
