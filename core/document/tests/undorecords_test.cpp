#include "core/document/nodeaddress.h"
#include "core/document/tests/undofixture.h"

#include <cstring>

namespace {

// The four blocks cover plain text, text around an inline element, a block with attributes, and an
// empty block.
const std::u16string kForm = Expand(
    "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:page-sequence><fo:flow>"
    "<fo:block id='b1'>ab</fo:block><fo:block>cd<fo:inline>ef</fo:inline>gh</fo:block>"
    "<fo:block formVrn='text' color='red'>field</fo:block><fo:block/>"
    "</fo:flow></fo:page-sequence></fo:root>");

// The index is a place among the siblings, not an identity. When block 1 is split or removed, the
// path of block 2 names another element.
const WCHAR* kBlock1 = u"/fo:root[1]/fo:page-sequence[1]/fo:flow[1]/fo:block[1]";
const WCHAR* kBlock2 = u"/fo:root[1]/fo:page-sequence[1]/fo:flow[1]/fo:block[2]";
const WCHAR* kBlock3 = u"/fo:root[1]/fo:page-sequence[1]/fo:flow[1]/fo:block[3]";
const WCHAR* kBlock4 = u"/fo:root[1]/fo:page-sequence[1]/fo:flow[1]/fo:block[4]";

class UndoRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { doc_ = MakeDocument(owner_, kForm); }

    // Sets the active position directly, without any editor command. Kind 1 is a place inside the
    // element, count characters into its text; hasRecord marks the record as filled.
    void PutCaret(const WCHAR* xpath, int count) {
        DocPosition& active = doc_->ActivePos();
        active.record = MakePosition(xpath, count, 1);
        active.hasRecord = 1;
    }
    void Type(const std::u16string& text) {
        // Each character gets a group of its own, as separate key presses would. If a run ends up
        // as one step, the merging happened across groups already closed.
        for (char16_t c : text) {
            UndoGroupScope scope(doc_.get(), STRHANDLE(u"Typing"), false);
            doc_->InsertTypedChar(c);
        }
    }
    std::string Text(const WCHAR* xpath) { return Narrow(NodeText(SelectSingle(doc_->dom, xpath))); }
    // Counts the group starts up to the current index. Undone records beyond the index are left
    // out, so after an undo the number goes down.
    int Steps() {
        int steps = 0;
        for (LONG slot = 0; slot <= doc_->UndoIndex(); ++slot)
            steps += doc_->UndoSlots()[slot]->IsGroupStart();
        return steps;
    }
    // Records in one group: Do, Undo, Redo and Undo again give the states before and after.
    void RoundTrip(const std::function<void()>& command, const char* name) {
        // The command must open and close its own group, since Undo is called right after it. The
        // second Undo matters: it shows that Redo left the record able to revert once more. On
        // success the document is back in its first state, so calls can follow one another with
        // the same paths.
        const std::string before = Canonical(doc_->dom);
        const LONG index = doc_->UndoIndex();
        command();
        const std::string after = Canonical(doc_->dom);
        EXPECT_NE(before, after) << name;
        // A record that was refused or merged into an older one would leave the index where it
        // was, and Undo would then revert something else.
        EXPECT_EQ(doc_->UndoIndex() > index, true) << name;
        ASSERT_TRUE(doc_->Undo()) << name;
        EXPECT_EQ(Canonical(doc_->dom), before) << name;
        ASSERT_TRUE(doc_->Redo()) << name;
        EXPECT_EQ(Canonical(doc_->dom), after) << name;
        ASSERT_TRUE(doc_->Undo()) << name;
        EXPECT_EQ(Canonical(doc_->dom), before) << name;
        EXPECT_EQ(doc_->UndoIndex(), index) << name;
    }

    DocumentHost owner_;
    DocPtr doc_;
    LayoutLog layout_;
};

// ----- typing

TEST_F(UndoRecordsTest, ThreeCharactersTypedInOneRunAreOneStep) {
    // "ab" has two characters, so count 2 is the end of the text.
    PutCaret(kBlock1, 2);
    Type(u"xyz");
    EXPECT_EQ(Text(kBlock1), "abxyz");
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(Narrow(doc_->GetUndoText().Text()), "Typing");
    doc_->Undo();
    EXPECT_EQ(Text(kBlock1), "ab");
    doc_->Redo();
    EXPECT_EQ(Text(kBlock1), "abxyz");
}

