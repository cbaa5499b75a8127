/*
 * Checks the stream of items that a document makes from its form on demand. The tests load a small
 * form, start at the body root and call BuildCharStream, which gives the next item, until it
 * returns null. For comparison a walk is written as a short text, so an expected stream can be
 * read at a glance. Items exist only as far as a walk has come, so tests that look at later items
 * or at an element's end walk the flow first. The last tests cover the cost of loading a large
 * form and the handling of style sheet text, the latter through a log of recorded calls.
 */
#include "core/document/charstream.h"
#include "core/document/instructions.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/tests/loadfixture.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"

namespace {

// The marks {fo} and {fm} stand for the namespaces and are filled in by Expand. The static content
// gives the form a header chain next to the body chain, and what is passed as after lands behind
// the flow, where a walk of the flow must not reach it.
std::string FlowForm(const std::string& flow, const std::string& after = "") {
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}' root='f'><fo:layout-master-set>"
           "<fo:simple-page-master master-name='p'><fo:region-body/></fo:simple-page-master>"
           "</fo:layout-master-set><fo:page-sequence master-reference='p'>"
           "<fo:static-content flow-name='xsl-region-before'><fo:block>head</fo:block>"
           "</fo:static-content><fo:flow flow-name='xsl-region-body'>" +
           flow + "</fo:flow>" + after + "</fo:page-sequence></fo:root>";
}

class StreamTest : public LoadTest {
protected:
    // The body root is the item of the fo:flow element itself, which is why the expected walks
    // begin with "<fo:flow". It is there only after a form has been loaded.
    CHAROVERIDE* Body() { return static_cast<CHAROVERIDE*>(doc_->BodyRoot()); }
    // The walk from an item to the end of its flow, as "<name" for element starts, ">" for
    // ends, the text of runs and "#" for other items.
    std::string Walk(CHAROVERIDE* from) {
        std::string out;
        // Asking for the next item is also what makes it, so this loop builds the rest of the
        // chain as it goes. A start has no closing sign of its own: "<fo:block'a'>" is a start, a
        // run and an end.
        for (CHAROVERIDE* item = from; item != nullptr; item = BuildCharStream(doc_, item)) {
            if (item->IsElementStart())
                out += "<" + Narrow(NodeName(item->Node()));
            else if (item->IsElementEnd())
                out += ">";
            else if (item->IsTextItem())
                out += "'" + Narrow(NodeText(item->Node())) + "'";
            else
                out += "#";
        }
        return out;
    }
    std::string BodyWalk(const std::string& flow, const std::string& after = "") {
        // A fresh document for each call keeps items of an earlier case out of the walk.
        Renew();
        EXPECT_TRUE(LoadText(FlowForm(flow, after)));
        EXPECT_NE(Body(), nullptr);
        // Without a body the walk is empty, so the comparison fails and the test does not crash.
        return Body() ? Walk(Body()) : "";
    }
};

TEST_F(StreamTest, TheRootIsTheFirstItem) {
    ASSERT_TRUE(LoadText(FlowForm("<fo:block>x</fo:block>")));
    auto* root = static_cast<CHAROVERIDE*>(doc_->StreamRoot());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsElementStart());
    EXPECT_EQ(Narrow(NodeName(root->Node())), "fo:root");
    EXPECT_TRUE(root->TestFlags(kItemFirstOfChain));
    EXPECT_TRUE(IsFoElementItem(doc_));
    // Both selection ends on the first item, at its display length.
    EXPECT_EQ(doc_->ActivePos().cursor.Item(), root);
    // Right after loading, the selection is a caret: both ends stand on the root item.
    EXPECT_EQ(doc_->OtherPos().cursor.Item(), root);
    EXPECT_EQ(doc_->ActivePos().cursor.offset, root->DisplayLength(doc_));
    // Header chain orders after the flow.
    EXPECT_TRUE(ItemPrecedes(Body(), static_cast<CHAROVERIDE*>(doc_->HeaderRoot())));

    // The second document has no formatting objects, so the root test turns false, while the
    // default page master can still be asked for its margin.
    Renew();
    ASSERT_TRUE(LoadText("<doc><para>x</para></doc>"));
    EXPECT_FALSE(IsFoElementItem(doc_));
    EXPECT_EQ(Narrow(doc_->ContextQuery(5, u"")), "url");
    EXPECT_EQ(doc_->DefaultPageMaster()->marginLeft, 288);
}

