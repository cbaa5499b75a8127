/*
 * Exercises the pairs of start and end items that stand for DOM elements in the layout chain: how
 * they are made, found again from their node, shown, emptied, expanded and written back. A test
 * loads a small document, then has Build make items for all of it or makes single pairs with
 * MakeElementPair. From node to item the way leads through an identity kept as an attribute on the
 * node, which is why tests overwrite that attribute to probe the lookup. Typed text lives in the
 * text items until a write-back carries it to the DOM, so expectations on the DOM come after the
 * call that writes. Application option 1 and the caret positions are shared state that a test sets
 * before the step depending on them.
 */
#include "core/layout/neighbours.h"
#include "core/layout/tests/layoutfixture.h"

#include <vector>

namespace {

using ElementItems = LayoutTest;

// Narrowed so that tags compare with plain literals; the marker characters are compared as UTF-16
// instead.
std::string Shown(CHAROVERIDE* item, DOC* doc) {
    return Narrow(std::u16string(item->DisplayText(doc)));
}

TEST_F(ElementItems, ANewStartIsFollowedByItsEndAndWritesItsIdentity) {
    Load(FoDocument("<fo:block/>"));
    IXMLDOMNodePtr block = Node("//fo:block");
    CHELEMENT* start = MakeElementPair<CHELEMENT>(doc, block, nullptr);
    doc->itemChains[0] = start;
    ASSERT_NE(start->End(), nullptr);
    // An element without content is just its two items side by side. The end is owned by the
    // start, and EndItem gives the same end from either of them.
    EXPECT_EQ(start->Next(), start->End());
    EXPECT_EQ(start->End()->OwnerElement(), start);
    EXPECT_TRUE(start->End()->TestFlags(kItemElementEnd));
    EXPECT_TRUE(start->End()->TestFlags(kItemFirstOfChain)); // the owner heads its chain
    EXPECT_EQ(start->EndItem(), start->End());
    EXPECT_EQ(start->End()->EndItem(), start->End());
    EXPECT_EQ(start->Kind(), 35);
    EXPECT_TRUE(start->TestFlags(kItemCollapseSpaces));
    EXPECT_TRUE(start->TestFlags(kItemBlockLevel));

    // `di` names the item; the item is found from its node.
    std::string di = Attribute("//fo:block", kLayoutIdAttribute);
    EXPECT_NE(di, "(none)");
    EXPECT_EQ(NodeLayoutElement(doc, block), start);
    // Three outcomes are kept apart: a path to a shown element gives its item, a path that selects
    // nothing gives null, and a malformed path throws instead of passing for "not found".
    EXPECT_EQ(LayoutElementByXPath(doc, u"//fo:block"), start);
    EXPECT_EQ(LayoutElementByXPath(doc, u"//fo:inline"), nullptr);
    EXPECT_EQ(LayoutElementByXPath(doc, GetNodeXPath(block)), start);
    EXPECT_THROW(LayoutElementByXPath(doc, u"//fo:block["), _com_error); // passed on
}

TEST_F(ElementItems, StaleAndForgedIdentitiesMapToNothing) {
    Load(FoDocument("<fo:block/><fo:block/>"));
    Build();
    IXMLDOMElementPtr first(Node("//fo:block[1]"));
    IXMLDOMElementPtr second(Node("//fo:block[2]"));
    CHELEMENT* secondItem = NodeLayoutElement(doc, second);
    ASSERT_NE(secondItem, nullptr);
    std::string secondId = Attribute("//fo:block[2]", kLayoutIdAttribute);

    // Among these, 99999999999 does not fit in 32 bits and 12x has digits followed by a letter.
    // 2147483647 is a well-formed number, so parsing alone cannot reject it: the lookup must also
    // find that no item bears it.
    for (const WCHAR* forged : {u"", u"abc", u"-1", u"0", u"99999999999", u"12x", u"2147483647"}) {
        first->setAttribute(_bstr_t(kLayoutIdAttribute), _variant_t(forged));
        EXPECT_EQ(NodeLayoutElement(doc, first), nullptr) << Narrow(std::u16string(forged));
    }
    // A copied identity finds the other element: it names an item, not a node.
    first->setAttribute(_bstr_t(kLayoutIdAttribute), _variant_t(Wide(secondId).c_str()));
    EXPECT_EQ(NodeLayoutElement(doc, first), secondItem);

    // Once the element's items are gone its identity is stale, also when the memory is
    // taken by a new element.
    RemoveLayoutItems(doc, secondItem, secondItem->End());
    EXPECT_EQ(NodeLayoutElement(doc, second), nullptr);
    // Making the pair writes a new identity over the one copied to this node, so the node now
    // finds the new item. When the removed item's identity is put back below, the answer is null
    // again: a new item never answers to an old identity.
    CHELEMENT* again = MakeElementPair<CHELEMENT>(doc, Node("//fo:block[1]"), Element("/fo:root"));
    EXPECT_EQ(NodeLayoutElement(doc, first), again);
    first->setAttribute(_bstr_t(kLayoutIdAttribute), _variant_t(Wide(secondId).c_str()));
    EXPECT_EQ(NodeLayoutElement(doc, first), nullptr);
    EXPECT_EQ(NodeLayoutElement(doc, nullptr), nullptr);
    EXPECT_EQ(NodeLayoutElement(doc, Node("//fo:block[1]/text()")), nullptr);
}

TEST_F(ElementItems, TagsShownWithOptionOneAndMarkersWithSixteen) {
    Load(FoDocument("<fo:block><title>x</title><fm:ddsource/>"
                    "<fo:table><fo:table-body/></fo:table></fo:block>"));
    // Each option value is put before the items tested under it are made; for 16 and 0 the test
    // makes further pairs instead of reusing those from Build.
    owner.application.Put(1, 1);
    Build();
    CHELEMENT* title = Element("//title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Kind(), -1);
    EXPECT_EQ(Shown(title, doc), " title");
    // A space and the five letters of the name make 6.
    EXPECT_EQ(title->DisplayLength(doc), 6);
    EXPECT_EQ(Shown(title->End(), doc), " /title");
    EXPECT_TRUE(title->End()->TestFlags(kItemShowTags));

    // Data source elements stay without tags even under the option that shows them for title.
    CHELEMENT* source = Element("//fm:ddsource");
    EXPECT_FALSE(source->TestFlags(kItemShowTags));
    EXPECT_EQ(Shown(source, doc), "");

    // Structural elements never show their tags.
    CHELEMENT* body = Element("//fo:table-body");
    EXPECT_TRUE(body->TestFlags(kItemStructural));
    EXPECT_EQ(Shown(body, doc), "");
    EXPECT_EQ(Shown(body->End(), doc), "");

    // A stale tag text is built again.
    title->SetFlags(kItemTagStale);
    EXPECT_EQ(Shown(title, doc), " title");
    // Asking for the text is what clears the mark.
    EXPECT_FALSE(title->TestFlags(kItemTagStale));

    owner.application.Put(1, 16);
    CHELEMENT* block = MakeElementPair<CHELEMENT>(doc, Node("//fo:block"), nullptr);
    EXPECT_FALSE(block->TestFlags(kItemShowTags));
    // The start's marker points right and the end's left, towards the content between them;
    // collapsing turns the start's marker downwards.
    EXPECT_EQ(block->DisplayText(doc), std::u16string(u"\u25BA"));
    EXPECT_EQ(block->End()->DisplayText(doc), std::u16string(u"\u25C4"));
    block->SetFlags(kItemCollapsed);
    EXPECT_EQ(block->DisplayText(doc), std::u16string(u"\u25BC"));
    EXPECT_EQ(Shown(block->End(), doc), ""); // a collapsed element has no end marker
    RemoveLayoutItems(doc, block, block->End());

    owner.application.Put(1, 0);
    CHELEMENT* plain = MakeElementPair<CHELEMENT>(doc, Node("//title"), nullptr);
    EXPECT_EQ(Shown(plain, doc), "");
    EXPECT_EQ(Shown(plain->End(), doc), "");
    RemoveLayoutItems(doc, plain, plain->End());
}

TEST_F(ElementItems, DataSourceElementsAreRecognisedInAnyCase) {
    // Both prefixes are bound to one namespace, so the first two elements differ only in the case
    // of their names.
    Load("<r xmlns:fm='{fm}' xmlns:FM='{fm}'><fm:ddsource/><FM:DDSOURCE/><fm:other/></r>");
    EXPECT_TRUE(IsDataSourceElement(Node("/r/*[1]")));
    EXPECT_TRUE(IsDataSourceElement(Node("/r/*[2]")));
    EXPECT_FALSE(IsDataSourceElement(Node("/r/*[3]")));
    EXPECT_FALSE(IsDataSourceElement(nullptr));
}

TEST_F(ElementItems, DropContentClearsOnlyPositionsInsideAndWritesBackFirst) {
    Load(FoDocument("<fo:block>one<fo:inline>two</fo:inline></fo:block><fo:block>x</fo:block>"));
    Build();
    CHELEMENT* block = Element("//fo:block[1]");
    CHELEMENT* inline_ = Element("//fo:inline");
    auto* run = static_cast<CHTEXT*>(inline_->Next());
    run->DisplayText(doc);
    // The "!" is so far only in the run; the DOM still says "two".
    run->InsertText(u"!", 3);

    doc->ActivePos().cursor.SetItem(doc, run);
    doc->ActivePos().cursor.offset = 2;
    doc->OtherPos().cursor.SetItem(doc, block); // on the start item itself: stays
    doc->SetRangeSelected(1);

    std::vector<IXMLDOMNode*> notified;
    static std::vector<IXMLDOMNode*>* sink;
    // The callback captures nothing and reaches the local vector through this static pointer,
    // which is good only while this test runs and must be set before DropContent.
    sink = &notified;
    NEIGHBOURSERVICES services;
    services.notifyTreeView = [](DOC*, IXMLDOMNode* node) { sink->push_back(node); };
    NEIGHBOURSERVICES previous = SetNeighbourServices(services);
    block->DropContent(doc);
    // Put back at once, so that the second DropContent below and later tests do not reach the
    // callback.
    SetNeighbourServices(previous);

    EXPECT_EQ(TextOf("//fo:inline"), "two!"); // saved before the items went
    EXPECT_EQ(doc->ActivePos().cursor.Item(), nullptr);
    EXPECT_EQ(doc->OtherPos().cursor.Item(), block);
    EXPECT_EQ(block->Next(), block->End());
    EXPECT_TRUE(block->End()->TestFlags(kItemElementEnd));
    EXPECT_TRUE(ItemPrecedes(block, block->End())); // the chain's order holds
    EXPECT_TRUE(ItemPrecedes(block->End(), block->End()->Next()));
    EXPECT_EQ(NodeLayoutElement(doc, Node("//fo:inline")), nullptr);
    // One notice for the element that was emptied, none for the inline that went with it.
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_TRUE(SameNode(notified[0], Node("//fo:block[1]")));

    // Positions outside the element are left alone.
    CHELEMENT* second = Element("//fo:block[2]");
    doc->ActivePos().cursor.SetItem(doc, block->End());
    second->DropContent(doc);
    EXPECT_EQ(doc->ActivePos().cursor.Item(), block->End());
}

TEST_F(ElementItems, TableColumnsStopAtTheFirstOtherChild) {
    // Loading passes over the comment and ends at the table-body: of the three columns the first
    // two count.
    Load(FoDocument("<fo:table><fo:table-column column-width='1in'/><!-- c -->"
                    "<fo:table-column/><fo:table-body/><fo:table-column/></fo:table>"));
    Build();
    auto* table = static_cast<CHTABLE*>(Element("//fo:table"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Class(), ItemClass::Table);
    EXPECT_TRUE(table->TestFlags(kItemTable));
    TABLEPARTS* parts = table->Parts();
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->table, table);
    // Building the items does not fill the column array; LoadTableColumns does.
    EXPECT_EQ(parts->ColumnCount(), 0u);
    parts->LoadTableColumns();
    ASSERT_EQ(parts->ColumnCount(), 2u);
    EXPECT_TRUE(SameNode(parts->columns.GetArray()->At(0)->node, Node("//fo:table-column[1]")));
    parts->LoadTableColumns(); // loading again starts from an empty array
    EXPECT_EQ(parts->ColumnCount(), 2u);
}

TEST_F(ElementItems, ExpandingAndWritingBackWalkNestedElements) {
    Load(FoDocument("<fo:block>a<fo:block>b<fo:inline>c</fo:inline></fo:block></fo:block>"));
    CHELEMENT* root = Build();
    for (CHAROVERIDE* at = root; at != nullptr; at = at->Next())
        if (at->IsElementStart()) at->SetFlags(kItemCollapsed);
    CHELEMENT* outer = Element("/fo:root/fo:block");
    CHELEMENT* nested = Element("//fo:block/fo:block");
    CHELEMENT* inline_ = Element("//fo:inline");
    // Depth 1 opens the element and its direct child elements. The inline is one level further
    // down and stays collapsed.
    outer->ExpandToDepth(1);
    EXPECT_FALSE(outer->IsCollapsed());
    EXPECT_FALSE(nested->IsCollapsed());
    EXPECT_TRUE(inline_->IsCollapsed());
    outer->ExpandToDepth(-1);
    root->ExpandAll();
    EXPECT_FALSE(inline_->IsCollapsed());

    auto* c = static_cast<CHTEXT*>(inline_->Next());
    c->DisplayText(doc);
    c->InsertText(u"C", 1);
    // The call on the outer block reaches a run two elements down and returns true because
    // something was written. That run then counts as saved, so the inline's own call returns
    // false.
    EXPECT_TRUE(outer->WriteBack());
    EXPECT_EQ(TextOf("//fo:inline"), "cC");
    EXPECT_FALSE(inline_->WriteBack()); // nothing left to write
}

} // namespace