TEST_F(UndoRecordsTest, TypingElsewhereStartsANewStepAndComingBackDoesNot) {
    PutCaret(kBlock1, 2);
    Type(u"xy");
    // The new place does not continue the run in block 1, so z must open a second step, and
    // undoing it leaves "xy" alone.
    PutCaret(kBlock2, 0);
    Type(u"z");
    EXPECT_EQ(Steps(), 2);
    doc_->Undo();
    EXPECT_EQ(Text(kBlock2), "cdefgh");
    EXPECT_EQ(Text(kBlock1), "abxy");

    // Clearing forgets the steps but keeps the text, so block 1 still reads "abxy" and the typing
    // below turns it into "123abxy".
    doc_->ClearUndoHistory();
    PutCaret(kBlock1, 0);
    Type(u"12");
    PutCaret(kBlock2, 1); // away, without typing
    // The run began at 0 and has two characters, so it ends at 2. Typing there extends it,
    // whatever the caret did in between.
    PutCaret(kBlock1, 2); // and back right after the run
    Type(u"3");
    EXPECT_EQ(Steps(), 1);
    doc_->Undo();
    EXPECT_EQ(Text(kBlock1), "abxy");
}

TEST_F(UndoRecordsTest, ElevenCharactersStayOneZeroTerminatedRecord) {
    PutCaret(kBlock4, 0);
    Type(u"hello world");
    ASSERT_EQ(doc_->UndoIndex(), 0);
    // Index 0 proves there is one record; the cast proves it is the typing record itself and not a
    // marker.
    auto* record = dynamic_cast<UndoInsertChar*>(doc_->UndoSlots()[0]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Length(), 11);
    EXPECT_EQ(record->Capacity(), 20u); // grown once, at the tenth character
    // length() runs to the terminating zero, so it finds 11 only if growing the buffer and
    // appending kept the zero in place.
    EXPECT_EQ(std::char_traits<WCHAR>::length(record->Text()), 11u);
    EXPECT_EQ(Narrow(record->Text()), "hello world");
    EXPECT_EQ(Text(kBlock4), "hello world");
}

TEST_F(UndoRecordsTest, ForwardDeletesAtOnePlaceMergeAndUndoSelectsTheText) {
    // The place stays at 0 for all three deletions, because the rest of the text moves up:
    // "field", "ield", "eld", "ld".
    const PositionRecord at = MakePosition(kBlock3, 0, 1);
    for (const WCHAR* text : {u"f", u"i", u"e"}) {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Delete"), false);
        doc_->RecordUndo(new UndoDeleteText(doc_.get(), at, text));
    }
    EXPECT_EQ(Text(kBlock3), "ld");
    EXPECT_EQ(doc_->UndoIndex(), 0);
    EXPECT_EQ(Narrow(static_cast<UndoDeleteText*>(doc_->UndoSlots()[0])->Text()), "fie");
    doc_->Undo();
    EXPECT_EQ(Text(kBlock3), "field");
    EXPECT_TRUE(doc_->HasTextSelection());
    // The restored "fie" is selected, so one end of the selection lies three characters in.
    EXPECT_EQ(doc_->OtherPos().record.count, 3);

    // Deleting on into the text of an inline element starts a record of its own, so that
    // undo puts each text back into its own element.
    doc_->ClearUndoHistory();
    const std::string before = Canonical(doc_->dom);
    // c and d come from the block's first text, e from the inline element. That makes two records,
    // "cd" and "e", although all three were deleted at count 0.
    for (const WCHAR* text : {u"c", u"d", u"e"}) {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Delete"), false);
        doc_->RecordUndo(new UndoDeleteText(doc_.get(), MakePosition(kBlock2, 0, 1), text));
    }
    EXPECT_EQ(Text(kBlock2), "fgh");
    EXPECT_EQ(Steps(), 2);
    while (doc_->CanUndo()) ASSERT_TRUE(doc_->Undo());
    EXPECT_EQ(Canonical(doc_->dom), before);
}

