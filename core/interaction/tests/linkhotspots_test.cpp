// Links on a real view, clicked as a person clicks them: internal links moving the caret,
// other links handed to the document's window as an owned record with the resolved target,
// links of a document a navigation history shows going through the history, the tool-tips
// (the host asked first), include links inserting their document (and refusing hostile
// ones), and targets that are odd: apostrophes, 10 KB, unknown schemes, missing files.
#include "core/automation/history.h"
#include "core/document/undolayout.h"
#include "core/foundation/urlpaths.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/linkhotspots.h"
#include "core/interaction/tests/formfixture.h"
#include "core/view/commands.h"
#include "core/view/inputservices.h"
#include "core/view/openlink.h"
#include "core/view/windowclasses.h"

#include <filesystem>
#include <fstream>

using namespace formtest;

namespace {

namespace fs = std::filesystem;

// Wraps a flow in a one-master form with a 210 by 297 mm page. The flow goes in as it is, so
// callers must pass well-formed markup with the fo prefix and escape their own values.
std::string FoForm(const std::string& flow) {
    return "<?xml version=\"1.0\"?><fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\">"
           "<fo:layout-master-set><fo:simple-page-master master-name=\"p\" page-width=\"210mm\" "
           "page-height=\"297mm\" margin=\"20mm\"><fo:region-body/></fo:simple-page-master>"
           "</fo:layout-master-set><fo:page-sequence master-reference=\"p\"><fo:flow "
           "flow-name=\"xsl-region-body\">" +
           flow + "</fo:flow></fo:page-sequence></fo:root>";
}

// Puts the link in a block of its own. Empty attributes give a link without a target.
std::string Link(const std::string& attributes, const std::string& text) {
    return "<fo:block><fo:basic-link " + attributes + ">" + text + "</fo:basic-link></fo:block>";
}

// The message box hook is a plain function without a context argument, so its texts go into this
// shared list. It outlives a single test, which is why SetUp clears it.
std::vector<std::u16string>& Boxes() {
    static std::vector<std::u16string> texts;
    return texts;
}
// Stands in for the message box and answers IDOK at once, so a load that reports an error does not
// stop the test waiting for a person.
int RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    Boxes().push_back(text != nullptr ? text : u"");
    return IDOK;
}

// Makes a text fit for an attribute in single quotes: it's becomes it&apos;s, while double quotes
// may stay. Other characters pass unchanged, so the text must hold no '<'.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '\''  ? std::string("&apos;")
               : c == '&' ? std::string("&amp;")
                          : std::string(1, c);
    return out;
}

} // namespace

