// Copy, cut and paste through the offscreen Qt clipboard, payloads that other programs
// (or attackers) put there, and the plain text of a range of the character stream.
#include "core/document/charstream.h"
#include "core/document/clipboard.h"
#include "core/document/selections.h"
#include "core/document/tests/editfixture.h"
#include "core/foundation/vmarray.h"
#include "core/interaction/datasource.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <filesystem>
#include <fstream>

namespace {

// Tests use this name to read what a copy wrote and to place payloads that reach the paste code
// without passing through plain text.
const QString kPrivateMime = QStringLiteral("application/x-pennet-format-vrnxml");

// The result is already expanded, ready for Use.
std::u16string Form(const std::string& flow) {
    return Expand("<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set/><fo:page-sequence "
                  "master-reference='p'><fo:flow flow-name='xsl-region-body'>" +
                  flow + "</fo:flow></fo:page-sequence></fo:root>");
}

void PutText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

void PutBytes(const QString& type, const QByteArray& bytes) {
    // The clipboard takes ownership of this object, so it must not be deleted here.
    auto* mime = new QMimeData;
    // The payload stands under one type alone, so a paste has no second format to fall back on.
    mime->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
}

QByteArray Utf16Bytes(const std::u16string& text, bool terminated = true) {
    // Copies the code units as they lie in memory, two bytes each, hence the doubled size.
    QByteArray bytes(reinterpret_cast<const char*>(text.data()), int(text.size() * 2));
    // The private format ends in a two-byte zero; passing false makes a payload without it.
    if (terminated) bytes.append(2, '\0');
    return bytes;
}

// A text mode that records what it was asked.
class TextMode : public SELCOMMONTEXT {
public:
    using SELCOMMONTEXT::SELCOMMONTEXT;
};

// The element selection a caret-only copy makes: it copies its element.
class ElementMode : public SELOBJ {
public:
    ElementMode(DOC* doc, SELOBJ* previous, IXMLDOMNode* element) : SELOBJ(doc, previous), element_(element) {}
    bool Copy() override {
        IXMLDOMDocumentFragmentPtr fragment;
        Document()->dom->createDocumentFragment(&fragment);
        IXMLDOMNodePtr copy, added;
        // A deep copy goes into the fragment, because appending the element itself would take it
        // out of the document.
        element_->cloneNode(VARIANT_TRUE, &copy);
        fragment->appendChild(copy, &added);
        Document()->CopyToClipboard(fragment);
        return true;
    }

private:
    // Holds a reference, so the node stays valid as long as the mode does.
    IXMLDOMNodePtr element_;
};

// The clipboard is shared by the whole application, so it is emptied before and after each test to
// keep one test's payload from reaching the next.
class ClipboardTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        QGuiApplication::clipboard()->clear();
        Use(Form("<fo:block>hello world</fo:block><fo:block>second</fo:block>"));
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
    // The selection fragment the selection gives: a text, or a copy of a node.
    void SelectionGives(const std::u16string& text) {
        IXMLDOMDocumentFragmentPtr fragment;
        doc_->dom->createDocumentFragment(&fragment);
        AppendText(doc_.get(), fragment, text.c_str());
        // Copying takes its content from this scripted fragment, so a test must keep it in step
        // with the range it selects.
        script_.selection = fragment;
    }
    std::u16string Clipboard() { return QGuiApplication::clipboard()->text().toStdU16String(); }
    std::u16string Block(int n) {
        // Builds the position from a single character, so n must lie between 1 and 9.
        return PathOf((u"//fo:flow/fo:block[" + std::u16string(1, char16_t(u'0' + n)) + u"]").c_str());
    }
    bool Paste() {
        // The caret stands after "hello" in the first block, so what is pasted into "hello world"
        // lands before the space.
        PutCaret(Block(1), 5);
        return doc_->PasteFromClipboard();
    }
};

} // namespace