// Undoing a text deletion whose place the layout cannot reach puts the text back into
// the DOM by the position's kind, at the nearest legal place.
TEST_F(UndoRecordsTest, DeletedTextComesBackThroughTheDomByKind) {
    // form is the tree before the undo; kind and count give the place relative to its p element.
    struct Case {
        const char* name;
        const char* form;
        int kind;
        int count;
        const char* expected;
    };
    // Kind 1 puts the text inside p, kind 2 in front of it, kind 3 at its end and kind 0 behind
    // it. The count is an offset into a neighbouring text where there is one: kind 0 with 1 turns
    // "abc" into "aXYbc". A count too large for the text is no error: 5 against "a" places XY in
    // front of it.
    const Case cases[] = {
        {"kind 1 with no text child", "<r><p><i/></p></r>", 1, 2, "<r><p>XY<i></i></p></r>"},
        {"kind 1 into text", "<r><p>abc</p></r>", 1, 1, "<r><p>aXYbc</p></r>"},
        {"kind 2 with shorter previous text", "<r>a<p></p></r>", 2, 5, "<r>XYa<p></p></r>"},
        {"kind 2 with no previous sibling", "<r><p></p></r>", 2, 0, "<r>XY<p></p></r>"},
        {"kind 3 with a count and no text", "<r><p><i/></p></r>", 3, 4, "<r><p><i></i>XY</p></r>"},
        {"kind 0 into following text", "<r><p></p>abc</r>", 0, 1, "<r><p></p>aXYbc</r>"},
        {"kind 0 at the end", "<r><p></p></r>", 0, 0, "<r><p></p>XY</r>"},
    };
    for (const Case& c : cases) {
        doc_ = MakeDocument(owner_, Wide(c.form));
        // The record is not run with Do first, so the deletion never took place and XY is simply
        // added to the form.
        UndoDeleteText record(doc_.get(), MakePosition(u"/r[1]/p[1]", c.count, c.kind), u"XY");
        // Makes the layout refuse the place, which forces the way through the DOM.
        layout_.unplaceable = true;
        EXPECT_TRUE(record.Undo(doc_.get())) << c.name;
        layout_.unplaceable = false;
        EXPECT_EQ(Canonical(doc_->dom), c.expected) << c.name;
    }
    // No q exists in the form, so there is no place to fall back on and Undo has to report
    // failure.
    UndoDeleteText gone(doc_.get(), MakePosition(u"/r[1]/q[1]", 0, 1), u"XY");
    EXPECT_FALSE(gone.Undo(doc_.get()));
}

// ----- markers

TEST_F(UndoRecordsTest, UndoRestoresTheSavedSelectionAndANoOpCommandLeavesNoStep) {
    // The selection covers characters 1 to 4 of block 2, with the active end in front.
    doc_->ActivePos().record = MakePosition(kBlock2, 1, 1);
    doc_->ActivePos().hasRecord = 1;
    doc_->OtherPos().record = MakePosition(kBlock2, 4, 1);
    doc_->OtherPos().hasRecord = 1;
    doc_->SetRangeSelected(1);
    {
        // The marker asked for by true holds the selection as it was before the command. Without
        // it, undo would have nothing to restore after UndoSetPos has moved the caret to block 1.
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Delete"), true);
        doc_->RecordUndo(new UndoSetAttribute(doc_.get(), STRHANDLE(kBlock2), u"color", _variant_t(u"blue")));
        doc_->RecordUndo(new UndoSetPos(doc_.get(), MakePosition(kBlock1, 0, 1)));
    }
    EXPECT_EQ(Narrow(doc_->ActivePos().record.xpath.Text()), Narrow(kBlock1));
    doc_->Undo();
    EXPECT_TRUE(doc_->HasTextSelection());
    EXPECT_EQ(Narrow(doc_->ActivePos().record.xpath.Text()), Narrow(kBlock2));
    EXPECT_EQ(doc_->ActivePos().record.count, 1);
    EXPECT_EQ(doc_->OtherPos().record.count, 4);
}

// ----- the records on the sample forms

