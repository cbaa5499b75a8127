// Undo gives back exactly what was there: insertions undone after later commands merged
// or split the text around them, splits inside elements of another namespace, deleted
// text before a nested element of the same name, and the short command sequences on
// laid-out forms that once lost text or had their undo refused.
#include "core/document/tests/editfixture.h"
#include "core/document/tests/undo_oracle.h"
#include "core/document/layoutlinks.h"
#include "core/layout/chelement.h"
#include "core/layout/llitem.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::u16string FoForm(const std::string& flow) {
    return Expand(
        "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set><fo:simple-page-master "
        "master-name='p'><fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
        "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>" +
        flow + "</fo:flow></fo:page-sequence></fo:root>");
}

class UndoRestoreTest : public EditTest {
protected:
    // Both commands, then two undos: the form as it was; two redos: as it was after both.
    void BothUndone(const char* name, const std::function<void()>& first,
                    const std::function<void()>& second) {
        SCOPED_TRACE(name);
        const std::string before = Canonical(doc_->dom);
        first();
        second();
        const std::string after = Canonical(doc_->dom);
        ASSERT_TRUE(doc_->Undo());
        ASSERT_TRUE(doc_->Undo());
        EXPECT_EQ(Canonical(doc_->dom), before);
        EXPECT_FALSE(doc_->CanUndo());
        ASSERT_TRUE(doc_->Redo());
        ASSERT_TRUE(doc_->Redo());
        EXPECT_EQ(Canonical(doc_->dom), after);
    }
};

} // namespace

TEST_F(UndoRestoreTest, AnInsertionIsUndoneExactlyAfterACommandThatMergedTheTextAroundIt) {
    const std::string flow =
        "<fo:block>Name: <fo:inline formVrn='name'>Ann</fo:inline> town</fo:block>"
        "<fo:block>second <fo:inline>tagged</fo:inline></fo:block>";
    const WCHAR* first = u"/fo:root/fo:page-sequence/fo:flow/fo:block[1]";
    const WCHAR* second = u"/fo:root/fo:page-sequence/fo:flow/fo:block[2]";
    // A text goes into the first paragraph's text, before its field.
    const std::vector<std::pair<const char*, std::function<void()>>> firsts = {
        {"new text",
         [&] { PutCaret(PathOf(first), 2), doc_->InsertNewElement(u"typed", nullptr); }},
        {"text paste",
         [&] {
             PutCaret(PathOf(first), 2);
             EXPECT_TRUE(PastePayload(doc_.get(), u"<clpb>pasted</clpb>"));
         }},
    };
    const std::vector<std::pair<const char*, std::function<void()>>> laters = {
        {"rename", [&] { doc_->RenameElement(Node(second), STRHANDLE(u"fo:inline")); }},
        {"frame",
         [&] {
             PutCaret(PathOf(second), 0), doc_->InsertFrame(RECT{0, 0, 1440, 1440});
         }},
        {"split", [&] { PutCaret(PathOf(second), 3), doc_->SplitElement(); }},
        {"delete node",
         [&] {
             UndoGroupScope scope(doc_.get(), "DeleteUs", true);
             doc_->DeleteNode(Node(second));
         }},
        {"remove tags", [&] { doc_->RemoveContainerTag(Node(u"//fo:block[2]/fo:inline")); }},
    };
    for (const auto& [firstName, firstCommand] : firsts)
        for (const auto& [laterName, laterCommand] : laters) {
            Use(FoForm(flow));
            BothUndone((std::string(firstName) + " then " + laterName).c_str(), firstCommand,
                       laterCommand);
            EXPECT_EQ(Text(u"//fo:inline[@formVrn]"), "Ann") << firstName << " then " << laterName;
        }
}

TEST_F(UndoRestoreTest, ASplitInsideAnElementOfNoNamespaceKeepsItsNamespaceAndUndoJoinsTheHalves) {
    for (const std::string root : {"fo:root xmlns:fo='{fo}'", "root xmlns='{fo}'"}) {
        const std::string p = root[0] == 'f' ? "fo:" : "";
        Use(Expand("<" + root + " xmlns:fm='{fm}'><" + p + "page-sequence><" + p + "flow><" + p +
                   "block>x <note xmlns=''>one <b>two</b></note></" + p + "block></" + p +
                   "flow></" + p + "page-sequence></" + root.substr(0, root.find(' ')) + ">"));
        const std::u16string b = PathOf(u"//*[local-name()='b']");
        OneStep(root.c_str(), "SplitElementundostring", [&] {
            PutCaret(b, 1);
            EXPECT_TRUE(doc_->SplitElement());
            const std::vector<IXMLDOMNodePtr> halves =
                SelectAll(doc_->dom, u"//*[local-name()='b']");
            ASSERT_EQ(halves.size(), 2u);
            for (const IXMLDOMNodePtr& half : halves)
                EXPECT_EQ(Narrow(NodeNamespaceUri(half)), "");
            EXPECT_EQ(Narrow(NodeText(halves[0])), "t");
            EXPECT_EQ(Narrow(NodeText(halves[1])), "wo");
        });
    }
}

TEST_F(UndoRestoreTest, TextDeletedBeforeANestedElementOfTheSameNameComesBackBeforeIt) {
    Use(FoForm("<fo:block><fo:basic-link internal-destination='a'>#target<fo:basic-link "
               "internal-destination='b'>abc</fo:basic-link></fo:basic-link></fo:block>"));
    const std::u16string outer = PathOf(u"//fo:block/fo:basic-link");
    OneStep("delete #target", "DeleteUs", [&] {
        Select(outer, 0, 7);
        EXPECT_TRUE(doc_->DeleteSelection());
    });
    EXPECT_EQ(Narrow(NodeXml(Node(u"//fo:block/fo:basic-link/text()"))), "#target");
}

// ----- short sequences on laid-out forms and on the DOM alone

namespace {

struct ShortSequence {
    const char* name;
    std::u16string form;
    std::vector<EditStep> steps;
    bool laidOutToo = true;
};

} // namespace