TEST_F(ClipboardTest, TextCopiedInOneDocumentIsPastedIntoAnother) {
    SelectionGives(u"llo w");
    // Characters 2 up to but not including 7 of "hello world" are "llo w", matching the scripted
    // fragment.
    Select(Block(1), 2, 7);
    doc_->CopySelection();
    EXPECT_EQ(Clipboard(), u"llo w") << "other programs see the markup inside the envelope";
    // The private format carries the whole payload.
    const QByteArray payload = QGuiApplication::clipboard()->mimeData()->data(kPrivateMime);
    // The byte count is halved to get characters, and the length is given explicitly so that the
    // closing zero is compared as well.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(payload.constData()), payload.size() / 2),
              std::u16string(u"<clpb>llo w</clpb>") + u'\0');

    // A new document takes the place of the first, so the pasted text can come only from the
    // clipboard.
    Use(Form("<fo:block>ab</fo:block>"));
    PutCaret(Block(1), 1);
    OneStep("paste", "PasteUs", [&] {
        PutCaret(Block(1), 1);
        EXPECT_TRUE(doc_->PasteFromClipboard());
        // With the caret between a and b, "llo w" gives "allo wb".
        EXPECT_EQ(Text(u"//fo:block"), "allo wb");
    });
}

TEST_F(ClipboardTest, ARangeAcrossParagraphsAndTheElementAtACaret) {
    // Across paragraphs the selection gives one text with a space per boundary crossed.
    SelectionGives(u"world sec");
    // The range stays within the first block; the text spanning two paragraphs comes from the
    // scripted fragment, and the check is that it reaches the clipboard unchanged.
    Select(Block(1), 6, 11);
    doc_->CopySelection();
    EXPECT_EQ(Clipboard(), u"world sec");

    // A caret alone copies the element at the caret through an element selection.
    auto* text = new TextMode(doc_.get(), nullptr);
    doc_->SetCurrentMode(text);
    EDITSERVICES select;
    // Stands in for the editor's element selection: it notes the path asked for and makes a mode
    // that copies that element the current one.
    select.selectElements = [](DOC* doc, const WCHAR* xpath) {
        ScriptedServices::Current()->selected.push_back(xpath);
        SELOBJ* previous = doc->CurrentMode();
        doc->SetCurrentMode(new ElementMode(doc, previous, SelectSingle(doc->dom, xpath)));
    };
    const EDITSERVICES saved = SetEditServices(select);
    PutCaret(Block(2), 2);
    // The text mode reports false because it has no range of its own, although the element
    // selection has filled the clipboard by then.
    EXPECT_FALSE(text->Copy());
    // Restored before the assertion below, which could leave the test early and let the
    // replacement leak into later tests.
    SetEditServices(saved);
    ASSERT_EQ(script_.selected.size(), 1u);
    EXPECT_EQ(script_.selected[0], Block(2));
    // The element mode was made on top of the text mode, so it goes first and the mode it refers
    // to goes after it.
    delete doc_->CurrentMode();
    delete text;

    Use(Form("<fo:block>ab</fo:block>"));
    PutCaret(Block(1), 1);
    EXPECT_TRUE(doc_->PasteFromClipboard());
    // The copied block is pasted whole, element and all, and so ends up nested in the block that
    // holds the caret.
    IXMLDOMNodePtr pasted = Node(u"//fo:block/fo:block");
    ASSERT_TRUE(pasted);
    EXPECT_EQ(Narrow(NodeText(pasted)), "second");
    EXPECT_EQ(Narrow(AttributeText(pasted, u"sel")), "101");
}