TEST_F(UndoRecordsTest, RecordsRoundTripOnTheSampleForms) {
    for (const char* name : {"address-notice.fo", "default-namespace.fo", "market-stall-application.fo"}) {
        SCOPED_TRACE(name);
        doc_ = MakeDocument(owner_, ReadSampleForm(name));
        // Takes the first block with a text child of its own, since the split, typing and deletion
        // below need characters to work on. local-name() matches whatever prefix the form uses.
        IXMLDOMNodePtr block = SelectSingle(doc_->dom, u"(//*[local-name()='block'][text()])[1]");
        ASSERT_TRUE(block);
        const STRHANDLE path = GetNodeXPath(block);
        // Points into path, so path must stay alive and unchanged for as long as xpath is used.
        const WCHAR* xpath = path.Text();
        auto command = [&](const char* text, std::function<void()> body) {
            // text and body are copied because the returned function runs after this call has
            // ended. The scope inside it closes before RoundTrip goes on to Undo.
            return [this, text, body] {
                UndoGroupScope scope(doc_.get(), STRHANDLE(Wide(text).c_str()), true);
                body();
            };
        };
        RoundTrip(command("attribute", [&] {
                      doc_->RecordUndo(new UndoSetAttribute(doc_.get(), path, u"color", _variant_t(u"green")));
                  }), "set attribute");
        RoundTrip(command("text", [&] {
                      doc_->RecordUndo(new UndoSetElementText(doc_.get(), xpath, u"New text"));
                  }), "set text");
        RoundTrip(command("content", [&] {
                      doc_->RecordUndo(new UndoSetElementContent(doc_.get(), xpath, u"<w>one <b>two</b></w>"));
                  }), "set content");
        RoundTrip(command("clean", [&] { doc_->RecordUndo(new UndoCleanElement(doc_.get(), xpath)); }),
                  "clean element");
        RoundTrip(command("clean attributes", [&] { doc_->RecordUndo(new UndoCleanAttr(doc_.get(), xpath)); }),
                  "clean attributes");
        RoundTrip(command("rename", [&] {
                      doc_->RecordUndo(new UndoRenameElement(doc_.get(), path, u"fo:inline"));
                  }), "rename");
        RoundTrip(command("split", [&] {
                      doc_->RecordUndo(new UndoSplitElement(doc_.get(), MakePosition(xpath, 3, 1)));
                  }), "split");
        RoundTrip(command("delete", [&] { doc_->RecordUndo(new UndoDeleteElement(doc_.get(), path)); }),
                  "delete element");
        // Here a record depends on the one before it. "Pre" goes in at 0, which moves the first
        // original character to 3, and that one is read and deleted: "Name" would become "Preame".
        // Undo reverts this exactly only if it goes backwards.
        RoundTrip(command("several", [&] {
                      doc_->RecordUndo(new UndoSetAttribute(doc_.get(), path, u"color", _variant_t(u"blue")));
                      doc_->RecordUndo(new UndoInsertChar(doc_.get(), MakePosition(xpath, 0, 1), u"Pre"));
                      const std::u16string first = NodeText(SelectSingle(doc_->dom, xpath)).substr(3, 1);
                      doc_->RecordUndo(new UndoDeleteText(doc_.get(), MakePosition(xpath, 3, 1), first.c_str()));
                  }), "several records");
        RoundTrip(command("insert", [&] {
                      // source is released when the body ends, so the Redo in RoundTrip has to
                      // work from what the record holds itself.
                      IXMLDOMDocument2Ptr source = LoadDoc("<p>in <b>bold</b></p>");
                      doc_->RecordUndo(new UndoInsertElement(doc_.get(), MakePosition(xpath, 2, 1),
                                                             DocumentElement(source)));
                  }), "insert element");
        PutCaret(xpath, 1);
        // Type opens its own groups and is not wrapped in command. The five characters must merge
        // into one step, or the single Undo would not reach the first state.
        RoundTrip([&] { Type(u"typed"); }, "typing");
    }
}

TEST_F(UndoRecordsTest, SplittingInTheMiddleOfTextMakesTwoElementsAndUndoJoinsThem) {
    {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Split"), false);
        ASSERT_TRUE(doc_->RecordUndo(new UndoSplitElement(doc_.get(), MakePosition(kBlock1, 1, 1))));
    }
    EXPECT_EQ(Text(kBlock1), "a");
    // The new half now answers to the path of block 2, and the former block 2 has moved to third
    // place until the undo.
    EXPECT_EQ(Text(kBlock2), "b");
    // The first half remains the original element and keeps its id.
    EXPECT_EQ(AttributeText(SelectSingle(doc_->dom, kBlock1), u"id"), u"b1");
    doc_->Undo();
    EXPECT_EQ(Text(kBlock1), "ab");
    EXPECT_EQ(Text(kBlock2), "cdefgh");
}