// One flow with the walk expected of it, in the notation that Walk writes.
struct WalkCase {
    const char* name;
    std::string flow;
    std::string walk;
};

TEST_F(StreamTest, WalksOfTheFlow) {
    // The second name holds an apostrophe, which would end a name put between single quotes in an
    // XPath. The third case is marked to show at the start, which counts only when the switch
    // itself names no case.
    const std::string sw = "<fo:multi-case case-name='a'>A</fo:multi-case>"
                           "<fo:multi-case case-name=\"b'q\">B</fo:multi-case>"
                           "<fo:multi-case case-name='c' starting-state='show'>C</fo:multi-case>";
    // Rules worth noting among these: a switch naming an unknown case shows nothing and does not
    // fall back on the starting state; an empty field still gets an empty run; character data
    // makes a run of its own. In the footnote case, n3 follows the nested block that holds it,
    // while n1 and n2 wait for the end of the outer block.
    const WalkCase cases[] = {
        {"text and inlines", "<fo:block>a<fo:inline>b</fo:inline>c</fo:block>",
         "<fo:flow<fo:block'a'<fo:inline'b'>'c'>>"},
        {"named case",
         "<fo:multi-switch currently-visible-multi-case=\"b'q\">" + sw + "</fo:multi-switch>",
         "<fo:flow<fo:multi-switch<fo:multi-case'B'>>>"},
        {"all cases",
         "<fo:multi-switch currently-visible-multi-case='all'>" + sw + "</fo:multi-switch>",
         "<fo:flow<fo:multi-switch<fo:multi-case'A'><fo:multi-case'B'><fo:multi-case'C'>>>"},
        {"starting state", "<fo:multi-switch>" + sw + "</fo:multi-switch>",
         "<fo:flow<fo:multi-switch<fo:multi-case'C'>>>"},
        {"no such case",
         "<fo:multi-switch currently-visible-multi-case='z'>" + sw + "</fo:multi-switch>",
         "<fo:flow<fo:multi-switch>>"},
        {"table columns make no items",
         "<fo:table><fo:table-column/><fo:table-column/><fo:table-column/><fo:table-body>"
         "<fo:table-row><fo:table-cell><fo:block>t</fo:block></fo:table-cell></fo:table-row>"
         "</fo:table-body></fo:table>",
         "<fo:flow<fo:table<fo:table-body<fo:table-row<fo:table-cell<fo:block't'>>>>>>"},
        {"empty text field", "<fo:block><fo:inline formVrn='f'/></fo:block>",
         "<fo:flow<fo:block<fo:inline''>>>"},
        {"empty field followed by text", "<fo:block><fo:inline formVrn='f'/>after</fo:block>",
         "<fo:flow<fo:block<fo:inline''>'after'>>"},
        {"empty number field", "<fo:block><fo:inline formVrnnumber='n'/></fo:block>",
         "<fo:flow<fo:block<fo:inline''>>>"},
        {"special items",
         "<fo:block><fo:leader/><fo:page-number/><fo:character character='x'/></fo:block>",
         "<fo:flow<fo:block<fo:leader#><fo:page-number#><fo:character#>>>"},
        {"character data is text", "<fo:block>a<![CDATA[<b>]]>c</fo:block>",
         "<fo:flow<fo:block'a''<b>''c'>>"},
        {"a marker is not shown where it stands",
         "<fo:block>a<fo:marker marker-class-name='m'>hidden</fo:marker>b</fo:block>",
         "<fo:flow<fo:block'a''b'>>"},
        {"footnote bodies follow their block, those of a nested block that block",
         "<fo:block>a<fo:footnote><fo:inline>1</fo:inline><fo:footnote-body><fo:block>n1"
         "</fo:block></fo:footnote-body></fo:footnote>b<fo:inline><fo:footnote><fo:inline>2"
         "</fo:inline><fo:footnote-body><fo:block>n2</fo:block></fo:footnote-body></fo:footnote>"
         "</fo:inline><fo:block>c<fo:footnote><fo:inline>3</fo:inline><fo:footnote-body>"
         "<fo:block>n3</fo:block></fo:footnote-body></fo:footnote></fo:block>d</fo:block>"
         "<fo:block>e</fo:block>",
         "<fo:flow<fo:block'a'<fo:footnote<fo:inline'1'>>'b'<fo:inline<fo:footnote<fo:inline'2'>>>"
         "<fo:block'c'<fo:footnote<fo:inline'3'>>><fo:footnote-body<fo:block'n3'>>'d'>"
         "<fo:footnote-body<fo:block'n1'>><fo:footnote-body<fo:block'n2'>><fo:block'e'>>"},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The block behind the flow is passed with every case and appears in no expected walk, so
        // a walk that runs past the end of the flow fails them all.
        EXPECT_EQ(BodyWalk(c.flow, "<fo:block>after the flow</fo:block>"), c.walk);
    }
}