TEST(UndoShortSequences, TypingInsertingAndSplittingUndoToTheForm) {
    const std::u16string notice = ReadSampleForm("address-notice.fo");
    const std::u16string market = ReadSampleForm("market-stall-application.fo");
    const std::u16string links =
        FoForm("<fo:block><fo:basic-link internal-destination='a'>#target<fo:basic-link "
               "internal-destination='b'>abc</fo:basic-link></fo:basic-link></fo:block>");
    const std::u16string paragraphs = FoForm(
        "<fo:block>first paragraph</fo:block><fo:block>ab<fo:inline>cd</fo:inline>ef</fo:block>");
    // The address notice's body: 0 the title, 1 "Name:", 2 its empty field, 3 "New address:".
    const std::vector<ShortSequence> sequences = {
        {"three text insertions then undo",
         paragraphs,
         {EditStep{EditKind::kInsertText, 0, 3}, EditStep{EditKind::kInsertText, 0, 5},
          EditStep{EditKind::kInsertText, 1, 1}, EditStep{EditKind::kUndo}}},
        {"typing at the end of an element then undo",
         paragraphs,
         {EditStep{EditKind::kType, 0, 15, 2}, EditStep{EditKind::kUndo}}},
        {"typing at the end of an inline element then undo",
         paragraphs,
         {EditStep{EditKind::kType, 2, 2, 2}, EditStep{EditKind::kUndo}}},
        {"typing into an empty field then undo",
         notice,
         {EditStep{EditKind::kType, 2, 0, 2}, EditStep{EditKind::kUndo}}},
        {"typing into an empty field, its place counted from the field's end, then undo",
         notice,
         {EditStep{EditKind::kType, 2, 0, 4}, EditStep{EditKind::kUndo}}},
        {"typing at the end of a paragraph, counted from its end, then undo",
         paragraphs,
         {EditStep{EditKind::kType, 0, 15, 5}, EditStep{EditKind::kUndo}}},
        {"typing after a field's label then undo",
         notice,
         {EditStep{EditKind::kType, 1, 6, 1}, EditStep{EditKind::kUndo}}},
        {"a split where loading left the caret then undo",
         notice,
         {EditStep{EditKind::kSplit, 0, 0, 0, true}, EditStep{EditKind::kUndo}}},
        {"a split where loading left the caret",
         paragraphs,
         {EditStep{EditKind::kSplit, 0, 0, 0, true}}},
        {"three new texts then undo",
         paragraphs,
         {EditStep{EditKind::kNewText, 0, 3}, EditStep{EditKind::kNewText, 0, 5},
          EditStep{EditKind::kNewText, 1, 1}, EditStep{EditKind::kUndo}}},
        {"typing where an insertion left the caret, at the end of its element, then undo",
         notice,
         {EditStep{EditKind::kNewText, 23, 7}, EditStep{EditKind::kType, 19, 0, 4, true},
          EditStep{EditKind::kUndo}}},
        {"text inserted where a snippet put the caret, then a frame",
         notice,
         {EditStep{EditKind::kSnippet, 17, 19, 2}, EditStep{EditKind::kInsertText, 50, 0, 5, true},
          EditStep{EditKind::kFrame, 58, 22, 2}}},
        {"text inserted where a table put the caret, then another table",
         notice,
         {EditStep{EditKind::kTable, 60, 27, 5}, EditStep{EditKind::kInsertText, 43, 0, 3, true},
          EditStep{EditKind::kTable, 34, 31, 3}}},
        {"a deletion redone over text that undo left in pieces",
         GeneratedForm(1),
         {EditStep{EditKind::kSplit, 29, 22, 3}, EditStep{EditKind::kInsertText, 22, 26, 3},
          EditStep{EditKind::kPaste, 47, 0, 4, true}, EditStep{EditKind::kPaste, 50, 29, 5},
          EditStep{EditKind::kDeleteNode, 57, 20, 3}, EditStep{EditKind::kUndo},
          EditStep{EditKind::kDeleteRange, 32, 0, 4}},
         false},
        {"a paste into a paragraph then renaming another",
         notice,
         {EditStep{EditKind::kPaste, 1, 1, 4}, EditStep{EditKind::kRename, 36, 13}}},
        {"deleting the text before a nested link of the same name then undo",
         links,
         {EditStep{EditKind::kDeleteRange, 1, 0, 6}, EditStep{EditKind::kUndo}}},
        // Places are counted in the DOM's characters: the blank the display drops before
        // an empty field and the field's placeholder count as the DOM has them.
        {"text inserted in a label before an empty field",
         notice,
         {EditStep{EditKind::kInsertText, 1, 24, 4}}},
        {"typing counted from the end of a label before an empty field",
         notice,
         {EditStep{EditKind::kType, 48, 12, 3}}},
        {"text exempted from a label before an empty field",
         notice,
         {EditStep{EditKind::kExempt, 23, 20, 1}}},
        {"text inserted before an empty field in a default namespace",
         ReadSampleForm("default-namespace.fo"),
         {EditStep{EditKind::kInsertText, 22, 26, 3}}},
        {"a split then text inserted before an empty field",
         GeneratedForm(2),
         {EditStep{EditKind::kSplit, 29, 22, 3}, EditStep{EditKind::kInsertText, 22, 26, 3}}},
        {"typing in a paragraph with an empty field",
         GeneratedForm(1),
         {EditStep{EditKind::kType, 30, 14, 2}}},
        {"new content then typing in a paragraph with an empty field",
         GeneratedForm(2),
         {EditStep{EditKind::kReplaceContent, 31, 20, 1}, EditStep{EditKind::kType, 30, 14, 2}}},
        {"snippets, inserted text and typing from a paragraph's end",
         GeneratedForm(3),
         {EditStep{EditKind::kSnippet, 5, 20, 1}, EditStep{EditKind::kInsertText, 37, 29, 2},
          EditStep{EditKind::kSnippet, 0, 6, 1}, EditStep{EditKind::kType, 34, 28, 4}}},
        // Text typed into a run whose DOM text holds line feeds: the DOM's own white
        // space outside the typed place stays as it was.
        {"typing into a paragraph whose text holds line feeds",
         market,
         {EditStep{EditKind::kType, 21, 8, 4}}},
        {"an exemption, a frame and a split, then a deletion across line feeds",
         market,
         {EditStep{EditKind::kExempt, 14, 23, 2}, EditStep{EditKind::kFrame, 29, 4, 5},
          EditStep{EditKind::kSplit, 5, 4, 3}, EditStep{EditKind::kDeleteRange, 25, 4, 2}}},
        {"a new element around a range of text that follows an element",
         FoForm("<fo:block><fo:character character='x'/> Forward address</fo:block>"),
         {EditStep{EditKind::kNewElement, 0, 9, 5}}},
        // A table inside a number field: showing its blank cells is no edit.
        {"new content, an exemption, then a table inside a number field",
         market,
         {EditStep{EditKind::kReplaceContent, 16, 25}, EditStep{EditKind::kExempt, 4, 22, 3},
          EditStep{EditKind::kTable, 63, 23, 5}}},
        // The count of a paragraph's own text runs past what it shows (a snippet's text
        // is not the paragraph's): undo finds the text in the DOM the same way.
        {"a snippet, text inserted past the shown end, then a rename",
         ReadSampleForm("default-namespace.fo"),
         {EditStep{EditKind::kSnippet, 19, 23, 3}, EditStep{EditKind::kInsertText, 49, 20, 4},
          EditStep{EditKind::kRename, 20, 25, 5}}},
        // Text inserted right after an element whose parent shows no text of its own:
        // redo puts it there again, not at the end of the element.
        {"new contents, a new element, a split, emptied text, then text after a link",
         GeneratedForm(1),
         {EditStep{EditKind::kReplaceContent, 44, 14, 4},
          EditStep{EditKind::kReplaceContent, 9, 0, 2}, EditStep{EditKind::kNewElement, 34, 18, 2},
          EditStep{EditKind::kSplit, 14, 7, 2}, EditStep{EditKind::kReplaceText, 26, 10},
          EditStep{EditKind::kInsertText, 1, 24, 4}}},
        {"a snippet then a new element around a range",
         notice,
         {EditStep{EditKind::kSnippet, 37, 2, 3}, EditStep{EditKind::kNewElement, 48, 29, 5}}},
        {"a snippet then inserted text",
         notice,
         {EditStep{EditKind::kSnippet, 5, 20, 1}, EditStep{EditKind::kInsertText, 37, 29, 2}}},
        {"a snippet, a frame, then a new element around a range",
         market,
         {EditStep{EditKind::kSnippet, 0, 6, 1}, EditStep{EditKind::kFrame, 29, 25, 1},
          EditStep{EditKind::kNewElement, 27, 26, 5}}},
        {"a rename then typing counted from a field's end",
         ReadSampleForm("default-namespace.fo"),
         {EditStep{EditKind::kRename, 20, 25, 5}, EditStep{EditKind::kType, 50, 4, 4}}},
        {"inserted text then renaming the element at the caret",
         ReadSampleForm("default-namespace.fo"),
         {EditStep{EditKind::kInsertText, 25, 29, 2}, EditStep{EditKind::kRename, 49, 0, 0, true}}},
        {"a new element, new text and typing where they left the caret",
         GeneratedForm(2),
         {EditStep{EditKind::kNewElement, 7, 22, 3}, EditStep{EditKind::kNewText, 41, 0, 0, true},
          EditStep{EditKind::kType, 61, 0, 5, true}}},
        {"a split, a deleted node undone, a table and an exemption",
         GeneratedForm(1),
         {EditStep{EditKind::kSplit, 29, 22, 3}, EditStep{EditKind::kDeleteNode, 57, 20, 3},
          EditStep{EditKind::kUndo}, EditStep{EditKind::kTable, 62, 17},
          EditStep{EditKind::kExempt, 34, 17, 5}}},
        {"a split, inserted text undone, then a deletion",
         GeneratedForm(4),
         {EditStep{EditKind::kSplit, 29, 22, 3}, EditStep{EditKind::kInsertText, 22, 26, 3},
          EditStep{EditKind::kUndo}, EditStep{EditKind::kDeleteRange, 33, 4}}},
        {"new content, an exemption, a split at the caret and a deletion",
         market,
         {EditStep{EditKind::kReplaceContent, 7, 15}, EditStep{EditKind::kExempt, 2, 22, 5},
          EditStep{EditKind::kSplit, 34, 0, 1, true}, EditStep{EditKind::kDeleteRange, 38, 27, 1}}},
        // Text inserted where a snippet put the caret is named by its element, not by the
        // snippet's caret mark, which cleaning the element's attributes then removes.
        {"text inserted where a snippet put the caret, then its attributes cleaned",
         GeneratedForm(3),
         {EditStep{EditKind::kNewText, 20, 0, 1, true}, EditStep{EditKind::kRemoveTags, 33, 5, 2},
          EditStep{EditKind::kSplit, 25, 6, 4}, EditStep{EditKind::kPaste, 48, 0, 4, true},
          EditStep{EditKind::kSnippet, 17, 19, 2}, EditStep{EditKind::kInsertText, 50, 0, 5, true},
          EditStep{EditKind::kNewElement, 48, 18, 4},
          EditStep{EditKind::kCleanAttributes, 47, 17, 2}}},
        // Typing where loading left the caret puts text before the flow, where nothing
        // shows it: its undo makes no second set of items for the flow, so that an edit
        // still pending in the flow's own items is kept.
        {"typing before the flow, elements inside a check box, then typing in the flow",
         notice,
         {EditStep{EditKind::kType, 47, 0, 3, true}, EditStep{EditKind::kSnippet, 35, 18, 2},
          EditStep{EditKind::kNewElement, 4, 0, 4, true}, EditStep{EditKind::kType, 29, 31, 3}}},
        // All the text a paragraph shows, whose DOM text holds a blank more before it.
        {"deleting all the shown text of a paragraph that starts with a blank",
         FoForm("<fo:block>one</fo:block><fo:block> th</fo:block>"),
         {EditStep{EditKind::kDeleteRange, 1, 1, 1}}},
        // Undo puts a number field's characters back although the field is not being
        // edited: only typing into it is refused.
        {"a snippet then a deletion in a number field",
         market,
         {EditStep{EditKind::kSnippet, 19, 23, 3}, EditStep{EditKind::kDeleteRange, 21, 1, 1}}},
        // Text typed into a page master (the oracle's commands reach the masters in a form
        // whose flow holds no element): nothing shows it there.
        {"new content in a page master, then typing there",
         GeneratedForm(4),
         {EditStep{EditKind::kRemoveTags, 28, 2, 3}, EditStep{EditKind::kDeleteNode, 6, 15, 2},
          EditStep{EditKind::kReplaceContent, 31, 20, 1},
          EditStep{EditKind::kType, 56, 0, 4, true}}},
        {"deleting a paragraph's text with the blank before it",
         FoForm("<fo:block>one</fo:block><fo:block> th</fo:block>"),
         {EditStep{EditKind::kDeleteRange, 1, 0, 2}}},
        // A split where loading left the caret splits the page sequence: text typed
        // afterwards into a table's cell is written back like any other.
        {"a split where loading left the caret, a table, then typing into its cell",
         ReadSampleForm("default-namespace.fo"),
         {EditStep{EditKind::kSplit, 0, 0, 0, true}, EditStep{EditKind::kTable, 0, 1, 8},
          EditStep{EditKind::kType, 0, 0, 2, true}}},
    };
    for (const ShortSequence& sequence : sequences) {
        for (bool layout : {false, true}) {
            if (layout && !sequence.laidOutToo) continue;
            // The commands change the form (the check is not passed by doing nothing);
            // only a laid-out form has a caret where loading left it.
            OracleDocument opened(sequence.form, layout);
            const std::string original = CanonicalXml(opened.Doc());
            std::vector<EditStep> commands = sequence.steps;
            if (commands.back().kind == EditKind::kUndo) commands.pop_back();
            for (const EditStep& step : commands)
                ApplyStep(opened.Doc(), step, nullptr);
            if (layout || !sequence.steps.front().keepCaret) {
                EXPECT_NE(CanonicalXml(opened.Doc()), original)
                    << sequence.name << (layout ? " (laid out)" : "");
            }

            const UndoVerdict verdict = CheckUndoRedo(sequence.form, layout, sequence.steps);
            EXPECT_TRUE(verdict.ok)
                << sequence.name << (layout ? " (laid out): " : " (DOM only): ") << verdict.failure;
        }
    }
}