TEST_F(UndoRecordsTest, InsertedContentGoesToItsPlaceAndUndoRemovesExactlyIt) {
    struct Case {
        const char* name;
        int count, kind;
        const WCHAR* xpath;
        const char* expected;
    };
    // Counts run on through child elements: in block 2, "cd", "ef" and "gh" make 6 characters, so
    // 6 is the end of the last text. Kind 2 goes in front of the element and kind 0 behind it.
    const Case cases[] = {
        {"into an empty element", 0, 1, kBlock4, "<fo:block><x></x>t</fo:block>"},
        {"in the middle of text", 1, 1, kBlock1, "<fo:block id=\"b1\">a<x></x>tb</fo:block>"},
        {"at the end of the last run", 6, 1, kBlock2, "<fo:block>cd<fo:inline>ef</fo:inline>gh<x></x>t</fo:block>"},
        {"before an element", 0, 2, kBlock4, "<x></x>t<fo:block></fo:block>"},
        {"after an element between texts", 0, 0,
         u"/fo:root[1]/fo:page-sequence[1]/fo:flow[1]/fo:block[2]/fo:inline[1]",
         "<fo:block>cd<fo:inline>ef</fo:inline><x></x>tgh</fo:block>"},
    };
    IXMLDOMDocument2Ptr source = LoadDoc("<f><x/>t</f>");
    IXMLDOMDocumentFragmentPtr content;
    source->createDocumentFragment(&content);
    // The same fragment serves all cases. Inserting a fragment into a DOM tree empties it, so the
    // record has to insert a copy for the later cases to work.
    MoveChildren(DocumentElement(source), content);
    for (const Case& c : cases) {
        const std::string before = Canonical(doc_->dom);
        {
            UndoGroupScope scope(doc_.get(), STRHANDLE(u"Insert"), false);
            ASSERT_TRUE(doc_->RecordUndo(new UndoInsertElement(doc_.get(), MakePosition(c.xpath, c.count, c.kind), content)))
                << c.name;
        }
        const std::string after = Canonical(doc_->dom);
        EXPECT_NE(after.find(c.expected), std::string::npos) << c.name << ": " << after;
        // In some cases the inserted t touches text that was there before, as in "tb". Undo must
        // take out the t and leave the b.
        doc_->Undo();
        EXPECT_EQ(Canonical(doc_->dom), before) << c.name;
    }
    // A place that is gone fails and inserts nothing.
    UndoInsertElement gone(doc_.get(), MakePosition(u"/fo:root[1]/fo:nothing[1]", 0, 1), content);
    // Called directly, without a group, because only the answer of Do matters.
    EXPECT_FALSE(gone.Do(doc_.get()));
}

// ----- attributes

TEST_F(UndoRecordsTest, SettingAnAttributeToItsValueOrRemovingAnAbsentOneRecordsNothing) {
    UndoGroupScope scope(doc_.get(), STRHANDLE(u"Set"), false);
    EXPECT_FALSE(doc_->RecordUndo(new UndoSetAttribute(doc_.get(), STRHANDLE(kBlock3), u"color", _variant_t(u"red"))));
    EXPECT_FALSE(doc_->RecordUndo(new UndoSetAttribute(doc_.get(), STRHANDLE(kBlock3), u"absent", _variant_t(u""))));
    EXPECT_FALSE(doc_->RecordUndo(new UndoSetAttribute(doc_.get(), STRHANDLE(u"/nothing"), u"a", _variant_t(u"b"))));
    EXPECT_EQ(doc_->UndoIndex(), -1);
}

TEST_F(UndoRecordsTest, UndoOfAnAttributeHasTheSameLayoutEffectAsDo) {
    {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Set"), false);
        doc_->RecordUndo(new UndoSetAttribute(doc_.get(), STRHANDLE(kBlock3), u"formVrnchkbx", _variant_t(u"1")));
    }
    EXPECT_EQ(layout_.log, std::vector<std::string>({"effect 260", "relayout"}));
    // Cleared so that the second comparison sees the calls of Undo alone.
    layout_.log.clear();
    doc_->Undo();
    EXPECT_EQ(layout_.log, std::vector<std::string>({"effect 260", "relayout"}));
    // The attribute did not exist before, so undo has to remove it and not just empty it.
    EXPECT_FALSE(AttributeText(SelectSingle(doc_->dom, kBlock3), u"formVrnchkbx", nullptr).size());
}

// ----- content that does not parse

