/*
 * Checks that the XPath built for a DOM node selects that same node again, and that a node
 * remembered beside its path is given out while the path still means it. The round-trip tests load
 * a sample, walk it with ForEachNode, turn visited nodes into paths through PathOf and select with
 * them in the same document, so the namespaces set at load affect both directions. Other tests pin
 * exact path strings, which nodes count as significant, and the stripping of control characters.
 * The kept-node tests store a node, edit the tree with a function from a table and compare the
 * lookup with the expected node.
 */
#include "core/document/nodeaddress.h"
#include "core/document/tests/xmlfixture.h"
#include "platform/msxml/fastread.h"
#include "platform/testing/case_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Visits the descendants of node in document order, parents before their children, but not node
// itself. Passing the document therefore also reaches comments and instructions outside the root
// element. Attributes are not children in the DOM and are not visited.
void ForEachNode(IXMLDOMNode* node, const std::function<void(IXMLDOMNode*)>& visit) {
    IXMLDOMNodePtr child;
    node->get_firstChild(&child);
    while (child) {
        visit(child);
        ForEachNode(child, visit);
        // The next sibling is read after the visit and the recursion, so visit must leave child
        // where it is; a node taken out of the tree would have no next sibling and end the walk
        // early.
        IXMLDOMNodePtr next;
        child->get_nextSibling(&next);
        child = next;
    }
}

std::u16string PathOf(IXMLDOMNode* node) {
    return GetNodeXPath(node).Text();
}

// One sample for the round trip. The xml goes through LoadDoc, which gets the {fo} and {fm}
// placeholders as written here.
struct RoundTrip {
    const char* name;
    const char* xml;
    // Null becomes an empty string in the test. A prefix may be bound differently here than in the
    // xml: one sample has p as urn:one in the document and urn:two in this string, so a step p:a
    // copied from the markup would select the q:a element instead of a p:a one.
    const WCHAR* selection; // the document's "SelectionNamespaces"
};
PRINT_CASE_BY_NAME(RoundTrip)

const RoundTrip kRoundTrips[] = {
    {"DefaultNamespaceRoot",
     "<root xmlns='{fo}'><flow><block>a</block><!--c--><?p x?><block>b<inline/>c</block>"
     "<block/></flow></root>",
     nullptr},
    {"DefaultNamespaceRootWithStandardPrefixes",
     "<root xmlns='{fo}'><flow><block>a</block><block>b</block></flow></root>", nullptr},
    {"PrefixesDeclaredOnInnerElements",
     "<fo:root xmlns:fo='{fo}'><fo:flow><fo:block/><d:data xmlns:d='urn:d'><d:item/>"
     "<d:item><e:x xmlns:e='urn:e'/><e:x xmlns:e='urn:e'/></d:item></d:data><fo:block/>"
     "</fo:flow></fo:root>",
     u"xmlns:fo='http://www.w3.org/1999/XSL/Format' xmlns:e='urn:e'"},
    {"OneUriUnderTwoPrefixes",
     "<fo:root xmlns:fo='{fo}' xmlns:f='{fo}'><fo:block/><f:block/><fo:block/><f:inline/>"
     "<f:block/></fo:root>",
     u"xmlns:fo='http://www.w3.org/1999/XSL/Format' xmlns:f='http://www.w3.org/1999/XSL/Format'"},
    {"ListBetweenBlocks",
     "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:flow><fo:block/><fm:list><fm:listitem/>"
     "</fm:list><fo:block/><fm:list/></fo:flow></fo:root>",
     nullptr},
    {"DefaultAndPrefixesMixed",
     "<root xmlns='urn:x' xmlns:fo='{fo}'><fo:block/><a/><fo:block>t<a/></fo:block><a/>"
     "<b xmlns=''><a/><a/></b></root>",
     u"xmlns:fo='http://www.w3.org/1999/XSL/Format'"},
    {"PrefixBoundElsewhereInTheQuery",
     "<p:root xmlns:p='urn:one'><p:a/><p:a/><q:a xmlns:q='urn:two'/><p:a/></p:root>",
     u"xmlns:p='urn:two'"},
    {"CommentsAndInstructionsBetweenSiblings",
     "<?top x?><!--c--><fo:root xmlns:fo='{fo}'><!--a--><fo:block/><?p?>\n<fo:block>x<!--b-->y"
     "</fo:block></fo:root><!--after-->",
     nullptr},
};