TEST_F(StreamTest, TableColumnsGoIntoTheColumnArray) {
    // The three declarations make no items, so the walk has to hand them to the table, whose
    // column array must then count 3.
    BodyWalk("<fo:table><fo:table-column/><fo:table-column/><fo:table-column/>"
             "<fo:table-body/></fo:table>");
    CHAROVERIDE* table = BuildCharStream(doc_, Body());
    // Asserted and not just expected, because the cast below is valid for a table item alone.
    ASSERT_EQ(table->Class(), ItemClass::Table);
    EXPECT_EQ(static_cast<CHTABLE*>(table)->Parts()->ColumnCount(), 3u);
}

TEST_F(StreamTest, ACollapsedElementIsSteppedOverInOneCall) {
    // The full walk builds the block's content and its end item before the block is collapsed.
    BodyWalk("<fo:block>a<fo:inline>b</fo:inline></fo:block><fo:block>c</fo:block>");
    CHAROVERIDE* block = BuildCharStream(doc_, Body());
    block->SetFlags(kItemCollapsed);
    // With the flag set, the next item after the start is the element's own end; the run and the
    // inline between them are jumped over.
    EXPECT_EQ(BuildCharStream(doc_, block), block->EndItem());
}

TEST_F(StreamTest, NodeLayoutElementAndXPath) {
    // Loads without walking, so that the single step below makes an item for the first block and
    // leaves the second block without one.
    ASSERT_TRUE(LoadText(FlowForm("<fo:block>a</fo:block><fo:block>b</fo:block>")));
    CHAROVERIDE* first = BuildCharStream(doc_, Body());
    IXMLDOMNodePtr node = first->Node();
    EXPECT_EQ(NodeLayoutElement(doc_, node), first);
    // The path made from the node leads back to the same item as the node itself.
    EXPECT_EQ(FindLayoutElementByXPath(doc_, GetNodeXPath(node).Text()), first);
    EXPECT_EQ(NodeLayoutElement(doc_, SelectSingle(doc_->dom, u"//fo:block[2]")), nullptr)
        << "not walked yet";
    EXPECT_EQ(FindLayoutElementByXPath(doc_, u"//fo:nothing"), nullptr);
}