TEST_F(UndoRecordsTest, ContentThatDoesNotParseChangesNothing) {
    UndoGroupScope scope(doc_.get(), STRHANDLE(u"Replace"), false);
    const std::string before = Canonical(doc_->dom);
    // The w end tag meets an element that is still open, so this is broken markup and is refused
    // before the old content is touched.
    EXPECT_FALSE(doc_->RecordUndo(new UndoSetElementContent(doc_.get(), kBlock2, u"<w><open></w>")));
    EXPECT_EQ(Canonical(doc_->dom), before);
    // Plain text that is no XML is taken literally.
    EXPECT_TRUE(doc_->RecordUndo(new UndoSetElementContent(doc_.get(), kBlock2, u"Smith & Co")));
    EXPECT_EQ(Text(kBlock2), "Smith & Co");
}

TEST_F(UndoRecordsTest, ParseFragmentWrapsPlainTextAndRefusesBrokenMarkup) {
    IXMLDOMNodePtr first;
    // Plain text comes back inside a root element, while markup, as below, comes back as the
    // element itself.
    IXMLDOMDocumentFragmentPtr text = ParseFragment(doc_.get(), u"abc");
    ASSERT_TRUE(text);
    text->get_firstChild(&first);
    EXPECT_EQ(XmlOf(first), "<root>abc</root>");
    // The string does not declare the fo prefix, yet it parses and the name keeps the prefix.
    IXMLDOMDocumentFragmentPtr element = ParseFragment(doc_.get(), u"<fo:a/>");
    ASSERT_TRUE(element);
    IXMLDOMNodePtr made;
    element->get_firstChild(&made);
    EXPECT_EQ(Narrow(NodeName(made)), "fo:a");
    EXPECT_FALSE(ParseFragment(doc_.get(), u"<a>"));
}

// Several nodes deleted at once: those inside another doomed one go with it, nodes out of
// the tree and repeated ones are passed over; undo and redo are exact.
TEST_F(UndoRecordsTest, DeletingSeveralNodesRoundTrips) {
    const WCHAR* kInline = u"//fo:inline";
    struct Case {
        const char* name;
        std::vector<const WCHAR*> doomed;
        const char* flowText; // after the deletion
    };
    // In the second case fo:inline is listed before block 2, which contains it, so it may already
    // be gone with its parent or be deleted on its own. In the third it is listed twice. What
    // remains is the text of the untouched blocks: "cd" and "gh" of block 2 and "field" of block
    // 3.
    const Case cases[] = {
        {"siblings", {kBlock1, kBlock3, kBlock4}, "cdefgh"},
        {"a child inside a doomed sibling", {kBlock1, kInline, kBlock2, kBlock4}, "field"},
        {"children of two parents", {kInline, kBlock1, kInline}, "cdghfield"},
    };
    for (const Case& c : cases) {
        // Nodes are looked up before anything is deleted. Resolved one by one during the deletion,
        // the path of block 3 would name the old block 4 once block 1 was gone.
        std::vector<IXMLDOMNodePtr> nodes;
        for (const WCHAR* xpath : c.doomed)
            nodes.push_back(SelectSingle(doc_->dom, xpath));
        // A node of no tree has nothing to delete.
        IXMLDOMElementPtr loose;
        doc_->dom->createElement(_bstr_t(u"loose"), &loose);
        nodes.emplace_back(loose);
        RoundTrip(
            [&] {
                UndoGroupScope scope(doc_.get(), STRHANDLE(u"Delete"), true);
                EXPECT_TRUE(doc_->DeleteNodes(nodes)) << c.name;
                EXPECT_EQ(Text(u"//fo:flow"), c.flowText) << c.name;
            },
            c.name);
    }
    EXPECT_FALSE(doc_->DeleteNodes({})) << "nothing to delete";
}

TEST_F(UndoRecordsTest, UndoOfADeletionWhoseParentIsGoneFails) {
    {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Delete"), false);
        doc_->RecordUndo(new UndoDeleteElement(doc_.get(), STRHANDLE(u"/fo:root[1]/fo:page-sequence[1]/fo:flow[1]/fo:block[2]/fo:inline[1]")));
    }
    EXPECT_EQ(Text(kBlock2), "cdgh");
    IXMLDOMNodePtr flow = SelectSingle(doc_->dom, u"//fo:flow");
    // Empties the flow behind the history's back, so the block that held the inline element no
    // longer exists.
    RemoveNodes(SelectAll(flow, u"*"));
    EXPECT_FALSE(doc_->Undo());
    // A failed undo leaves the step in place instead of dropping it.
    EXPECT_TRUE(doc_->CanUndo());
}