class NodeXPathRoundTrip : public testing::TestWithParam<RoundTrip> {};

} // namespace

// Runs each sample twice, first with its own namespaces and then with the standard ones, because
// the same node may need a different path when a prefix is unknown to the query or means another
// URI.
TEST_P(NodeXPathRoundTrip, SelectsTheSameNode) {
    const RoundTrip& fixture = GetParam();
    for (bool standard : {false, true}) {
        std::u16string selection = fixture.selection ? fixture.selection : u"";
        // Replaces the sample's own namespaces rather than adding to them, so a prefix such as d
        // or e may have no binding in this pass.
        if (standard) selection = StandardSelectionNamespaces();
        IXMLDOMDocument2Ptr dom = LoadDoc(fixture.xml, selection.c_str());
        int checked = 0;
        ForEachNode(dom, [&](IXMLDOMNode* node) {
            DOMNodeType type = NodeType(node);
            // Comments, instructions and CDATA sections are passed over here; they stay in the
            // samples because they stand between the siblings being numbered.
            // LongSiblingListsRoundTrip takes their paths as well.
            if (type != NODE_ELEMENT && type != NODE_TEXT) return;
            std::u16string path = PathOf(node);
            IXMLDOMNodePtr found = Select(dom, path);
            // Compares node identity, not markup: many samples hold several equal empty blocks,
            // and a wrong index would still give the same XML.
            EXPECT_TRUE(SameNode(found, node))
                << Narrow(path) << " selects " << XmlOf(found) << " instead of " << XmlOf(node)
                << (standard ? " (standard prefixes)" : "");
            ++checked;
        });
        // Without a count, a sample that failed to load would visit nothing and pass.
        EXPECT_GT(checked, 2);
    }
}

// The sample's name becomes the end of the test name, so it has to be unique in the table and made
// of letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Fixtures, NodeXPathRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             return std::string(info.param.name);
                         });

// Pins the path text itself, which a round trip would not notice changing. A prefixed element is
// numbered among siblings of its own name, so in block, fm:list, block the last is fo:block[2]. An
// element in a default namespace becomes * and is numbered among the sibling elements, with
// comments and instructions not counted. An index is written even where there is a single
// candidate.
TEST(NodeXPath, KeepsThePathsOfAllPrefixedAndAllDefaultForms) {
    struct Case {
        const char* xml;
        const WCHAR* selection;
        // Written independently of path, so that the node is not found with the very string under
        // test.
        const char* select; // finds the node in the fixture
        const char* path;
    } cases[] = {
        {"<fo:root xmlns:fo='{fo}'><fo:flow><fo:block/><fo:block/></fo:flow></fo:root>",
         StandardSelectionNamespaces(), "//fo:block[2]", "/fo:root[1]/fo:flow[1]/fo:block[2]"},
        {"<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:flow><fo:block/><fm:list/><fo:block/>"
         "</fo:flow></fo:root>",
         StandardSelectionNamespaces(), "//fo:block[2]", "/fo:root[1]/fo:flow[1]/fo:block[2]"},
        {"<root xmlns='{fo}'><flow><block/><!--c--><?p?><block/></flow></root>",
         StandardSelectionNamespaces(), "/*/*/*[2]", "/*[1]/*[1]/*[2]"},
        {"<root xmlns='{fo}'/>", nullptr, "/*", "/*[1]"},
        {"<data><item/>text<item>x</item></data>", nullptr, "/data/item[2]", "/data[1]/item[2]"},
        {"<data><item/>one<!--c-->two<item/></data>", nullptr, "/data/text()[2]",
         "/data[1]/text()[2]"},
    };
    for (const Case& c : cases) {
        IXMLDOMDocument2Ptr dom = LoadDoc(c.xml, c.selection);
        IXMLDOMNodePtr node = Select(dom, Wide(c.select));
        ASSERT_TRUE(node) << c.select;
        EXPECT_EQ(Narrow(PathOf(node)), c.path) << c.xml;
    }

    EXPECT_TRUE(GetNodeXPath(nullptr).IsEmpty());
    IXMLDOMDocument2Ptr dom = LoadDoc("<a/>");
    IXMLDOMElementPtr detached;
    dom->createElement(_bstr_t(u"loose"), &detached);
    EXPECT_EQ(Narrow(PathOf(detached)), "/*");
}