TEST_F(StreamTest, KindWalksStopAtTheFirstItemOfTheChain) {
    BodyWalk("<fo:block>a</fo:block><fo:table><fo:table-body/></fo:table>");
    CHAROVERIDE* block = BuildCharStream(doc_, Body());
    CHAROVERIDE* table = NextCharOfKind(block, kItemTable);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Class(), ItemClass::Table);
    // The search begins before the item it is given, so the table does not find itself, and the
    // flow holds no earlier one.
    EXPECT_EQ(PrevCharOfKind(table, kItemTable), nullptr) << "stops at the flow's first item";
    EXPECT_EQ(PrevCharOfKind(Body(), kItemTable), nullptr);
    // Without a match the forward search ends at the end of the chain with null.
    EXPECT_EQ(NextCharOfKind(table, kItemImage), nullptr);
}

TEST_F(StreamTest, TagDisplayReachesEveryChain) {
    BodyWalk("<fo:block>a</fo:block>");
    EXPECT_TRUE(doc_->ShowElementTags());
    // The body, the header and the root are separate chains, so setting the flag along one of them
    // would not reach the others.
    for (CHAROVERIDE* chain : {Body(), static_cast<CHAROVERIDE*>(doc_->HeaderRoot()),
                               static_cast<CHAROVERIDE*>(doc_->StreamRoot())})
        EXPECT_TRUE(chain->TestFlags(kItemShowTags));
    EXPECT_TRUE(doc_->HideElementTags());
    EXPECT_FALSE(Body()->TestFlags(kItemShowTags));
    // Hiding the tags clears the show flag and leaves the items marked stale.
    EXPECT_TRUE(Body()->TestFlags(kItemTagStale));
    // With false the call clears the flag, from the given item through the end of its chain, which
    // the check of the end item confirms.
    EXPECT_TRUE(SetFlagsToEnd(Body(), kItemTagStale, false));
    EXPECT_FALSE(Body()->EndItem()->TestFlags(kItemTagStale));
}

// Every significant node under the node, in document order, as the stream shows it:
// table columns and hidden cases left out, the content of leaders, page numbers and
// characters not shown.
void ShownNodes(IXMLDOMNode* node, std::vector<IXMLDOMNodePtr>& out) {
    out.push_back(node);
    const std::u16string name = NodeName(node);
    // The element itself is already in the list; what is inside it is left out.
    if (name == u"fo:leader" || name == u"fo:page-number" || name == u"fo:character") return;
    if (name == u"fo:multi-switch") {
        const std::u16string visible = AttributeText(node, u"currently-visible-multi-case");
        // A case is shown when the switch names it or says "all". This model does not look at
        // starting-state and does not move footnote bodies, so a sample form that relies on either
        // needs more rules here.
        for (IXMLDOMNodePtr c = FirstSignificantChild(node); c; c = NextSignificantSibling(c))
            if (visible == u"all" || AttributeText(c, u"case-name") == visible) ShownNodes(c, out);
        return;
    }
    for (IXMLDOMNodePtr c = FirstSignificantChild(node); c; c = NextSignificantSibling(c)) {
        if (NodeName(c) != u"fo:table-column") ShownNodes(c, out);
    }
}

TEST_F(StreamTest, AWalkOfTheSampleFlowVisitsEveryNodeOnceInOrder) {
    ASSERT_TRUE(Load(_variant_t(Wide(Sample("market-stall-application.fo")).c_str())));
    std::vector<IXMLDOMNodePtr> expected;
    // Starts at the flow element because the walk below starts at its item.
    ShownNodes(SelectSingle(doc_->dom, u"//fo:flow"), expected);
    std::vector<IXMLDOMNodePtr> walked;
    for (CHAROVERIDE* item = Body(); item != nullptr; item = BuildCharStream(doc_, item)) {
        if (item->IsElementStart()) {
            EXPECT_EQ(NodeLayoutElement(doc_, item->Node()), item) << "di maps back";
            walked.push_back(item->Node());
        } else if (item->IsTextItem() && NodeType(item->Node()) == NODE_TEXT) {
            // Runs whose node is not a text node are left out, since the expected list holds nodes
            // of the form.
            walked.push_back(item->Node());
        }
    }
    // Stops at the first difference, before the sizes are compared: one missing node shifts all
    // that follow, and the first mismatch shows where.
    for (size_t i = 0; i < std::min(walked.size(), expected.size()); ++i)
        if (!SameNode(walked[i], expected[i])) {
            ADD_FAILURE() << i << " walked " << XmlOf(walked[i]).substr(0, 120) << "\n expected "
                          << XmlOf(expected[i]).substr(0, 120);
            break;
        }
    // The loop below uses one index for both lists, so unequal sizes must end the test here.
    ASSERT_EQ(walked.size(), expected.size());
    for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_TRUE(SameNode(walked[i], expected[i]))
            << i << " " << XmlOf(expected[i]).substr(0, 80);
}