TEST_F(UndoRecordsTest, UndoOfACleanWithoutLayoutRevertsAndGoesOn) {
    {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Clean"), false);
        doc_->RecordUndo(new UndoCleanElement(doc_.get(), kBlock2));
        doc_->RecordUndo(new UndoCleanAttr(doc_.get(), kBlock3));
    }
    EXPECT_EQ(Text(kBlock2), "");
    layout_.log.clear();
    // One call has to revert both records of the group: the attributes of block 3 first, then the
    // content of block 2.
    EXPECT_TRUE(doc_->Undo());
    EXPECT_EQ(Text(kBlock2), "cdefgh");
    EXPECT_EQ(AttributeText(SelectSingle(doc_->dom, kBlock3), u"color"), u"red");
    EXPECT_TRUE(layout_.Has("mark " + Narrow(kBlock2) + " 2 0 2"));
    EXPECT_FALSE(doc_->CanUndo());
}

TEST_F(UndoRecordsTest, SetElementTextPutsTheTextAfterChildElements) {
    UndoGroupScope scope(doc_.get(), STRHANDLE(u"Text"), false);
    doc_->RecordUndo(new UndoSetElementText(doc_.get(), kBlock2, u"new"));
    // The old texts "cd" and "gh" are gone, the child element stays, and the new text follows it.
    EXPECT_EQ(XmlOf(SelectSingle(doc_->dom, kBlock2)).find("<fo:inline>ef</fo:inline>new") != std::string::npos, true);
    // The whole element now reads "efnew", yet setting "new" counts as no change, so the
    // comparison leaves out the text of the child element.
    EXPECT_FALSE(doc_->RecordUndo(new UndoSetElementText(doc_.get(), kBlock2, u"new")));
}

// ----- the data model's instance

class UndoDataTest : public UndoRecordsTest {
protected:
    // The base class makes the form first. The data records work on this separate instance, in
    // which other stands behind the rows so that a wrong place of insertion shows up.
    void SetUp() override {
        UndoRecordsTest::SetUp();
        layout_.instance = LoadDoc("<data><row>1</row><row a='x'>2</row><other/></data>");
    }
    std::string Instance() { return XmlOf(DocumentElement(layout_.instance)); }
    // Puts the record into a group of its own, so each call is one undo step. The document takes
    // over the record even if it refuses it.
    bool Record(DOC::UndoAction* record) {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Data"), false);
        return doc_->RecordUndo(record);
    }
};

// An unchanged value must not count as a change to the document either. The second path ends in an
// attribute, so both kinds of node are covered.
TEST_F(UndoDataTest, ValueChangesToTheSameValueAreNotRecorded) {
    const DWORD count = doc_->ChangeCount();
    EXPECT_FALSE(Record(new UndoDataNodeChangeValue(doc_.get(), u"/data[1]/row[1]", u"1")));
    EXPECT_EQ(doc_->ChangeCount(), count);
    EXPECT_TRUE(Record(new UndoDataNodeChangeValue(doc_.get(), u"/data[1]/row[2]/@a", u"y")));
    EXPECT_EQ(Instance(), "<data><row>1</row><row a=\"y\">2</row><other/></data>");
    doc_->Undo();
    EXPECT_EQ(Instance(), "<data><row>1</row><row a=\"x\">2</row><other/></data>");
}

TEST_F(UndoDataTest, InsertedElementsAreRemovedExactlyWhereTheyWent) {
    const std::string before = Instance();
    // After the last row, before an element of another name, with a name of its own.
    ASSERT_TRUE(Record(new UndoDataInsertElement(doc_.get(), u"/data[1]/row[2]", u"<x/>", false)));
    EXPECT_EQ(Instance(), "<data><row>1</row><row a=\"x\">2</row><x/><other/></data>");
    // Inserting raises a status bit for the bindings; the undo further down shows up as a call in
    // the layout log.
    EXPECT_TRUE(doc_->TestStateFlags(0) == 0 && (doc_->Status() & kStatusRefreshBindings));
    layout_.log.clear();
    doc_->Undo();
    EXPECT_EQ(Instance(), before);
    EXPECT_TRUE(layout_.Has("refreshBindings"));
    // Appended after the last child.
    ASSERT_TRUE(Record(new UndoDataInsertElement(doc_.get(), u"/data[1]/other[1]", u"<row>3</row>", false)));
    doc_->Undo();
    EXPECT_EQ(Instance(), before);
    // Before the reference.
    ASSERT_TRUE(Record(new UndoDataInsertElement(doc_.get(), u"/data[1]/row[1]", u"<row>0</row>", true)));
    doc_->Undo();
    EXPECT_EQ(Instance(), before);
}