// The sample puts one node of each kind under a single root, so every walker has something to skip
// on its way.
TEST(NodeXPath, SignificantNodesAndWalkers) {
    IXMLDOMDocument2Ptr dom =
        LoadDoc("<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><!--c--><fm:list/><fo:block/>text"
                "<![CDATA[cd]]><?p?><plain/><fm:xslparam/><fm:field/>tail</fo:root>",
                StandardSelectionNamespaces());
    struct Case {
        const char* select;
        // Elements and plain text count, while comments and instructions do not. The fm namespace
        // is not excluded as a whole: fm:list and fm:xslparam are left out but fm:field counts.
        bool significant;
    } cases[] = {
        {"/fo:root/comment()", false},
        {"/fo:root/fm:list", false},
        {"/fo:root/fo:block", true},
        {"/fo:root/text()[1]", true},
        {"/fo:root/processing-instruction()", false},
        {"/fo:root/plain", true},
        {"/fo:root/fm:xslparam", false},
        {"/fo:root/fm:field", true},
    };
    for (const Case& c : cases) {
        IXMLDOMNodePtr node = Select(dom, Wide(c.select));
        ASSERT_TRUE(node) << c.select;
        EXPECT_EQ(IsSignificantNode(node), c.significant) << c.select;
    }
    IXMLDOMNodePtr cdata;
    IXMLDOMNodePtr blockText = Select(dom, u"/fo:root/text()[1]");
    // The CDATA section is reached as the sibling after the first text node, and its type is
    // checked first so that the following check is known to be about CDATA.
    blockText->get_nextSibling(&cdata);
    EXPECT_EQ(NodeType(cdata), NODE_CDATA_SECTION);
    EXPECT_FALSE(IsSignificantNode(cdata));

    IXMLDOMNodePtr root = Select(dom, u"/fo:root");
    IXMLDOMNodePtr block = Select(dom, u"/fo:root/fo:block");
    // The walkers pass over what IsSignificantNode refuses: the first child skips the comment and
    // fm:list, the step after the text skips the CDATA section and the instruction, and the step
    // back from fm:field skips fm:xslparam.
    EXPECT_TRUE(SameNode(FirstSignificantChild(root), block));
    EXPECT_TRUE(SameNode(NextSignificantSibling(block), blockText));
    EXPECT_TRUE(SameNode(NextSignificantSibling(blockText), Select(dom, u"/fo:root/plain")));
    EXPECT_TRUE(SameNode(PrevSignificantSibling(Select(dom, u"/fo:root/fm:field")),
                         Select(dom, u"//plain")));
    // Before the block stand just a comment and fm:list, so the walk runs out and gives null.
    EXPECT_FALSE(PrevSignificantSibling(block));
    EXPECT_TRUE(SameNode(FirstTextChild(root), blockText));
    // The text walkers do not stop at CDATA either: from "text" the next one is "tail", which is
    // also the last.
    EXPECT_TRUE(SameNode(NextTextSibling(blockText), Select(dom, u"/fo:root/text()[last()]")));
    EXPECT_TRUE(SameNode(LastTextChild(root), Select(dom, u"/fo:root/text()[last()]")));
    EXPECT_FALSE(FirstTextChild(block));
    EXPECT_FALSE(LastTextChild(block));

    // A node is not its own descendant, the document counts as an ancestor, and a null node is a
    // descendant of nothing.
    EXPECT_FALSE(IsDescendantOf(block, block));
    EXPECT_TRUE(IsDescendantOf(block, root));
    EXPECT_TRUE(IsDescendantOf(block, dom));
    EXPECT_FALSE(IsDescendantOf(root, block));
    EXPECT_FALSE(IsDescendantOf(nullptr, root));
}