// Each test writes its forms into a temporary folder, opens one on a painted view and clicks its
// links by sending mouse messages. The hot spots come from painting, so a test must repaint after
// a change before it looks for a link again.
class LinkHotSpotTest : public FormFillingTest {
protected:
    void SetUp() override {
        FormFillingTest::SetUp();
        Boxes().clear();
        previousBox_ = PlatformSetMessageBoxHook(RecordBox);
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer; the
        // folder is taken from that buffer afterwards.
        std::string pattern = (fs::temp_directory_path() / "links-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        PlatformSetMessageBoxHook(previousBox_);
        // The base class is torn down before the folder is removed, so the files are there as long
        // as the fixture's document is. The error_code form of remove_all reports a failure
        // without throwing.
        FormFillingTest::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path file = folder / name;
        // The stream is a temporary and closes at the end of the statement, so the bytes are
        // written out before the path is handed back. An existing file of that name is replaced.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file.string();
    }
    // Opens the flow as a form file of the folder on a painted view in text mode.
    void OpenFlow(const std::string& flow) {
        // The form has the same file name each time, so a test that opens several flows replaces
        // the earlier one.
        path = Write("links.fo", FoForm(flow));
        ASSERT_TRUE(doc->LoadDocument(_variant_t(Wide(path).c_str())));
        FrameInWidget(900, 700);
        ASSERT_NE(View(), nullptr);
        SetFocus(ViewHwnd());
        doc->SetFocusState(true);
        doc->ResetModeStack();
        PumpWindows();
        // Painting registers the link hot spots that FindLink searches, so the repaint must come
        // last.
        Repaint();
    }
    // The live link hot spot whose link element holds the text.
    bool FindLink(const std::u16string& text, ACTIVERECT& out) {
        for (const ACTIVERECT& spot : View()->hotSpots.spots) {
            if (!HotSpot::IsA(spot, HotSpotKind::Link) || !spot.IsLive(doc)) continue;
            IXMLDOMNodePtr link = HotSpotElementNode(spot);
            if (link && NodeText(link) == text) {
                out = spot;
                return true;
            }
        }
        return false;
    }
    POINT CentreOf(const ACTIVERECT& spot) {
        return POINT{(spot.rect.left + spot.rect.right) / 2,
                     (spot.rect.top + spot.rect.bottom) / 2};
    }
    // Clicks the link and answers the target posted to the document's window, before the
    // window takes it (empty when nothing was posted).
    std::u16string ClickAndPeekPosted(const std::u16string& text) {
        ACTIVERECT spot;
        EXPECT_TRUE(FindLink(text, spot)) << Narrow(text);
        const POINT p = CentreOf(spot);
        // The key state is set beside the messages, so code that asks whether the button is down
        // sees the same as the message says. It is put back after the release.
        platform::user::SetKeyDown(VK_LBUTTON, true);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        Send(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        platform::user::SetKeyDown(VK_LBUTTON, false);
        MSG m{};
        std::u16string posted;
        // PM_NOREMOVE leaves the message in the queue, because the window that takes it also frees
        // the record. The target is copied into a string here, and callers pump messages
        // afterwards to let the window do its part.
        if (PeekMessageW(&m, doc->window, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) &&
            LOWORD(m.wParam) == IDC_OPEN_LINK)
            posted = reinterpret_cast<OpenLinkRecord*>(m.lParam)->target;
        return posted;
    }
    // Answers the path of the element the caret is in, in the form PathOfId gives, so that the two
    // can be compared as strings. Empty when the record has no path.
    std::u16string CaretElementPath() {
        const PositionRecord record = doc->ActivePos().ToRecord(PositionRecord::kInside);
        return record.xpath.Text() != nullptr ? record.xpath.Text() : u"";
    }
    // The id is put between single quotes as it is, so it must not hold an apostrophe. The test
    // with such an id takes the path from the node instead.
    std::u16string PathOfId(const WCHAR* id) {
        const std::u16string query = u"//*[@id = '" + std::u16string(id) + u"']";
        const STRHANDLE p = GetNodeXPath(SelectSingle(doc->dom, query.c_str()));
        return p.Text() != nullptr ? p.Text() : u"";
    }

    fs::path folder;
    // Full path of the form opened last; relative link targets are expected to resolve against it.
    std::string path;

private:
    PLATFORM_MESSAGEBOX_HOOK previousBox_ = nullptr;
};

TEST_F(LinkHotSpotTest, AnInternalLinkMovesTheCaretToItsTarget) {
    OpenFlow("<fo:block id='top'>Top words</fo:block>" +
             Link("internal-destination='far'", "Jump") +
             "<fo:block id='far'>Far words</fo:block>");
    ASSERT_TRUE(doc->IsTextMode());
    // Forgets the calls made while opening, so the first click heard below is the one on the link.
    owner.Sink().Clear();
    EXPECT_EQ(ClickAndPeekPosted(u"Jump"), u"") << "nothing goes to the window";
    EXPECT_EQ(CaretElementPath(), PathOfId(u"far"));
    // The host heard the click with the link's own target, not the absolute one.
    const std::vector<std::string> clicks = Heard(kHotSpotClick);
    ASSERT_FALSE(clicks.empty());
    EXPECT_NE(clicks[0].find("//*[@id = 'far']"), std::string::npos) << clicks[0];
    EXPECT_EQ(clicks[0].find(".fo#"), std::string::npos) << clicks[0];
    PumpWindows();
}

TEST_F(LinkHotSpotTest, OtherLinksPostTheirResolvedTargetInARecordTheWindowFrees) {
    OpenFlow(Link("external-destination='sub/other.fo'", "Relative") +
             Link("external-destination='weird:thing'", "Unknown") +
             Link("external-destination='missing-file.fo'", "Missing") + Link("", "Nowhere"));
    const std::string base = PathToUrl(path.c_str());
    // A relative target is resolved against the form's path whether or not the file is there, an
    // unknown scheme passes unchanged, and a link without a target posts nothing.
    const struct {
        const char16_t* text;
        std::u16string posted;
    } cases[] = {
        {u"Relative", Wide(ResolveUrl("sub/other.fo", path.c_str()))},
        {u"Unknown", u"weird:thing"},
        {u"Missing", Wide(ResolveUrl("missing-file.fo", path.c_str()))},
        {u"Nowhere", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        const std::u16string posted = ClickAndPeekPosted(c.text);
        EXPECT_EQ(posted, c.posted);
        ACTIVERECT spot;
        ASSERT_TRUE(FindLink(c.text, spot));
        // The tool-tip shows the same resolved form; a link without a target shows none.
        EXPECT_EQ(HotSpot::Text(spot, doc), c.posted);
        // The window takes the record and follows it (the collection opens what it names).
        PumpWindows();
        // Zero shows that the window has taken and freed the record; the peek before left it
        // waiting.
        EXPECT_EQ(PendingOpenLinks(), 0u);
        // The window has just followed a link, so the test makes sure its document still lives
        // before it paints it again for the next case.
        ASSERT_TRUE(DOC::IsAlive(doc));
        Repaint();
    }
    // The files that are not there were reported by the loads that looked for them.
    ASSERT_FALSE(Boxes().empty());
    // The missing file is the last target followed that names a file, so its report is the last
    // box recorded.
    EXPECT_NE(Narrow(Boxes().back()).find("missing-file.fo"), std::string::npos);
}

TEST_F(LinkHotSpotTest, TheHostsToolTipTextReplacesTheTarget) {
    OpenFlow(Link("internal-destination='far'", "Jump") + "<fo:block id='far'>Far</fo:block>");
    ACTIVERECT spot;
    ASSERT_TRUE(FindLink(u"Jump", spot));
    const std::u16string own = Wide(path) + u"#//*[@id = 'far']";
    EXPECT_EQ(HotSpot::Text(spot, doc), own);
    owner.Sink().Answer(kEventNeedToolTipText, _variant_t(u"Chapter two"));
    EXPECT_EQ(HotSpot::Text(spot, doc), u"Chapter two");
    const std::vector<std::string> asked = Heard(kEventNeedToolTipText);
    ASSERT_FALSE(asked.empty());
    // The host is asked with the own text in the call, so it can see what it replaces.
    EXPECT_NE(asked.back().find(Narrow(own)), std::string::npos) << asked.back();
}

TEST_F(LinkHotSpotTest, OddTargetsAreQuotedAndCarriedWhole) {
    // Holds both kinds of quotes. XPath 1.0 literals have no escapes, so neither kind of quoting
    // alone can carry this id.
    const std::string apostrophe = "it's \"here\"";
    const std::string big(10 * 1024, 'x');
    OpenFlow(Link("internal-destination='" + Escaped(apostrophe) + "'", "Quoted") +
             Link("external-destination='" + big + "'", "Big") + "<fo:block id='" +
             Escaped(apostrophe) + "'>Target</fo:block>");
    ACTIVERECT spot;
    ASSERT_TRUE(FindLink(u"Quoted", spot));
    IXMLDOMNodePtr link = HotSpotElementNode(spot);
    // Passing false gives the bare XPath without the path of the form, which can be run on the
    // document directly.
    const std::u16string xpath = LinkTarget(link, doc, false);
    // The quoted id selects exactly its element.
    IXMLDOMNodePtr target = SelectSingle(doc->dom, xpath.c_str());
    ASSERT_TRUE(target) << Narrow(xpath);
    EXPECT_EQ(NodeText(target), u"Target");
    EXPECT_EQ(ClickAndPeekPosted(u"Quoted"), u"");
    EXPECT_EQ(CaretElementPath(), GetNodeXPath(target).Text());
    // Lets the first click finish and registers the links again before the second one is searched
    // for.
    PumpWindows();
    Repaint();
    const std::u16string posted = ClickAndPeekPosted(u"Big");
    // The big target has 10,240 characters, and resolving puts the folder in front. Comparing the
    // length with the resolved form shows that nothing was cut off on the way through the record.
    EXPECT_EQ(posted.size(), Wide(ResolveUrl(big.c_str(), path.c_str())).size());
    EXPECT_GE(posted.size(), big.size());
    PumpWindows();
    EXPECT_EQ(PendingOpenLinks(), 0u);
}

TEST_F(LinkHotSpotTest, ALinkOfADocumentAHistoryShowsGoesThroughTheHistory) {
    const std::string other = Write("other.fo", FoForm("<fo:block id='o1'>Other words</fo:block>"));
    const std::string shown =
        Write("shown.fo", FoForm(Link("internal-destination='far'", "Jump") +
                                 Link("external-destination='other.fo'", "Away") +
                                 "<fo:block id='far'>Far words</fo:block>"));
    // The history is created on this widget, so it must be framed first.
    FrameInWidget(900, 700); // the widget the history shows its documents in
    _XMLVrnHistory* history = nullptr;
    ASSERT_EQ(owner.Application()->CreateHistory(host, &history), S_OK);
    _XMLVrnDocument* first = nullptr;
    // The document comes back with a reference that the test gives up at the end, after its last
    // use of the browsed document.
    ASSERT_EQ(history->Navigate(_variant_t(Wide(shown).c_str()), 0, &first), S_OK);
    DOC* browsed = static_cast<_DocumentI*>(first)->Doc();
    ASSERT_NE(browsed->viewWindow, nullptr);
    // The fixture's clicks go to the browsed document's view from here on.
    DOC* own = doc;
    doc = browsed;
    doc->ResetModeStack();
    Repaint();
    // Internal: the history shows the same document at the target.
    EXPECT_EQ(ClickAndPeekPosted(u"Jump"), Wide(shown) + u"#//*[@id = 'far']");
    PumpWindows();
    LONG count = 0;
    history->get_DocumentCount(&count);
    // The same document at another target counts as an entry of its own: the first navigation and
    // the jump make 2, and the other document makes 3 below.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(CaretElementPath(), PathOfId(u"far"));
    Repaint();
    // External: the history goes to the other document.
    ClickAndPeekPosted(u"Away");
    PumpWindows();
    history->get_DocumentCount(&count);
    EXPECT_EQ(count, 3);
    _XMLVrnDocument* active = nullptr;
    ASSERT_EQ(history->get_ActiveDocument(&active), S_OK);
    ASSERT_NE(active, nullptr);
    _variant_t name;
    active->get_FullName(&name);
    EXPECT_NE(Narrow(BstrText(name.bstrVal)).find("other.fo"), std::string::npos);
    active->Release();
    // The fixture's own document is put back before the references are released, so that TearDown
    // works on it and not on the browsed one.
    doc = own;
    first->Release();
    history->Release();
    PumpWindows();
}

TEST_F(LinkHotSpotTest, AnIncludeLinkInsertsItsDocumentOrTakesItsPlace) {
    Write("part.fo", "<fo:block xmlns:fo='http://www.w3.org/1999/XSL/Format' id='part'>Part "
                     "words</fo:block>");
    // With "replacelink" the inserted document takes the link's place; with "insert" the link
    // stays beside it.
    const struct {
        const char* name;
        const char* include;
        bool linkStays;
    } cases[] = {{"replaced", "replacelink", false}, {"kept", "insert", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFlow(
            Link(std::string("external-destination='part.fo' formVrninclude='") + c.include + "'",
                 "Include") +
            "<fo:block id='after'>After</fo:block>");
        // The caret stands in the block after the link.
        const PositionRecord caret =
            MakePosition(PathOfId(u"after").c_str(), 0, PositionRecord::kInside);
        ASSERT_TRUE(MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&caret), 0, false));
        ACTIVERECT spot;
        ASSERT_TRUE(FindLink(u"Include", spot));
        EXPECT_EQ(spot.kind, HotSpotKind::IncludeLink);
        ClickAt(CentreOf(spot));
        EXPECT_TRUE(SelectSingle(doc->dom, u"//*[@id='part']")) << "the document went in";
        EXPECT_EQ(bool(SelectSingle(doc->dom, u"//fo:basic-link")), c.linkStays);
        // One undo step takes it all back.
        ASSERT_TRUE(doc->Undo());
        EXPECT_FALSE(SelectSingle(doc->dom, u"//*[@id='part']"));
        EXPECT_TRUE(SelectSingle(doc->dom, u"//fo:basic-link"));
        // The view goes before the widget that holds it, and the pump clears what is left in the
        // queue, so that OpenFlow can frame the next case afresh.
        doc->DestroyView();
        hostWidget.reset();
        PumpWindows();
    }
}

TEST_F(LinkHotSpotTest, IncludeLinksToHostileDocumentsInsertNothing) {
    const std::string secret = Write("secret.txt", "top secret words");
    // Ten levels of ten references each: 10^10 characters once expanded.
    std::string entities = "<!ENTITY e0 'aaaaaaaaaa'>";
    for (int level = 1; level <= 9; ++level) {
        std::string refs;
        for (int i = 0; i < 10; ++i)
            refs += "&e" + std::to_string(level - 1) + ";";
        entities += "<!ENTITY e" + std::to_string(level) + " '" + refs + "'>";
    }
    Write("bomb.xml",
          "<?xml version='1.0'?><!DOCTYPE b [" + entities +
              "]><fo:block xmlns:fo='http://www.w3.org/1999/XSL/Format'>&e9;</fo:block>");
    // The entity names the text file by its absolute path, so its words would appear in the form
    // if the parser fetched external entities.
    Write("leak.xml",
          "<?xml version='1.0'?><!DOCTYPE b [<!ENTITY s SYSTEM 'file://" + secret +
              "'>]><fo:block xmlns:fo='http://www.w3.org/1999/XSL/Format'>&s;</fo:block>");
    for (const char* target : {"bomb.xml", "leak.xml"}) {
        SCOPED_TRACE(target);
        OpenFlow(Link(std::string("external-destination='") + target + "' formVrninclude='insert'",
                      "Include") +
                 "<fo:block>After</fo:block>");
        const std::u16string before = NodeXml(DocumentElement(doc->dom));
        ACTIVERECT spot;
        ASSERT_TRUE(FindLink(u"Include", spot));
        ClickAt(CentreOf(spot));
        const std::u16string after = NodeXml(DocumentElement(doc->dom));
        EXPECT_EQ(Narrow(after).find("top secret"), std::string::npos);
        // A single e0 gives ten letters, so a run of twenty could come only from entities expanded
        // at a higher level.
        EXPECT_EQ(Narrow(after).find("aaaaaaaaaaaaaaaaaaaa"), std::string::npos);
        // The two blocks are the one around the link and the one after it; a third would be the
        // inserted document.
        EXPECT_EQ(SelectAll(doc->dom, u"//fo:block").size(), 2u) << "nothing went in";
        doc->DestroyView();
        hostWidget.reset();
        PumpWindows();
    }
}

TEST_F(LinkHotSpotTest, ThePointerOnALinkIsToldToTheHostAndAStaleLinkVetoes) {
    OpenFlow(Link("internal-destination='far'", "Jump") +
             "<fo:block id='far'>Far words</fo:block>");
    ACTIVERECT spot;
    ASSERT_TRUE(FindLink(u"Jump", spot));
    owner.Sink().Clear();
    const POINT on = CentreOf(spot);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(on.x, on.y));
    // 400 pixels further down the pointer is off the link, so the two moves must give exactly one
    // arrival and one leave.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(on.x, on.y + 400));
    const std::vector<std::string> arrived = Heard(kEventMouseArrived);
    const std::vector<std::string> left = Heard(kEventMouseLeave);
    ASSERT_EQ(arrived.size(), 1u);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(arrived[0].find("//*[@id = 'far']"), std::string::npos) << arrived[0];
    // Once its run is gone the link tells nothing and vetoes.
    doc->DiscardBoxes();
    EXPECT_FALSE(HotSpot::Event(spot, doc, kHotSpotClick));
    EXPECT_EQ(HotSpot::Text(spot, doc), u"");
}