TEST_F(ClipboardTest, PastesFromTheTextAndPrivateFormats) {
    struct Case {
        const char* name;
        std::function<void()> put;
        std::string text;     // the first block's text afterwards
        size_t marked;        // elements marked sel='101'
    };
    // Text that parses as XML loses its root and gives its children, while text that does not,
    // such as "x<y & z", is pasted letter for letter. White space alone between elements is
    // dropped, but line breaks and tabs within a text stay. The marked count is the number of
    // elements pasted: b alone in the first case, b and c in the indented one.
    const Case cases[] = {
        {"XML as text, its root not pasted", [] { PutText(QStringLiteral("<a>one<b/>two</a>")); }, "helloonetwo world", 1},
        {"plain text", [] { PutText(QStringLiteral("x<y & z")); }, "hellox<y & z world", 0},
        {"private format", [] { PutBytes(kPrivateMime, Utf16Bytes(u"<clpb>A<fo:inline xmlns:fo='http://www.w3.org/1999/XSL/Format'>B</fo:inline></clpb>")); },
         "helloAB world", 1},
        {"line breaks and tabs of character data stay",
         [] { PutText(QStringLiteral("<a>line1\nline2\tz</a>")); }, "helloline1\nline2\tz world", 0},
        {"indentation of foreign markup goes",
         [] { PutText(QStringLiteral("<a>\n  <b>x</b>\n  <c>y</c>\n</a>")); }, "helloxy world", 2},
        {"characters XML forbids go",
         [] { PutText(QString::fromUtf16(u"a\u0001b\uFFFEc\uFFFF")); }, "helloabc world", 0},
        {"lone surrogates go",
         [] { PutText(QString::fromUtf16(u"p\xD800q\xDC00r")); }, "hellopqr world", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(Form("<fo:block>hello world</fo:block>"));
        c.put();
        OneStep(c.name, "PasteUs", [&] {
            EXPECT_TRUE(Paste());
            EXPECT_EQ(Text(u"//fo:block"), c.text);
            // None of the cases may bring the root of its payload into the form.
            EXPECT_FALSE(Node(u"//a"));
            EXPECT_EQ(SelectAll(doc_->dom, u"//*[@sel='101']").size(), c.marked);
        });
    }
}

TEST_F(ClipboardTest, WorkingAttributesOfAForeignPayloadAreRemovedBeforeTheMarks) {
    // The payload brings its own sel='x'. That it comes out as sel=101 shows that foreign working
    // attributes are removed first and the paste's own mark is written afterwards; in the other
    // order the mark would be lost too.
    PutText(QStringLiteral("<a><b di='5' sel='x' smaz='101' reffl='1' vti='2' activated='1' "
                           "currently_visible_multi_case='c' keep='k'>x</b></a>"));
    EXPECT_TRUE(Paste());
    IXMLDOMNodePtr b = Node(u"//b");
    ASSERT_TRUE(b);
    std::vector<std::string> names;
    for (const auto& [name, value] : NodeAttributes(b)) names.push_back(Narrow(name) + "=" + Narrow(value));
    // The comparison covers the whole attribute list, so any working attribute left behind fails
    // it.
    EXPECT_EQ(names, (std::vector<std::string>{"keep=k", "sel=101"}));
}

TEST_F(ClipboardTest, CutIsOneStepAndACutThatCannotCopyDeletesNothing) {
    auto* mode = new TextMode(doc_.get(), nullptr);
    doc_->SetCurrentMode(mode);
    // Copying and deleting together must make a single undo step; characters 6 to 11 go, and
    // "hello " keeps its trailing space.
    OneStep("cut", "CutUs", [&] {
        SelectionGives(u"world");
        Select(Block(1), 6, 11);
        EXPECT_TRUE(mode->Cut());
        EXPECT_EQ(Text(u"//fo:block"), "hello ");
        EXPECT_EQ(Clipboard(), u"world");
    });
    PutCaret(Block(1), 2);
    // With a caret alone there is no range to take, so the cut reports false and leaves the form
    // and the undo list as they were.
    NoStep("caret only", [&] { EXPECT_FALSE(mode->Cut()); });
    delete mode;
}

TEST_F(ClipboardTest, APasteInFormFillingAsksTheFieldEditor) {
    PutText(QStringLiteral("typed"));
    // In form filling the field editor is asked first, and its answer decides; refusing must leave
    // no undo step.
    script_.formFillingMode = true;
    script_.fieldAllows = false;
    NoStep("refused", [&] { EXPECT_FALSE(Paste()); });
    // The editor is asked once and is given the text itself, so it can judge the content.
    ASSERT_EQ(script_.fieldPastes.size(), 1u);
    EXPECT_EQ(script_.fieldPastes[0], u"typed");
    script_.fieldAllows = true;
    EXPECT_TRUE(Paste());
    EXPECT_EQ(Text(u"//fo:block"), "hellotyped world");
}

TEST_F(ClipboardTest, PlainTextWhereNothingCanBeTypedIsNotPasted) {
    script_.typingAllowed = false;
    // Both sources are set to refuse: the scripted answer about typing and the document's own
    // status bit.
    doc_->SetStatusBits(kStatusNotEditable, true);
    PutText(QStringLiteral("text"));
    NoStep("not editable", [&] { EXPECT_FALSE(Paste()); });
}

TEST_F(ClipboardTest, HostilePayloadsNeverExpandReadOrCrash) {
    const std::filesystem::path secret = std::filesystem::temp_directory_path() / "secret.txt";
    std::ofstream(secret) << "TOPSECRET";
    // Each entity holds four copies of the one before, and the first holds 10 characters, so e9
    // would expand to 10 times 4 to the power 9, or 2,621,440 characters.
    std::string bomb = "<!DOCTYPE a [<!ENTITY e0 'xxxxxxxxxx'>";
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY e" + std::to_string(i) + " '" + std::string("&e") + std::to_string(i - 1) + ";&e" +
                std::to_string(i - 1) + ";&e" + std::to_string(i - 1) + ";&e" + std::to_string(i - 1) + ";'>";
    bomb += "]><a>&e9;</a>";
    // The entity points to the file written above, whose text then serves as the sign that it was
    // read.
    const std::string external = "<!DOCTYPE a [<!ENTITY s SYSTEM 'file://" + secret.string() + "'>]><a>&s;</a>";
    std::string deep;
    // 100,000 open elements test code that would call itself once for each level.
    for (int i = 0; i < 100000; ++i) deep += "<d>";
    for (int i = 0; i < 100000; ++i) deep += "</d>";
    struct Case {
        const char* name;
        std::function<void()> put;
    };
    // The odd-sized case adds a single byte after whole two-byte characters, so the length cannot
    // be halved evenly and no zero ends the text.
    const Case cases[] = {
        {"entity bomb", [&] { PutText(QString::fromStdString(bomb)); }},
        {"external entity", [&] { PutText(QString::fromStdString(external)); }},
        {"deep nesting", [&] { PutText(QString::fromStdString(deep)); }},
        {"no terminator, odd size", [] { PutBytes(kPrivateMime, Utf16Bytes(u"<clpb>odd</clpb>", false) + "x"); }},
        {"invalid UTF-8", [] { PutBytes(QStringLiteral("text/plain"), QByteArray("a\xC3\x28\xFF" "b")); }},
        {"working attributes in the private format",
         [] { PutBytes(kPrivateMime, Utf16Bytes(u"<clpb><p di='1' reffl='x'>t</p></clpb>")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(Form("<fo:block>hello world</fo:block>"));
        c.put();
        // The result is not checked, since a payload may be either pasted in some form or refused;
        // what counts is the state of the document afterwards.
        Paste();
        const std::string all = Narrow(NodeXml(doc_->dom));
        EXPECT_EQ(all.find("TOPSECRET"), std::string::npos);
        // Twenty x in a row appear only after expansion: the payload itself has ten, so pasting it
        // as plain text passes, while one level of expansion would already give forty.
        EXPECT_EQ(all.find("xxxxxxxxxxxxxxxxxxxx"), std::string::npos);
        EXPECT_EQ(all.find(" di="), std::string::npos);
        EXPECT_EQ(all.find("reffl"), std::string::npos);
        EXPECT_TRUE(Node(u"//fo:flow/fo:block")) << "the document is otherwise whole";
    }
    // 50 MB of text is refused whole.
    Use(Form("<fo:block>hello world</fo:block>"));
    // These are 26,214,400 characters at two bytes each, hence 50 MB in UTF-16.
    PutText(QString(25 * 1024 * 1024, QChar(u'x')));
    NoStep("50 MB", [&] { EXPECT_FALSE(Paste()); });
}

TEST_F(ClipboardTest, PastingNothingOrFromNoDataObjectFails) {
    // Without a data object the paste fails before any clipboard content is looked at.
    EXPECT_FALSE(doc_->PasteXml(nullptr, false));
    QGuiApplication::clipboard()->clear();
    NoStep("empty clipboard", [&] { EXPECT_FALSE(Paste()); });
}

TEST_F(ClipboardTest, ThePayloadHoldsNoWorkingAttributes) {
    IXMLDOMDocumentFragmentPtr fragment;
    doc_->dom->createDocumentFragment(&fragment);
    IXMLDOMElementPtr element = doc_->CreateElementNS(u"fo:inline");
    // Two working attributes and an ordinary one are set, so the test shows both what is removed
    // and what stays.
    element->setAttribute(_bstr_t(u"di"), _variant_t(u"12"));
    element->setAttribute(_bstr_t(u"sel"), _variant_t(u"caret"));
    element->setAttribute(_bstr_t(u"color"), _variant_t(u"red"));
    IXMLDOMNodePtr added;
    fragment->appendChild(element, &added);
    HGLOBAL block = SelectionToClipboardXml(fragment);
    ASSERT_NE(block, nullptr);
    // The text is copied while the block is locked; after the unlock and the free, which fall to
    // the caller, the pointer is no longer valid.
    const std::u16string text(static_cast<const char16_t*>(GlobalLock(block)));
    GlobalUnlock(block);
    GlobalFree(block);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(text.rfind(u"<clpb>", 0), 0u);
    EXPECT_EQ(text.find(u"di="), std::u16string::npos);
    EXPECT_EQ(text.find(u"sel="), std::u16string::npos);
    EXPECT_NE(text.find(u"color=\"red\""), std::u16string::npos);
    EXPECT_EQ(SelectionToClipboardXml(nullptr), nullptr);
}

// ----- the plain text of a range

class RangeTextTest : public LoadTest {
protected:
    // The stream of the flow, built whole; its text runs in order.
    std::vector<CHAROVERIDE*> Runs(const std::string& flow) {
        Renew();
        EXPECT_TRUE(LoadText("<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master master-name='p'>"
                             "<fo:region-body/></fo:simple-page-master></fo:layout-master-set><fo:page-sequence "
                             "master-reference='p'><fo:flow flow-name='xsl-region-body'>" +
                             flow + "</fo:flow></fo:page-sequence></fo:root>"));
        std::vector<CHAROVERIDE*> runs;
        // The whole flow is walked, not just up to the runs, because the formats resolved below
        // belong to items that must exist by then.
        for (CHAROVERIDE* item = static_cast<CHAROVERIDE*>(doc_->BodyRoot()); item != nullptr;
             item = BuildCharStream(doc_, item))
            if (item->IsTextItem()) runs.push_back(item);
        ResolveAllElementFormats(doc_);
        return runs;
    }
    // Offsets count characters within their runs, and the character at the end offset is not
    // taken.
    std::u16string Collect(CHAROVERIDE* first, int32_t s, CHAROVERIDE* second, int32_t e) {
        CharCursor a(first, s, doc_), b(second, e, doc_);
        WriteBuffer buffer;
        // The buffer has to be initialised before the document writes into it.
        buffer.Init();
        doc_->CollectRangeText(a, b, buffer);
        return std::u16string(buffer.Text()); // up to the terminator
    }
};

TEST_F(RangeTextTest, TextWithinARunAcrossBlocksAndPastALeader) {
    std::vector<CHAROVERIDE*> runs = Runs("<fo:block>abcde</fo:block>");
    ASSERT_EQ(runs.size(), 1u);
    // From 1 up to 4 in "abcde" gives "bcd".
    EXPECT_EQ(Collect(runs[0], 1, runs[0], 4), u"bcd");
    EXPECT_EQ(Collect(runs[0], 4, runs[0], 4), u"");
    // An end before the start gives empty text; the two positions are not swapped.
    EXPECT_EQ(Collect(runs[0], 4, runs[0], 1), u"");

    runs = Runs("<fo:block>abcd</fo:block><fo:block>efgh</fo:block>");
    ASSERT_EQ(runs.size(), 2u);
    // The step from one block to the next adds a line break: "cd", the break, then "efg".
    EXPECT_EQ(Collect(runs[0], 2, runs[1], 3), u"cd\nefg");

    runs = Runs("<fo:block>ab<fo:leader/>cd</fo:block>");
    ASSERT_EQ(runs.size(), 2u);
    // The leader has no text of its own and is written as a tab between "b" and "c".
    EXPECT_EQ(Collect(runs[0], 1, runs[1], 1), u"b\tc");
}

TEST_F(RangeTextTest, ARangeLongerThanSixtyFourKilobytesIsCollectedWhole) {
    // 40,000 characters take 80,000 bytes, more than the 65,536 of the limit in the test's name.
    const std::string longText(40000, 'q');
    std::vector<CHAROVERIDE*> runs = Runs("<fo:block>" + longText + "</fo:block><fo:block>z</fo:block>");
    ASSERT_EQ(runs.size(), 2u);
    const std::u16string text = Collect(runs[0], 0, runs[1], 1);
    // The long run, one line break and the "z" make 40,002, so a cut anywhere in between would
    // show in the size.
    EXPECT_EQ(text.size(), 40002u);
}