TEST(NodeXPath, StripControlChars) {
    struct Case {
        std::u16string text;
        std::u16string stripped;
        bool removed;
    } cases[] = {
        {u"a\tb\rc\n", u"abc", true},
        {u"abc", u"abc", false},
        {u"", u"", false},
        {u"\r\n", u"", true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a case passes only if the function
        // writes the flag, also when nothing was removed.
        bool removed = !c.removed;
        EXPECT_EQ(StripControlChars(c.text, &removed), c.stripped);
        EXPECT_EQ(removed, c.removed);
    }
}

TEST(NodeXPath, LongSiblingListsRoundTrip) {
    // Long sibling lists of every kind, each node numbered among its own kind.
    for (bool defaultNamespace : {false, true}) {
        std::string xml = defaultNamespace ? "<root xmlns='{fo}' xmlns:f='{fo}' xmlns:fm='{fm}'>"
                                           : "<fo:root xmlns:fo='{fo}' xmlns:f='{fo}' "
                                             "xmlns:fm='{fm}'>";
        const char* kinds[] = {"<fo:block/>", "<f:block/>", "t",    "<!--c-->",
                               "<?p?>",       "<fm:list/>", "<x/>", "<block/>"};
        for (int i = 0; i < 700; ++i) {
            // The i / 5 term shifts the cycle of eight kinds, so that equal kinds sometimes stand
            // side by side: i = 4 gives 28 % 8 = 4 and i = 5 gives 36 % 8 = 4. The text entry
            // never follows itself, which matters because the parser would join two neighbouring
            // texts into one node.
            std::string kind = kinds[(i * 7 + i / 5) % 8];
            // The default-namespace root does not declare the fo prefix, so the element is written
            // without one and keeps the same URI.
            if (defaultNamespace && kind == "<fo:block/>") kind = "<block/>";
            // Turns the text entries at odd positions into CDATA sections, so both kinds occur in
            // one list.
            if (kind == "t" && i % 2) kind = "<![CDATA[d]]>";
            xml += kind;
        }
        xml += defaultNamespace ? "</root>" : "</fo:root>";
        for (const WCHAR* selection :
             {StandardSelectionNamespaces(), u"xmlns:f='http://www.w3.org/1999/XSL/Format'"}) {
            IXMLDOMDocument2Ptr dom = LoadDoc(xml, selection);
            int checked = 0;
            ForEachNode(dom, [&](IXMLDOMNode* node) {
                DOMNodeType type = NodeType(node);
                if (type == NODE_DOCUMENT_TYPE) return;
                std::u16string path = PathOf(node);
                IXMLDOMNodePtr found = Select(dom, path);
                EXPECT_TRUE(SameNode(found, node))
                    << Narrow(path) << " selects " << XmlOf(found) << " instead of " << XmlOf(node);
                ++checked;
            });
            // The 700 siblings and the root make 701 nodes, so losing even one fails here.
            EXPECT_GT(checked, 700);
        }
    }
}

namespace {

// ----- a node kept beside its path

struct KeptCase {
    const char* name;
    // Changes the document after the second paragraph was kept; answers the node that
    // finding it must give.
    std::function<IXMLDOMNodePtr(IXMLDOMDocument2*, IXMLDOMNode* kept)> change;
};
PRINT_CASE_BY_NAME(KeptCase)

IXMLDOMNodePtr Moved(IXMLDOMNode* node, IXMLDOMNode* to, IXMLDOMNode* before) {
    // Takes node out of its parent and inserts it under to, ahead of before, or at the end when
    // before is null, since an empty variant makes insertBefore append. The same node is returned,
    // not a copy.
    IXMLDOMNodePtr parent, out;
    node->get_parentNode(&parent);
    parent->removeChild(node, &out);
    to->insertBefore(node, before ? _variant_t(before) : _variant_t(), &out);
    return node;
}

// The edits start from one section holding a, b, c and a second holding d, e. The kept node is b,
// whose path leads to the second child of the first section. In each case the expected node is the
// one this path selects after the edit.
const KeptCase kKeptCases[] = {
    {"Untouched", [](IXMLDOMDocument2*, IXMLDOMNode* kept) { return IXMLDOMNodePtr(kept); }},
    {"RemovedAndPutBack",
     [](IXMLDOMDocument2* dom, IXMLDOMNode* kept) {
         // Both targets are selected before Moved takes b out, so the third child is still c and b
         // returns to its old place.
         return Moved(kept, Select(dom, u"/*/*[1]"), Select(dom, u"/*/*[1]/*[3]"));
     }},
    {"MovedAmongItsSiblings", // the path names the paragraph now in its place
     [](IXMLDOMDocument2* dom, IXMLDOMNode* kept) {
         // The order becomes a, c, b. The kept node still has the same parent, yet c is expected,
         // so having the right parent is not enough.
         Moved(kept, Select(dom, u"/*/*[1]"), nullptr);
         return Select(dom, u"/*/*[1]/*[2]");
     }},
    {"SiblingInsertedBefore", // a split: the first half comes before the kept element
     [](IXMLDOMDocument2* dom, IXMLDOMNode* kept) {
         IXMLDOMNodePtr copy, out;
         // A shallow clone: the copy has no text, which tells it apart from b when a failure
         // prints both.
         kept->cloneNode(VARIANT_FALSE, &copy);
         Select(dom, u"/*/*[1]")->insertBefore(copy, _variant_t(kept), &out);
         return copy;
     }},
    {"SectionInsertedBefore",
     [](IXMLDOMDocument2* dom, IXMLDOMNode*) {
         IXMLDOMNodePtr copy, out;
         // The kept node's place among its siblings is unchanged here, but its parent has moved
         // from first to second, so the positions of ancestors matter too.
         Select(dom, u"/*/*[2]")->cloneNode(VARIANT_TRUE, &copy);
         Select(dom, u"/*")
             ->insertBefore(copy, _variant_t(Select(dom, u"/*/*[1]").GetInterfacePtr()), &out);
         return Select(dom, u"/*/*[1]/*[2]"); // the copy's second paragraph
     }},
    {"Removed",
     [](IXMLDOMDocument2* dom, IXMLDOMNode* kept) {
         IXMLDOMNodePtr out;
         Select(dom, u"/*/*[1]")->removeChild(kept, &out);
         return Select(dom, u"/*/*[1]/*[2]"); // the path names the next paragraph now
     }},
    {"MovedUnderAnotherParent",
     [](IXMLDOMDocument2* dom, IXMLDOMNode* kept) {
         Moved(kept, Select(dom, u"/*/*[2]"), nullptr);
         return Select(dom, u"/*/*[1]/*[2]");
     }},
    {"ParentRemoved",
     [](IXMLDOMDocument2* dom, IXMLDOMNode*) {
         // The kept node still hangs under its old parent, but that parent is no longer in the
         // document.
         IXMLDOMNodePtr out;
         Select(dom, u"/*")->removeChild(Select(dom, u"/*/*[1]"), &out);
         return Select(dom, u"/*/*[1]/*[2]"); // the other section's second paragraph
     }},
    {"ReplacedByACopy",
     [](IXMLDOMDocument2* dom, IXMLDOMNode* kept) {
         IXMLDOMNodePtr copy, out;
         // The copy has the same markup and the same path as b, so just a comparison of identity
         // shows which one was found.
         kept->cloneNode(VARIANT_TRUE, &copy);
         Select(dom, u"/*/*[1]")->replaceChild(copy, kept, &out);
         return copy;
     }},
    {"TreeLoadedAgain",
     [](IXMLDOMDocument2* dom, IXMLDOMNode*) {
         LoadSeparateDom(dom, Expand("<fo:root xmlns:fo='{fo}'><fo:block><fo:block>x</fo:block>"
                                     "<fo:block>y</fo:block></fo:block></fo:root>")
                                  .c_str());
         return Select(dom, u"/*/*[1]/*[2]");
     }},
};

class KeptNodeFound : public testing::TestWithParam<KeptCase> {};

} // namespace

// Holds the lookup to one rule: keeping a node may save work but must not change the answer that
// the path alone would give.
TEST_P(KeptNodeFound, WhileItStandsUnderItsParentElseByThePath) {
    // Kept plainly, and kept with the tree revision its path was found at (which spares
    // the walk only while the tree stays at that revision).
    for (const bool atRevision : {false, true}) {
        SCOPED_TRACE(atRevision ? "kept at its revision" : "kept plainly");
        IXMLDOMDocument2Ptr dom = LoadDoc(
            "<fo:root xmlns:fo='{fo}'><fo:block><fo:block>a</fo:block><fo:block>b</fo:block>"
            "<fo:block>c</fo:block></fo:block><fo:block><fo:block>d</fo:block><fo:block>e"
            "</fo:block></fo:block></fo:root>",
            StandardSelectionNamespaces());
        IXMLDOMNodePtr paragraph = Select(dom, u"/*/*[1]/*[2]");
        // The path is taken before the edit and is not renewed afterwards.
        const STRHANDLE path = GetNodeXPath(paragraph);
        KeptNode kept;
        // The revision is also read before the edit, so it describes the tree in which the path
        // was found; the plain run passes -1 in its place.
        kept.Keep(path, paragraph, atRevision ? XmlTreeRevision(dom) : -1);
        IXMLDOMNodePtr expected = GetParam().change(dom, paragraph);
        IXMLDOMNodePtr found = FindKeptNode(dom, path, kept);
        EXPECT_TRUE(SameNode(found, expected)) << XmlOf(found) << " instead of " << XmlOf(expected);
        // What was found is kept for the next time.
        EXPECT_TRUE(SameNode(kept.Check(dom, path), expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, KeptNodeFound, testing::ValuesIn(kKeptCases),
                         [](const testing::TestParamInfo<KeptCase>& info) {
                             return std::string(info.param.name);
                         });

// Covers the limits of a kept node: another path, a path that finds nothing, a malformed path and
// a node outside the tree.
TEST(KeptNode, IsForThePathItWasKeptFor) {
    IXMLDOMDocument2Ptr dom =
        LoadDoc("<fo:root xmlns:fo='{fo}'><fo:block>a</fo:block><fo:block>b</fo:block></fo:root>",
                StandardSelectionNamespaces());
    KeptNode kept;
    const STRHANDLE first = GetNodeXPath(Select(dom, u"/*/*[1]"));
    const STRHANDLE second = GetNodeXPath(Select(dom, u"/*/*[2]"));
    kept.Keep(first, Select(dom, u"/*/*[1]"));
    // The first block is still in place, but asked for with the second block's path it must not be
    // given. FindKeptNode then goes by that path.
    EXPECT_FALSE(kept.Check(dom, second));
    EXPECT_TRUE(SameNode(FindKeptNode(dom, second, kept), Select(dom, u"/*/*[2]")));
    EXPECT_FALSE(FindKeptNode(dom, STRHANDLE(u"/*/*[9]"), kept));
    EXPECT_FALSE(FindKeptNode(dom, STRHANDLE(u"/*/bad["), kept)); // reported, not raised
    // The fourth argument turns the null result for a malformed path into an exception.
    EXPECT_THROW(FindKeptNode(dom, STRHANDLE(u"/*/bad["), kept, true), _com_error);
    IXMLDOMElementPtr detached;
    dom->createElement(_bstr_t(u"x"), &detached);
    kept.Keep(first, detached); // nothing to check it by: not kept
    // Null here also shows that the attempt to keep the detached element left no earlier node
    // behind.
    EXPECT_FALSE(kept.Check(dom, first));
}
