// Editing commands on laid-out sample forms, in sequences that once left pointers to
// freed layout objects behind (item owners, the caret's item, relayout marks) or took
// minutes: each sequence runs to its end without touching a freed object, in time,
// twice in one process.
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/undoaction.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/tests/pagesfixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

std::string SampleForm(const char* file) {
    std::ifstream in(std::filesystem::path(SAMPLE_FORMS_DIR) / file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caret on the flow's item numbered n (its place in the chain, counted round when the
// chain is shorter: an edit the sequence once made may now be refused) at the offset.
void Caret(DOC* doc, int32_t n, int32_t offset) {
    auto* root = static_cast<CHAROVERIDE*>(doc->StreamRoot());
    int32_t count = 0;
    for (CHAROVERIDE* at = root; at != nullptr; at = at->Next())
        ++count;
    ASSERT_GT(count, 0) << "no items";
    auto* item = root;
    for (int32_t place = 0; item != nullptr && place < n % count; ++place)
        item = item->Next();
    ASSERT_NE(item, nullptr) << "no item " << n;
    DocPosition& active = doc->ActivePos();
    active.cursor.document = doc;
    active.Set(item, offset);
    doc->SetRangeSelected(0);
}

// The caret in the element at the path: on its first text item at the offset, or on its
// start when it shows no text of its own.
void CaretIn(DOC* doc, const WCHAR* path, int32_t offset) {
    CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, path));
    ASSERT_NE(element, nullptr) << "no element shown at the path";
    CHAROVERIDE* item = element;
    if (element->Next() != nullptr && element->Next()->IsTextItem()) item = element->Next();
    DocPosition& active = doc->ActivePos();
    active.cursor.document = doc;
    active.Set(item, item == element ? 0 : offset);
    doc->SetRangeSelected(0);
}

// The DOM element of the item the caret stands on.
IXMLDOMNodePtr CaretElement(DOC* doc) {
    auto* item = static_cast<CHAROVERIDE*>(doc->ActivePos().cursor.Item());
    CHELEMENT* owner = item != nullptr ? item->OwnerElement() : nullptr;
    return owner != nullptr ? owner->Node() : nullptr;
}

// Runs the command on the caret's element, as the editor does; nothing without one.
template <class Command> void OnCaretElement(DOC* doc, Command command) {
    if (IXMLDOMNodePtr node = CaretElement(doc)) command(node);
}

struct EditSequence {
    const char* name;
    std::function<std::string()> form;
    std::function<void(DOC*)> commands;
};

void PrintTo(const EditSequence& c, std::ostream* out) {
    *out << c.name;
}

// A long form: paragraphs enough that a cost per layout step over the whole form shows.
std::string LongForm() {
    std::string flow;
    for (int i = 0; i < 1500; ++i)
        flow += "<fo:block>" + Words(3) + "</fo:block>";
    FormSpec f;
    f.flow = flow;
    return MakeForm(f);
}

class EditLifetime : public PagesTest, public ::testing::WithParamInterface<EditSequence> {
protected:
    // A fresh document for each run of the sequence.
    void Renew() {
        DocumentHost::Destroy(doc);
        doc = owner.Make();
    }
};

} // namespace

