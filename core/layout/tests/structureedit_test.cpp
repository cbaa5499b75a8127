// Top-level blocks of a multi-page form inserted and deleted through the editing commands
// and the undo history: the items of the blocks that stay are kept, layout restarts where
// the blocks changed (the pages before keep their boxes), and the layout, once finished,
// equals a layout of the same document from scratch.
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/layout/chtext.h"
#include "core/layout/tests/pagesfixture.h"

#include <functional>

namespace {

enum class Where { Start, Middle, End };
enum class Edit { CopyAfter, CopyBefore, Delete, CopyThenUndo, DeleteThenUndo, CopyUndoRedo };

struct StructureCase {
    const char* name;
    int perSection; // 0: paragraphs straight under the flow
    Where where;
    Edit edit;
};

class StructureEditTest : public PagesTest {
protected:
    std::vector<IXMLDOMNodePtr> TopBlocks() { return SelectAll(doc->dom, u"//fo:flow/fo:block"); }

    IXMLDOMNodePtr BlockAt(Where where) {
        const std::vector<IXMLDOMNodePtr> blocks = TopBlocks();
        if (blocks.empty()) return nullptr;
        switch (where) {
        case Where::Start:
            return blocks.front();
        case Where::Middle:
            return blocks[blocks.size() / 2];
        case Where::End:
            break;
        }
        return blocks.back();
    }

    // A copy of the block, as the element-insert command takes it, after or before it.
    bool InsertCopy(IXMLDOMNode* block, bool after) {
        IXMLDOMNodePtr clone;
        block->cloneNode(VARIANT_TRUE, &clone);
        for (const IXMLDOMNodePtr& marked : SelectAll(clone, u"descendant-or-self::*[@di]"))
            IXMLDOMElementPtr(marked)->removeAttribute(_bstr_t(u"di"));
        DocPosition& active = doc->ActivePos();
        active.record = PositionRecord{GetNodeXPath(block), 0,
                                       after ? PositionRecord::kAfter : PositionRecord::kBefore};
        active.hasRecord = 1;
        doc->SetRangeSelected(0);
        return doc->InsertElement(NodeXml(clone).c_str(), PositionRecord{});
    }

    bool Delete(IXMLDOMNode* block) {
        UndoGroupScope group(doc, STRHANDLE(u"Delete"), false);
        return doc->DeleteNode(block);
    }

    // Everything is laid out (a layout that stopped early goes on to the end).
    void Finish() {
        if (doc->Status() & kStatusLazyStopped) doc->ResumeFormat(nullptr);
        ASSERT_FALSE(doc->Status() & kStatusLazyStopped);
    }

    std::string Scratch() {
        doc->FormatAll();
        return DumpAll();
    }
};

class StructureEdit : public StructureEditTest,
                      public ::testing::WithParamInterface<StructureCase> {};

} // namespace

TEST_P(StructureEdit, LayoutAfterTheEditEqualsALayoutFromScratch) {
    const StructureCase& c = GetParam();
    ASSERT_TRUE(Load(MakeForm(Paragraphs(60, 25, c.perSection))));
    ASSERT_GE(Pages(), 6);
    const size_t before = TopBlocks().size();
    IXMLDOMNodePtr block = BlockAt(c.where);
    ASSERT_TRUE(block);
    // The first block's items and box, which a restart where the edit is keeps.
    IXMLDOMNodePtr first = TopBlocks().front();
    CHELEMENT* firstItem = NodeLayoutElement(doc, first);
    BLOCK* firstBox = firstItem != nullptr ? firstItem->Box() : nullptr;
    ASSERT_NE(firstBox, nullptr);

    size_t expected = before;
    switch (c.edit) {
    case Edit::CopyAfter:
    case Edit::CopyBefore:
        ASSERT_TRUE(InsertCopy(block, c.edit == Edit::CopyAfter));
        expected = before + 1;
        break;
    case Edit::Delete:
        ASSERT_TRUE(Delete(block));
        expected = before - 1;
        break;
    case Edit::CopyThenUndo:
        ASSERT_TRUE(InsertCopy(block, true));
        ASSERT_TRUE(doc->Undo());
        break;
    case Edit::DeleteThenUndo:
        ASSERT_TRUE(Delete(block));
        ASSERT_TRUE(doc->Undo());
        break;
    case Edit::CopyUndoRedo:
        ASSERT_TRUE(InsertCopy(block, false));
        ASSERT_TRUE(doc->Undo());
        ASSERT_TRUE(doc->Redo());
        expected = before + 1;
        break;
    }
    EXPECT_EQ(TopBlocks().size(), expected);
    ASSERT_TRUE(SelectAll(doc->dom, u"//*[@reffl]").empty());
    if (c.where != Where::Start && c.edit != Edit::DeleteThenUndo) {
        // Nothing before the edit was made again or laid out again.
        EXPECT_EQ(NodeLayoutElement(doc, first), firstItem);
        EXPECT_EQ(firstItem->Box(), firstBox);
    }
    Finish();
    const std::string incremental = DumpAll();
    EXPECT_EQ(FirstDifference(incremental, Scratch()), "");
}