// Row 2 is the last row, so no later row can mark its place. Merely appending it to data would put
// it behind other, and the comparison would fail.
TEST_F(UndoDataTest, ADeletedElementWithoutAFollowingSiblingOfItsNameComesBack) {
    const std::string before = Instance();
    ASSERT_TRUE(Record(new UndoDataDeleteElement(doc_.get(), u"/data[1]/row[2]")));
    EXPECT_EQ(Instance(), "<data><row>1</row><other/></data>");
    doc_->Undo();
    EXPECT_EQ(Instance(), before);
    doc_->Redo();
    EXPECT_EQ(Instance(), "<data><row>1</row><other/></data>");
}

// The path names the document element, so the whole tree is exchanged and undo must bring back the
// rows, the attribute and other.
TEST_F(UndoDataTest, LoadingABranchAndUndoingRestoresTheWholeBranch) {
    const std::string before = Instance();
    ASSERT_TRUE(Record(new UndoDataBrancheChange(doc_.get(), u"/data[1]", u"<data><row>9</row></data>")));
    EXPECT_EQ(Instance(), "<data><row>9</row></data>");
    doc_->Undo();
    EXPECT_EQ(Instance(), before);
}

// These calls take nodes instead of paths, and the new row belongs to another document. Each
// stands in its own group, so two undos, the deletion first, are needed to get back.
TEST_F(UndoDataTest, RecordDataInsertAndDeleteAreUndoSteps) {
    IXMLDOMNodePtr reference = SelectSingle(layout_.instance, u"/data/row[1]");
    IXMLDOMDocument2Ptr source = LoadDoc("<row>new</row>");
    {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Add"), false);
        EXPECT_TRUE(doc_->RecordDataInsertElement(DocumentElement(source), reference, false));
    }
    EXPECT_EQ(Instance(), "<data><row>1</row><row>new</row><row a=\"x\">2</row><other/></data>");
    {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Remove"), false);
        EXPECT_TRUE(doc_->RecordDataDeleteElement(SelectSingle(layout_.instance, u"/data/other")));
    }
    doc_->Undo();
    doc_->Undo();
    EXPECT_EQ(Instance(), "<data><row>1</row><row a=\"x\">2</row><other/></data>");
}

// ----- framing

TEST_F(UndoRecordsTest, DetachingTwiceAnswersFalseAndStripsEditorAttributes) {
    // Set directly on the DOM, outside the history, as traces that the editor leaves in the tree.
    IXMLDOMElementPtr(SelectSingle(doc_->dom, kBlock1))->setAttribute(_bstr_t(u"sel"), _variant_t(u"caret"));
    IXMLDOMElementPtr(SelectSingle(doc_->dom, kBlock2))->setAttribute(_bstr_t(u"reffl"), _variant_t(u"1"));
    EXPECT_TRUE(doc_->DetachLayout());
    EXPECT_TRUE(SelectAll(doc_->dom, u"//*[@sel or @reffl]").empty());
    // The flag set by the first call stays set, and a second call finds nothing left to detach.
    EXPECT_FALSE(doc_->DetachLayout());
    EXPECT_TRUE(doc_->TestFlags(kDocLayoutDetached));
}

// The value of sel makes no difference; both "101" and "caret" have to go. The list of editor
// attributes also contains names that are not selection marks, while a normal property such as
// color must not match.
TEST_F(UndoRecordsTest, ClearSelectionMarksRemovesEverySel) {
    IXMLDOMElementPtr(SelectSingle(doc_->dom, kBlock1))->setAttribute(_bstr_t(u"sel"), _variant_t(u"101"));
    IXMLDOMElementPtr(SelectSingle(doc_->dom, kBlock3))->setAttribute(_bstr_t(u"sel"), _variant_t(u"caret"));
    doc_->ClearSelectionMarks();
    EXPECT_TRUE(SelectAll(doc_->dom, u"//*[@sel]").empty());
    EXPECT_TRUE(IsEditorAttribute(u"xml:space"));
    EXPECT_TRUE(IsEditorAttribute(u"currently_visible_multi_case"));
    EXPECT_FALSE(IsEditorAttribute(u"d"));
    EXPECT_FALSE(IsEditorAttribute(u"color"));
}

} // namespace