TEST_P(EditLifetime, RunsToItsEndInTimeTwiceInOneProcess) {
    const EditSequence& c = GetParam();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        Renew();
        ASSERT_TRUE(Load(c.form()));
        const auto start = std::chrono::steady_clock::now();
        c.commands(doc);
        ASSERT_TRUE(doc->FormatAll());
        EXPECT_EQ(doc->formatStack, nullptr);
        EXPECT_GE(Pages(), 1);
        // A tenth of a second here; a search of the whole form at each layout step took
        // seconds (minutes under the sanitizers).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, EditLifetime,
    ::testing::Values(
        // Tables inserted where loading leaves the caret, around an undone inline element.
        // A table at the start of a long form: the caret goes into its first cell.
        EditSequence{"TableAtTheStartOfALongForm", LongForm,
                     [](DOC* doc) { doc->InsertTable(2, 2); }},
        EditSequence{"TablesAroundAnUndoneInline",
                     [] { return SampleForm("market-stall-application.fo"); },
                     [](DOC* doc) {
                         doc->InsertTable(1, 1);
                         doc->ExemptFromElement();
                         doc->InsertNewElement(u"&<>", u"fo:inline");
                         doc->DeleteSelection();
                         doc->Undo();
                         doc->InsertTable(2, 3);
                         doc->DeleteSelection();
                         doc->InsertTable(1, 1);
                     }},
        // Content whose element lost its tags while its items lived on: relayout asked
        // the freed element for the block format.
        EditSequence{"TagsRemovedAfterASplitBesideTables",
                     [] { return SampleForm("default-namespace.fo"); },
                     [](DOC* doc) {
                         doc->DeleteSelection();
                         Caret(doc, 1, 0);
                         OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->DeleteNode(n); });
                         OnCaretElement(
                             doc, [doc](IXMLDOMNode* n) { doc->ReplaceElementText(n, u"text "); });
                         OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->RemoveContainerTag(n); });
                         Caret(doc, 20, 1);
                         doc->InsertTable(1, 2);
                         Caret(doc, 10, 0);
                         doc->InsertTable(1, 3);
                         doc->ExemptFromElement();
                         doc->SplitElement();
                         doc->ExemptFromElement();
                         doc->InsertNewElement(u"text ", u"fo:inline");
                         doc->Undo();
                         OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->RemoveContainerTag(n); });
                     }},
        // Undone and redone deletions of the flow: the caret's item named a run that had
        // been freed without the item hearing of it.
        EditSequence{
            "FlowDeletedAndUndoneAroundATable", [] { return SampleForm("address-notice.fo"); },
            [](DOC* doc) {
                doc->FormatAll();
                OnCaretElement(doc, [doc](IXMLDOMNode* n) {
                    doc->ReplaceElementText(n, u"new words heretext &<>");
                });
                doc->FormatAll();
                doc->Undo();
                OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->DeleteNode(n); });
                doc->Undo();
                for (char16_t c : std::u16string(u"text new words here")) {
                    UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
                    doc->InsertTypedChar(c);
                }
                doc->FormatAll();
                OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->DeleteNode(n); });
                OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->ReplaceElementText(n, u"xy z"); });
                doc->CleanElementAtCaret();
                doc->Undo();
                OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->DeleteNode(n); });
                doc->InsertTable(3, 3);
                doc->SplitElement();
                doc->Undo();
                OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->DeleteNode(n); });
                doc->Undo();
                doc->FormatAll();
                OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->ClearFormFields(n); });
                doc->SplitElement();
                doc->DeleteSelection();
                doc->InsertText(u"text ");
                doc->InsertText(u"new words herexy z");
                doc->Redo();
                doc->FormatAll();
                doc->Undo();
                OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->RemoveContainerTag(n); });
                OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->ReplaceElementText(n, u" "); });
            }},
        // An empty field exempted twice, then the exempted part's tags removed: the table
        // inserted next was laid out beside boxes that still showed the freed items.
        EditSequence{"TableAfterTheTagsOfAnExemptedFieldPartGo",
                     [] { return SampleForm("default-namespace.fo"); },
                     [](DOC* doc) {
                         CaretIn(doc, u"/*[1]/*[2]/*[1]/*[2]/*[1]", 7);
                         doc->ExemptFromElement();
                         CaretIn(doc, u"/*[1]/*[2]/*[1]/*[2]/*[2]", 0);
                         doc->ExemptFromElement();
                         OnCaretElement(doc, [doc](IXMLDOMNode* n) { doc->RemoveContainerTag(n); });
                         doc->InsertTable(1, 1);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A run stays in the box tree until layout reaches it again, while the command that made
// part of the chain again has freed its item already: the run answers no item then,
// never the freed one (whose memory the next item of its size takes).
TEST_F(PagesTest, ABoxWhoseItemWasFreedAnswersNoItem) {
    FormSpec f;
    f.flow = "<fo:block>first words</fo:block><fo:block>second words</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    CHELEMENT* second = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:block[2]"));
    ASSERT_NE(second, nullptr);
    CHAROVERIDE* text = second->Next();
    ASSERT_TRUE(text->IsTextItem());
    BLOCK* run = text->Box();
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->Item(), text);
    RemoveLayoutItems(doc, text, text);
    EXPECT_EQ(run->Item(), nullptr);
    EXPECT_EQ(run->GetItem(), nullptr);
    EXPECT_TRUE(doc->FormatAll());
}