INSTANTIATE_TEST_SUITE_P(
    TopLevelBlocks, StructureEdit, ::testing::ValuesIn([] {
        std::vector<StructureCase> cases;
        const std::pair<const char*, int> forms[] = {{"Paragraphs", 0}, {"Sections", 6}};
        const std::pair<const char*, Where> places[] = {
            {"AtStart", Where::Start}, {"InMiddle", Where::Middle}, {"AtEnd", Where::End}};
        const std::pair<const char*, Edit> edits[] = {{"CopyAfter", Edit::CopyAfter},
                                                      {"CopyBefore", Edit::CopyBefore},
                                                      {"Delete", Edit::Delete},
                                                      {"CopyThenUndo", Edit::CopyThenUndo},
                                                      {"DeleteThenUndo", Edit::DeleteThenUndo},
                                                      {"CopyUndoRedo", Edit::CopyUndoRedo}};
        static std::vector<std::string> names;
        names.reserve(std::size(forms) * std::size(places) * std::size(edits));
        for (const auto& [form, perSection] : forms)
            for (const auto& [place, where] : places)
                for (const auto& [edit, kind] : edits) {
                    names.push_back(std::string(form) + place + edit);
                    cases.push_back({names.back().c_str(), perSection, where, kind});
                }
        return cases;
    }()),
    [](const auto& info) { return std::string(info.param.name); });

// Many copies at one place, each through the command with its relayout, then every other
// one deleted: the order of the chain and the layout stay those of a fresh layout.
TEST_F(StructureEditTest, ManyCopiesAtOnePlaceLayOutAsFromScratch) {
    ASSERT_TRUE(Load(MakeForm(Paragraphs(40, 20))));
    IXMLDOMNodePtr block = BlockAt(Where::Middle);
    ASSERT_TRUE(block);
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(InsertCopy(block, true)) << i;
    std::vector<IXMLDOMNodePtr> blocks = TopBlocks();
    ASSERT_EQ(blocks.size(), 100u);
    for (size_t i = 21; i < 80; i += 2)
        ASSERT_TRUE(Delete(blocks[i])) << i;
    for (CHAROVERIDE* at = static_cast<CHAROVERIDE*>(doc->BodyRoot()); at && at->Next();
         at = at->Next())
        ASSERT_TRUE(ItemPrecedes(at, at->Next()));
    Finish();
    const std::string incremental = DumpAll();
    EXPECT_EQ(FirstDifference(incremental, Scratch()), "");
}

// Text typed into a paragraph's run reaches the DOM when a block is inserted beside it,
// also after an earlier insert found the flow holding no edit.
TEST_F(StructureEditTest, TextTypedBetweenInsertsIsWrittenToTheDom) {
    ASSERT_TRUE(Load(MakeForm(Paragraphs(30, 20))));
    std::vector<IXMLDOMNodePtr> blocks = TopBlocks();
    ASSERT_TRUE(InsertCopy(blocks[20], true));
    CHELEMENT* typedInto = NodeLayoutElement(doc, blocks[10]);
    ASSERT_NE(typedInto, nullptr);
    CHTEXT* run = typedInto->FirstText();
    ASSERT_NE(run, nullptr);
    run->DisplayText(doc);
    ASSERT_TRUE(run->InsertText(u"QQ", 0));
    doc->MarkRelayout(PositionRecord{GetNodeXPath(blocks[10]), 0, PositionRecord::kInside}, 1, 1);
    ASSERT_TRUE(InsertCopy(blocks[20], true));
    EXPECT_EQ(NodeText(blocks[10]).rfind(u"QQ", 0), 0u) << Narrow(NodeText(blocks[10]));
    Finish();
    const std::string incremental = DumpAll();
    EXPECT_EQ(FirstDifference(incremental, Scratch()), "");
}