// Found by the long laid-out sweep: a table inserted with the caret inside a table row
// (between its cells) went into the row beside the cells, and laying the row out again
// never ended. The table goes into the row's first cell; the check runs in a child
// process under a time bound, so that a layout that does not end fails instead of hanging.
TEST(UndoShortSequences, ATableInsertedInsideATableRowGoesIntoACell) {
    const std::vector<EditStep> steps = {
        EditStep{EditKind::kExempt, 23, 20, 1},     EditStep{EditKind::kSnippet, 62, 20, 5},
        EditStep{EditKind::kDeleteNode, 42, 11, 3}, EditStep{EditKind::kTable, 42, 27},
        EditStep{EditKind::kNewText, 34, 25, 2},    EditStep{EditKind::kDeleteNode, 60, 31, 5},
        EditStep{EditKind::kTable, 22, 13, 3}};
    const std::u16string form = GeneratedForm(1);
    {
        OracleDocument opened(form, false);
        for (const EditStep& step : steps)
            ApplyStep(opened.Doc(), step, nullptr);
        EXPECT_EQ(SelectAll(opened.Doc()->dom, u"//fo:table").size(), 3u);
        EXPECT_FALSE(
            SelectSingle(opened.Doc()->dom, u"//fo:table-row/*[not(self::fo:table-cell)]"));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(30);
        _exit(CheckUndoRedo(form, true, steps).ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "the layout did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Found by the editing fuzz target: a split where loading leaves the caret (the page
// sequence splits) made the document element's items again, and with them a second set
// of items for the flow that the flow's DOM nodes then led to instead of the shown ones;
// text typed into the shown items was never written back, and redo gave more than the
// edited form. The flow keeps its shown items.
TEST(UndoShortSequences, ASplitOfThePageSequenceKeepsTheShownFlowItems) {
    for (const char* name :
         {"address-notice.fo", "default-namespace.fo", "market-stall-application.fo"}) {
        SCOPED_TRACE(name);
        OracleDocument opened(ReadSampleForm(name), true);
        DOC* doc = opened.Doc();
        IXMLDOMNodePtr flow = SelectSingle(doc->dom, u"//fo:flow");
        ASSERT_EQ(NodeLayoutElement(doc, flow), doc->BodyRoot());
        ASSERT_TRUE(doc->SplitElement());
        EXPECT_EQ(SelectAll(doc->dom, u"/fo:root/fo:page-sequence").size(), 2u);
        EXPECT_EQ(NodeLayoutElement(doc, flow), doc->BodyRoot());
        // The document element's items only start the stream: none of the flow's is there.
        auto* text = static_cast<CHAROVERIDE*>(doc->StreamRoot());
        while (text != nullptr && !text->IsTextItem())
            text = text->Next();
        EXPECT_EQ(text, nullptr);
    }
}

// Found by the editing fuzz target: clearing the fields of the document element (an
// element that is no field loses its text) took all the text of the flow, and its undo
// put the page structure back as new nodes that no item showed; a split undone before
// left redo refused. The page structure is not cleaned, whichever command asks.
TEST(UndoShortSequences, ThePageStructureIsNotCleaned) {
    OracleDocument opened(ReadSampleForm("default-namespace.fo"), true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    CHELEMENT* field = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//*[@formVrn]"));
    ASSERT_NE(field, nullptr);
    doc->ActivePos().cursor.document = doc;
    doc->ActivePos().Set(field->Next(), 7);
    doc->SetRangeSelected(0);
    doc->ExemptFromElement();
    ASSERT_TRUE(doc->Undo());
    doc->ActivePos().Set(doc->StreamRoot(), 0);
    doc->SetRangeSelected(0);
    doc->ClearFormFields(DocumentElement(doc->dom));
    EXPECT_FALSE(doc->CleanElement(SelectSingle(doc->dom, u"//fo:flow")));
    doc->DeleteSelection();
    EXPECT_EQ(CanonicalXml(doc), original);
    const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
    EXPECT_TRUE(verdict.ok) << verdict.failure;
}

// Clearing every field of a form is one step that undo takes back to the form byte for
// byte and redo repeats exactly: fields between text and other markup, fields of a
// repeated section standing several times, and fields that also get new attributes.
TEST(UndoShortSequences, ClearingAllFieldsIsUndoneAndRedoneExactly) {
    const std::string section =
        "<fo:block formVrnrepe='row' formVrnmaxoccurs='5'>Name <fo:inline formVrn='name'>Ann"
        "</fo:inline>, born <fo:inline formVrndate='d' formVrndatevalue='2001-02-03'>3.2.2001"
        "</fo:inline> <fo:character formVrnchkbx='c' formVrnstate='checked' character='8864'/>"
        "</fo:block>";
    struct Case {
        const char* name;
        std::u16string form;
    };
    const Case cases[] = {
        {"mixed content",
         FoForm("<fo:block>One <fo:inline formVrn='a'>first</fo:inline> two <fo:inline "
                "font-weight='bold'>bold <fo:inline formVrn='b'>inner</fo:inline> tail</fo:inline>"
                "<fo:inline formVrnnumber='n'>12</fo:inline>three <fo:inline formVrn='c' "
                "formVrndefault='Default'>typed</fo:inline></fo:block>")},
        {"repeated sections", FoForm("<fo:block>Rows</fo:block>" + section + section + section +
                                     "<fo:block>After <fo:inline formVrn='z'>last</fo:inline>"
                                     "</fo:block>")},
        {"sample form", ReadSampleForm("market-stall-application.fo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OracleDocument opened(c.form, true);
        ASSERT_TRUE(opened.Loaded());
        DOC* doc = opened.Doc();
        doc->ClearUndoHistory();
        const std::string original = CanonicalXml(doc);
        {
            UndoGroupScope group(doc, "CelanFieldsUS", true);
            for (const IXMLDOMNodePtr& field :
                 SelectAll(doc->dom, u"//*[@formVrn or @formVrnnumber or @formVrndate or "
                                     u"@formVrnchkbx or @formVrnlist or @formVrnindexlist]"))
                doc->ClearFormFields(field);
        }
        EXPECT_NE(CanonicalXml(doc), original);
        const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
        EXPECT_TRUE(verdict.ok) << verdict.failure;
    }
}

// Found by the editing fuzz target: a selection from the document element's start to the
// end of the form, exempted, took the document element with it (and with it the form).
TEST(UndoShortSequences, TheDocumentElementIsNeverDeletedNorGivenSiblings) {
    OracleDocument opened(ReadSampleForm("default-namespace.fo"), true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    auto atStart = [&]() {
        doc->ActivePos().cursor.document = doc;
        doc->ActivePos().Set(doc->StreamRoot(), 0);
        doc->SetRangeSelected(0);
    };
    atStart();
    doc->InsertText(u"aa");
    atStart();
    doc->ExemptFromElement();
    for (char16_t c : std::u16string(u" atext ")) {
        UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
        doc->InsertTypedChar(c);
    }
    EXPECT_EQ(NodeName(DocumentElement(doc->dom)), u"root");
    EXPECT_EQ(CanonicalXml(doc).rfind("<root", 0), 0u);
    const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
    EXPECT_TRUE(verdict.ok) << verdict.failure;

    // Nor does a deletion of the document element itself happen.
    EXPECT_FALSE(doc->DeleteNode(DocumentElement(doc->dom)));
    EXPECT_EQ(NodeName(DocumentElement(doc->dom)), u"root");
}

// Found by the editing fuzz target: text typed where loading leaves the caret (before the
// flow) or into an element of the page masters went where nothing shows it, and redo
// put its blanks and tabs back in another order. Such typing changes nothing.
TEST(UndoShortSequences, TextIsNeverTypedWhereNothingShowsIt) {
    OracleDocument opened(ReadSampleForm("address-notice.fo"), true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    auto type = [&](const std::u16string& text) {
        for (char16_t c : text) {
            UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
            doc->InsertTypedChar(c);
        }
        UndoGroupScope scope(doc, STRHANDLE(u"InsertTextUs"), true);
        EXPECT_FALSE(doc->InsertText(u"more"));
    };
    type(u" \t text ");
    doc->ActivePos().cursor.document = doc;
    ASSERT_TRUE(doc->ActivePos().SetFromRecord(MakePosition(u"//fo:region-body", 0, 1)) ||
                doc->ActivePos().hasRecord);
    type(u"ab");
    // On the document element's own items, which only start the stream: text put at the
    // element's end would stand after the page sequence.
    for (int at : {0, 1}) {
        doc->ActivePos().Set(doc->StreamRoot(), at);
        doc->SetRangeSelected(0);
        type(u"xy");
        auto* end = static_cast<CHAROVERIDE*>(doc->StreamRoot())->EndItem();
        doc->ActivePos().Set(end, at);
        type(u"xy");
    }
    EXPECT_EQ(CanonicalXml(doc), original);
    EXPECT_FALSE(doc->CanUndo());
}

// Found by the editing fuzz target: a table or a new element inserted where loading
// leaves the caret went before the flow, and typing into it kept only its first character.
TEST(UndoShortSequences, NothingIsInsertedWhereNothingShowsIt) {
    const std::vector<std::pair<const char*, std::function<bool(DOC*)>>> insertions = {
        {"table", [](DOC* doc) { return doc->InsertTable(3, 1); }},
        {"new element", [](DOC* doc) { return doc->InsertNewElement(u"text ", u"fo:inline"); }},
        {"new text", [](DOC* doc) { return doc->InsertNewElement(u"text ", nullptr); }},
        {"paste", [](DOC* doc) { return PastePayload(doc, u"<clpb>pasted</clpb>"); }},
    };
    for (const auto& [name, insert] : insertions) {
        OracleDocument opened(ReadSampleForm("address-notice.fo"), true);
        DOC* doc = opened.Doc();
        doc->ClearUndoHistory();
        const std::string original = CanonicalXml(doc);
        EXPECT_FALSE(insert(doc)) << name;
        EXPECT_EQ(CanonicalXml(doc), original) << name;
        EXPECT_FALSE(doc->CanUndo()) << name;
    }
}

// Found by the editing fuzz target: characters typed into a number field that is not being
// edited stayed in its run, which writes back only once the field is activated: the DOM
// kept the first of them and undo was refused. Such typing changes nothing.
TEST(UndoShortSequences, ANumberFieldNotBeingEditedTakesNoTyping) {
    for (const char* value : {"48", ""}) {
        OracleDocument opened(FoForm(std::string("<fo:block>Qty: <fo:inline formVrnnumber='qty' "
                                                 "formVrnformat='#,##0'>") +
                                     value + "</fo:inline></fo:block>"),
                              true);
        DOC* doc = opened.Doc();
        doc->ClearUndoHistory();
        const std::string original = CanonicalXml(doc);
        doc->ActivePos().cursor.document = doc;
        ASSERT_TRUE(doc->ActivePos().SetFromRecord(MakePosition(
            u"/fo:root[1]/fo:page-sequence[1]/fo:flow[1]/fo:block[1]/fo:inline[1]", 0, 1)));
        doc->SetRangeSelected(0);
        for (char16_t c : std::u16string(u"xy z")) {
            UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
            doc->InsertTypedChar(c);
        }
        EXPECT_EQ(CanonicalXml(doc), original) << value;
        EXPECT_FALSE(doc->CanUndo()) << value;
    }
}

// Found by the editing fuzz target on the market-stall form: after a split where loading
// leaves the caret (the flow's start; the page sequence is split) and a new element at
// the end of the last table's last row, ends the wrong way round (the active one there,
// the other at the first flow's start) deleted everything after the table, where such
// ends must delete nothing; and exempting at that caret with no range selected deleted
// that range as well. Redo then did not give the edited form back.
TEST(UndoShortSequences, EndsTheWrongWayRoundDeleteNothing) {
    for (bool rangeSelected : {true, false}) {
        SCOPED_TRACE(rangeSelected ? "deleting the selection" : "exempting at the caret");
        OracleDocument opened(ReadSampleForm("market-stall-application.fo"), true);
        DOC* doc = opened.Doc();
        doc->ClearUndoHistory();
        const std::string original = CanonicalXml(doc);
        ASSERT_TRUE(doc->SplitElement());
        CHELEMENT* block = NodeLayoutElement(
            doc, SelectSingle(doc->dom, u"//fo:table-row[26]/fo:table-cell[1]/fo:block"));
        ASSERT_NE(block, nullptr);
        CHAROVERIDE* text = block->Next();
        while (text != nullptr && !text->IsTextItem())
            text = text->Next();
        ASSERT_NE(text, nullptr);
        doc->ActivePos().Set(text, 2);
        doc->SetRangeSelected(0);
        doc->InsertNewElement(u"text ", u"fo:inline");
        const size_t after = SelectAll(doc->dom, u"//fo:table[1]/following-sibling::*").size();
        ASSERT_GT(after, 0u);
        doc->SetRangeSelected(rangeSelected ? 1 : 0);
        rangeSelected ? doc->DeleteSelection() : doc->ExemptFromElement();
        EXPECT_EQ(SelectAll(doc->dom, u"//fo:table[1]/following-sibling::*").size(), after);
        const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
        EXPECT_TRUE(verdict.ok) << verdict.failure;
    }
}

// Found by the editing fuzz target: a selection whose end stood in a paragraph's text when
// that text was replaced by a shorter one kept its record of the old place, past the new
// text's end, while the cursor showed the end; a deletion of the selection then named a
// range that reached into the next paragraph.
TEST(UndoShortSequences, ReplacedTextLeavesNoPlacePastItsEnd) {
    OracleDocument opened(ReadSampleForm("default-namespace.fo"), true);
    DOC* doc = opened.Doc();
    IXMLDOMNodePtr first = SelectSingle(doc->dom, u"//fo:block[1]");
    CHELEMENT* shown = NodeLayoutElement(doc, first);
    ASSERT_NE(shown, nullptr);
    doc->ActivePos().cursor.document = doc;
    doc->ActivePos().Set(shown->Next(), 25);
    doc->SetRangeSelected(0);
    ASSERT_EQ(doc->ActivePos().ToRecordNearest().count, 25);
    ASSERT_TRUE(doc->ReplaceElementText(first, u"new words here"));
    const PositionRecord record = doc->ActivePos().ToRecordNearest();
    EXPECT_EQ(std::u16string(record.xpath.Text()), GetNodeXPath(first).Text());
    EXPECT_EQ(record.count, 14);
}

// Found by the editing fuzz target: a table inside a number field shows the text typed
// between its cells as the field's run, which writes nothing back while the field is at
// rest. The characters typed after the first stayed in that run while the typing's undo
// record counted them in the DOM, and undo was refused.
TEST(UndoShortSequences, TextTypedBetweenTableCellsInsideANumberFieldIsUndone) {
    OracleDocument opened(
        FoForm("<fo:block><fo:inline formVrnnumber='q' formVrnformat='#,##0'>5<fo:table><fo:table-"
               "body><fo:table-row><fo:table-cell/><fo:table-cell/></fo:table-row></fo:table-"
               "body></fo:table></fo:inline></fo:block>"),
        true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    const STRHANDLE row = GetNodeXPath(SelectSingle(doc->dom, u"//fo:table-row"));
    DocPosition& active = doc->ActivePos();
    active.record = MakePosition(row.Text(), 0, PositionRecord::kInside);
    active.hasRecord = 1;
    doc->SetRangeSelected(0);
    for (char16_t c : std::u16string(u"abc")) {
        UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
        doc->InsertTypedChar(c);
    }
    const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
    EXPECT_TRUE(verdict.ok) << verdict.failure;
}

// Found by the undo sequences on a generated form: new text inserted at the end of an
// element's text stands in a run of its own, and a place just after the old text lies at
// the end of the old run as well as at the start of the new one. Deleting the first
// characters of the new text from there (a range or an exemption) took the whole old run
// instead, because as many characters went as the old run held; undo then left the wrong
// text.
TEST(UndoShortSequences, DeletingAtTheStartOfTextInsertedAfterARunTakesTheInsertedText) {
    const std::u16string form =
        FoForm("<fo:block><fo:basic-link internal-destination='b'>abc</fo:basic-link> "
               "alpha</fo:block>");
    for (EditKind last : {EditKind::kDeleteRange, EditKind::kExempt}) {
        SCOPED_TRACE(last == EditKind::kDeleteRange ? "deleting a range" : "exempting it");
        // The link is the second element of the flow; "new text" goes after its "abc", and
        // "new" (from 3 to 6) is selected.
        const std::vector<EditStep> steps = {{EditKind::kNewText, 1, 3, 0, false},
                                             {last, 1, 3, 2, false}};
        OracleDocument opened(form, true);
        DOC* doc = opened.Doc();
        for (const EditStep& step : steps)
            ASSERT_TRUE(ApplyStep(doc, step, nullptr));
        const std::string edited = CanonicalXml(doc);
        if (last == EditKind::kDeleteRange) {
            EXPECT_NE(edited.find(">abc text</fo:basic-link>"), std::string::npos) << edited;
        }
        EXPECT_NE(edited.find("abc"), std::string::npos) << edited;
        const UndoVerdict verdict = CheckUndoRedo(form, true, steps);
        EXPECT_TRUE(verdict.ok) << verdict.failure;
    }
}

// Found by the editing fuzz target: after a split of the page sequence, an exemption on
// the document element's own item (no selection, and the document element does not
// split) recorded an empty insertion there, whose placing made the document element's
// content a second time beside the shown flow; a selection on those items, exempted,
// could then be undone but not redone. Such an exemption changes nothing.
TEST(UndoShortSequences, ExemptingOnTheDocumentElementChangesNothing) {
    OracleDocument opened(ReadSampleForm("default-namespace.fo"), true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    ASSERT_TRUE(doc->SplitElement());
    const std::string split = CanonicalXml(doc);
    const std::u16string splitName = doc->GetUndoText().Text();
    doc->ActivePos().cursor.document = doc;
    doc->ActivePos().Set(static_cast<CHAROVERIDE*>(doc->StreamRoot())->Next(), 0);
    doc->SetRangeSelected(0);
    EXPECT_FALSE(doc->ExemptFromElement());
    EXPECT_EQ(CanonicalXml(doc), split);
    EXPECT_EQ(std::u16string(doc->GetUndoText().Text()), splitName);
    // The document element's items still only start the stream.
    auto* text = static_cast<CHAROVERIDE*>(doc->StreamRoot());
    while (text != nullptr && !text->IsTextItem())
        text = text->Next();
    EXPECT_EQ(text, nullptr);
    const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
    EXPECT_TRUE(verdict.ok) << verdict.failure;
}

// Found by the editing fuzz target: a selection inside a run whose display joined runs of
// blanks took as many DOM characters as the display showed, from the start of the
// selection (another text than the one selected), and its undo put back the displayed
// text instead of the DOM's.
TEST(UndoShortSequences, ASelectionOverJoinedBlanksDeletesWhatItShows) {
    const std::u16string form =
        FoForm("<fo:block>New address:      Moving date:      Forward</fo:block>");
    OracleDocument opened(form, true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    CHELEMENT* block = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:block"));
    ASSERT_NE(block, nullptr);
    CHAROVERIDE* run = block->Next();
    ASSERT_TRUE(run != nullptr && run->IsTextItem());
    ASSERT_EQ(std::u16string(run->DisplayText(doc)), u"New address: Moving date: Forward");
    doc->ActivePos().cursor.document = doc;
    doc->OtherPos().cursor.document = doc;
    doc->ActivePos().Set(run, 7);
    doc->OtherPos().Set(run, 29);
    doc->SetRangeSelected(1);
    ASSERT_TRUE(doc->DeleteSelection());
    EXPECT_NE(CanonicalXml(doc).find(">New addward</fo:block>"), std::string::npos)
        << CanonicalXml(doc);
    const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
    EXPECT_TRUE(verdict.ok) << verdict.failure;
}

namespace {

// The first text run inside a laid-out element (nullptr for none).
CHAROVERIDE* FirstTextItem(CHELEMENT* element) {
    CHAROVERIDE* text = element != nullptr ? element->Next() : nullptr;
    while (text != nullptr && !text->IsTextItem())
        text = text->Next();
    return text;
}

} // namespace

// Found by the editing fuzz target: a field split at its end, its paragraph split at its
// end and that split undone, then a new element around a selection from the paragraph's
// text into the field's second half: undo gave the form back, but redo of the new
// element was refused. The first half of the field had no items (the split made none for
// it), so the redone deletion of the range found the field's halves apart from the
// paragraph's items. The first half of a split gets items of its own.
TEST(UndoShortSequences, ANewElementAroundTextAfterSplitsIsRedone) {
    OracleDocument opened(ReadSampleForm("default-namespace.fo"), true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    auto shown = [&](const WCHAR* xpath) {
        return NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
    };
    DocPosition& active = doc->ActivePos();
    DocPosition& other = doc->OtherPos();
    active.cursor.document = other.cursor.document = doc;
    auto splitAtEnd = [&](const WCHAR* xpath) {
        CHELEMENT* element = shown(xpath);
        ASSERT_NE(element, nullptr);
        active.Set(element->EndItem(), 0);
        doc->SetRangeSelected(0);
        ASSERT_TRUE(doc->SplitElement());
    };
    splitAtEnd(u"//fo:block[2]/fo:inline");
    EXPECT_NE(shown(u"//fo:block[2]/fo:inline[1]"), nullptr);
    splitAtEnd(u"//fo:block[2]");
    ASSERT_TRUE(doc->Undo());
    doc->CleanElementAtCaret();
    CHAROVERIDE* from = FirstTextItem(shown(u"//fo:block[2]"));
    CHAROVERIDE* to = FirstTextItem(shown(u"//fo:block[2]/fo:inline[2]"));
    ASSERT_TRUE(from != nullptr && to != nullptr);
    active.Set(from, 10);
    other.Set(to, 6);
    doc->SetRangeSelected(1);
    doc->InsertNewElement(u"&<>aa", u"fo:inline");
    doc->FormatAll();
    const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
    EXPECT_TRUE(verdict.ok) << verdict.failure;
}

// Found by the editing fuzz target on the market-stall form: exempting again and again
// where the previous split leaves the caret (after the first half's field) made the items
// of the whole flow again on nearly every command and on every undo (the first half of a
// split had no items of its own, so the next edit in it laid out its parent whole; an
// exemption without a selection still recorded an empty insertion there; and the join
// that undoes a split dropped the parent's whole content). Sixty such commands took close
// to a minute under the sanitizers. The halves get and give back their own items; the
// flow's other children keep theirs, and undo and redo still give the forms back.
TEST(UndoShortSequences, SplitsAndTheirUndoKeepTheItemsOfTheOtherChildren) {
    OracleDocument opened(ReadSampleForm("market-stall-application.fo"), true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    // A paragraph far from the edits stands for the flow's other children.
    IXMLDOMNodePtr far = SelectSingle(doc->dom, u"//fo:flow/fo:block[last()]");
    const auto identity = [&] { return ItemIdentity(doc, NodeLayoutElement(doc, far)); };
    const DWORD farIdentity = identity();
    ASSERT_NE(farIdentity, 0u);
    CHELEMENT* field =
        NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:flow/fo:block[4]/fo:inline[1]"));
    ASSERT_NE(field, nullptr);
    CHAROVERIDE* text = field->Next();
    while (text != nullptr && !text->IsTextItem())
        text = text->Next();
    ASSERT_NE(text, nullptr);
    doc->ActivePos().cursor.document = doc;
    doc->ActivePos().Set(text, 9);
    doc->SetRangeSelected(0);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(doc->ExemptFromElement());
        EXPECT_NE(NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:flow/fo:block[4]")),
                  nullptr);
        EXPECT_EQ(identity(), farIdentity);
    }
    const std::string edited = CanonicalXml(doc);
    while (doc->CanUndo()) {
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(identity(), farIdentity);
    }
    EXPECT_EQ(CanonicalXml(doc), original);
    while (doc->CanRedo())
        ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(CanonicalXml(doc), edited);
}

// Found by the editing fuzz target: after an exemption where loading leaves the caret
// (the page sequence splits), a new element around the start of the first paragraph's
// text was redone without the rest of that text.
TEST(UndoShortSequences, ANewElementAroundTextAfterAPageSequenceSplitIsRedone) {
    OracleDocument opened(ReadSampleForm("address-notice.fo"), true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    doc->ExemptFromElement();
    CHELEMENT* block = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:flow/fo:block[1]"));
    ASSERT_NE(block, nullptr);
    CHAROVERIDE* text = block->Next();
    ASSERT_TRUE(text != nullptr && text->IsTextItem());
    DocPosition& active = doc->ActivePos();
    DocPosition& other = doc->OtherPos();
    active.cursor.document = other.cursor.document = doc;
    active.Set(text, 0);
    other.Set(text, 20);
    doc->SetRangeSelected(1);
    ASSERT_TRUE(doc->InsertNewElement(u"a", u"fo:inline"));
    doc->FormatAll();
    EXPECT_NE(CanonicalXml(doc).find("<fo:inline>Change of address no</fo:inline>tice"),
              std::string::npos);
    const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
    EXPECT_TRUE(verdict.ok) << verdict.failure;
}

// Found by the editing fuzz target: a deletion from the document element's start to
// text just typed took only the page structure's elements, which stay, and still put the
// caret inside the document element: placing it there made the document element's
// content again beside the shown flow, and the typed character, not yet written back,
// was lost (undo of the typing then took the blank before it). A deletion that takes
// nothing changes nothing.
TEST(UndoShortSequences, ADeletionThatTakesNothingKeepsTypedText) {
    OracleDocument opened(ReadSampleForm("address-notice.fo"), true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    IXMLDOMNodePtr block = SelectSingle(doc->dom, u"//fo:flow/fo:block[4]");
    CHELEMENT* field = NodeLayoutElement(doc, SelectSingle(block, u"fo:inline"));
    ASSERT_NE(field, nullptr);
    DocPosition& active = doc->ActivePos();
    active.cursor.document = doc;
    active.Set(field, 0);
    doc->SetRangeSelected(0);
    {
        UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
        ASSERT_TRUE(doc->InsertTypedChar(u'a'));
    }
    CHELEMENT* shown = NodeLayoutElement(doc, block);
    // The other end stays where the typing left it.
    active.Set(doc->StreamRoot(), 0);
    doc->SetRangeSelected(0);
    EXPECT_FALSE(doc->DeleteSelection());
    EXPECT_EQ(std::u16string(doc->GetUndoText().Text()), u"Typing");
    EXPECT_EQ(NodeLayoutElement(doc, block), shown);
    EXPECT_NE(CanonicalXml(doc), original) << "the typed character stays";
    const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
    EXPECT_TRUE(verdict.ok) << verdict.failure;
}

// Found by the editing fuzz target: a new element around a range from a field's label into
// the field's typed text. The label's DOM text ends in a blank the display drops before
// the field; the range's deletion took only the characters shown, so the blank stayed,
// while its redo (the display laid out again) took it. The deletion takes the DOM's
// characters up to the end of the label's text.
TEST(UndoShortSequences, ARangeFromALabelIntoItsFieldTakesTheBlankTheDisplayDrops) {
    OracleDocument opened(ReadSampleForm("address-notice.fo"), true);
    DOC* doc = opened.Doc();
    doc->ClearUndoHistory();
    const std::string original = CanonicalXml(doc);
    IXMLDOMNodePtr block = SelectSingle(doc->dom, u"//fo:flow/fo:block[4]");
    DocPosition& active = doc->ActivePos();
    DocPosition& other = doc->OtherPos();
    active.cursor.document = other.cursor.document = doc;
    CHAROVERIDE* field = FirstTextItem(NodeLayoutElement(doc, SelectSingle(block, u"fo:inline")));
    ASSERT_NE(field, nullptr);
    active.Set(field, 3);
    doc->SetRangeSelected(0);
    for (char16_t c : std::u16string(u"new words here&<>a")) {
        UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
        doc->InsertTypedChar(c);
    }
    CHAROVERIDE* label = FirstTextItem(NodeLayoutElement(doc, block));
    field = FirstTextItem(NodeLayoutElement(doc, SelectSingle(block, u"fo:inline")));
    ASSERT_TRUE(label != nullptr && field != nullptr);
    ASSERT_EQ(std::u16string(label->DisplayText(doc)), u"Moving date:");
    active.Set(label, 2);
    other.Set(field, 11);
    doc->SetRangeSelected(1);
    doc->InsertNewElement(u"a", u"fo:inline");
    doc->FormatAll();
    EXPECT_NE(CanonicalXml(doc).find("</fo:inline><fo:inline border"), std::string::npos)
        << CanonicalXml(doc);
    const UndoVerdict verdict = UndoToStartAndRedo(doc, original);
    EXPECT_TRUE(verdict.ok) << verdict.failure;
}