TEST_F(StreamTest, LoadingALargeFormMakesOnlyTheFirstItems) {
    std::string flow;
    // A paragraph is 86 characters, so reaching 3,145,728 takes 36,579 of them. At seven items
    // each (two starts, two ends, three runs) a full walk makes about 256,000 items, well over the
    // bound below.
    while (flow.size() < (3u << 20))
        flow += "<fo:block>A paragraph of the form <fo:inline "
                "formVrn='x'>value</fo:inline>.</fo:block>";
    // The form goes to a file and is not passed through LoadText, so its namespace marks are
    // filled in here.
    WriteFileBytes(folder_ / "large.fo", Narrow(Expand(FlowForm(flow))));
    ASSERT_TRUE(Load(_variant_t(Wide(Sample("large.fo")).c_str())));
    // Fewer than 20 items after loading shows that the rest are made by walking and not by the
    // load.
    EXPECT_LT(doc_->itemPool.identities.Count(), 20u);
    size_t items = 0;
    for (CHAROVERIDE* item = Body(); item != nullptr; item = BuildCharStream(doc_, item))
        ++items;
    EXPECT_GT(items, 100000u);
}

TEST_F(StreamTest, CssTextWhileAStyleSheetLoads) {
    ASSERT_TRUE(LoadText("<doc><para>x</para></doc>"));
    // Loading may have left calls in the log, so it is emptied before anything is checked.
    later_.calls.log.clear();
    // While a style sheet loads, new text is stored but not applied: the call gives false, yet the
    // text can be read back.
    doc_->SetFlags(kDocLoadingStyleSheet);
    EXPECT_FALSE(doc_->SetCssText("para { color: red }"));
    EXPECT_STREQ(doc_->CssText(), "para { color: red }");
    EXPECT_TRUE(later_.calls.log.empty()) << "nothing imported, nothing laid out";

    doc_->ClearFlags(kDocLoadingStyleSheet);
    EXPECT_TRUE(doc_->SetCssText("para { color: blue }"));
    // The order matters: the import comes before the layout that uses it.
    EXPECT_EQ(later_.calls.log, (std::vector<std::string>{"ImportCss", "Format 18"}));
    // An import that reports a nonzero result makes the whole call fail.
    later_.calls.importResult = 3;
    EXPECT_FALSE(doc_->SetCssText("x"));

    // Resets the import result along with the log, so the failure above does not carry over.
    later_.calls = LaterCalls();
    EXPECT_TRUE(doc_->ResetCss(u"style.css", true, false));
    EXPECT_EQ(Narrow(GetStylesheetHref(doc_->dom, true)), "style.css");
    // Resetting to a file drops the text held so far; from then on the reference in the form names
    // the style sheet.
    EXPECT_EQ(doc_->CssText(), nullptr);
    EXPECT_TRUE(doc_->SetCssHref(u"other.css", true));
    EXPECT_EQ(Narrow(GetStylesheetHref(doc_->dom, true)), "other.css");
    EXPECT_TRUE(doc_->Status() & kStatusCssImported);
    EXPECT_EQ(later_.calls.log.back(), "SaveStyleSheet");
}

} // namespace
