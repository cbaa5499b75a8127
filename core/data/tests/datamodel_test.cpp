// Building the data model of a form: its documents, the bindings read from the form, their
// dependency levels and recalculation order, the states attached to the bound nodes, the
// signed data, the schemas, rebuilding, and forms that try to break it.
#include "core/data/tests/datamodelfixture.h"
#include "core/document/tests/tracecapture.h"

#include <chrono>
#include <sstream>

namespace {

// A space goes in only once text holds something, so the result has no leading or trailing
// separator and an empty list gives an empty string, which the cases below use as "no order".
std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

// "id:level" for every binding in tree order (the root left out).
std::string Levels(FMMODEL* model) {
    std::vector<std::string> parts;
    // The callback returns false to let the walk go on, so every binding is visited, parents
    // before their children.
    model->ForEachBind([&](FMBIND* bind) {
        if (bind != model->rootBind.get())
            parts.push_back(Narrow(bind->id) + ":" + std::to_string(bind->level));
        return false;
    });
    return Join(parts);
}

// Lists model->order as it stands. Bindings left at level 0 or -1 do not appear there, so an empty
// result means that nothing depends on a source.
std::string Order(FMMODEL* model) {
    std::vector<std::string> parts;
    for (const FMBIND* bind : model->order)
        parts.push_back(Narrow(bind->id));
    return Join(parts);
}

// Keeps repeats and list order, which lets a test see a binding that was entered twice.
std::string Ids(const std::vector<FMBIND*>& binds) {
    std::vector<std::string> parts;
    for (const FMBIND* bind : binds)
        parts.push_back(Narrow(bind->id));
    return Join(parts);
}

// One element for each of the ids a to e, so that Bind("a", ...) to Bind("e", ...) find a node.
// Values are distinct to tell the nodes apart.
const char* kRows = "<data><a>1</a><b>2</b><c>3</c><d>4</d><e>5</e></data>";

// A binding on /data/<name> with a calculate (so that its depends counts).
std::string Bind(const std::string& id, const std::string& depends,
                 const std::string& calculate = "1") {
    // The id serves as both the Id and the element name under /data. An id such as "s", which
    // kRows lacks, selects no node but still takes part in levels and order. The text goes between
    // single quotes, so ids that contain one are written out by hand in the cases below.
    return "<fm:bind Id='" + id + "' nodeset='/data/" + id + "' calculate='" + calculate + "'" +
           (depends.empty() ? "" : " depends='" + depends + "'") + "/>";
}

} // namespace

// The match is on the exact text: the parentheses are required and a leading space already makes
// it an ordinary expression. Only the two exact forms can set a state's value bit at build time,
// as the ConstantStateTest cases show.
TEST(ConstExprKindTest, TellsConstantsFromExpressions) {
    EXPECT_EQ(ConstExprKind(u""), kExprEmpty);
    EXPECT_EQ(ConstExprKind(u"true()"), kExprTrue);
    EXPECT_EQ(ConstExprKind(u"false()"), kExprFalse);
    EXPECT_EQ(ConstExprKind(u"true"), kExprOther);
    EXPECT_EQ(ConstExprKind(u" true()"), kExprOther);
    EXPECT_EQ(ConstExprKind(u"../a > 1"), kExprOther);
}

TEST_F(DataModelTest, TheInstanceIsTheFormsDataAndTheStateDomItsSkeleton) {
    ASSERT_TRUE(LoadModel(
        ModelForm("<data kind='x'><!-- note --><row n='1'>one</row><row n='2'>two</row></data>",
                  "<fm:bind Id='r' nodeset='/data/row' required='true()'/>"
                  "<fm:bind Id='n' nodeset='/data/row/@n' readonly='true()'/>")));
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(InstanceXml(),
              "<data kind=\"x\"><!-- note --><row n=\"1\">one</row><row n=\"2\">two</row></data>");
    // The model root is the data as the form stores it; the instance a copy of it.
    EXPECT_EQ(Narrow(NodeXml(Model()->ModelRoot())), InstanceXml());
    // Equal text but separate nodes: a change to the working instance must not reach the data
    // stored in the form.
    EXPECT_FALSE(SameNode(Model()->ModelRoot(), Model()->InstanceRoot()));
    // No text, empty values; the bound elements and attributes hold their states' ids.
    EXPECT_EQ(NodeText(Model()->StateRoot()), u"");
    // The state document keeps the attribute itself but not its value "x"; kind has no binding, so
    // nothing is written in its place.
    EXPECT_EQ(AttributeText(StateNode("/data"), u"kind"), u"");
    for (const char* path : {"/data/row[1]", "/data/row[2]", "/data/row[1]/@n", "/data/row[2]/@n"})
        EXPECT_NE(State(path), nullptr) << path;
    // No binding selects /data, so its skeleton element carries no state, although its children
    // do.
    EXPECT_EQ(State("/data"), nullptr);
    // Two bits per property: the "Given" bit records that the binding has the attribute, the other
    // one holds its value. Both are added to the initial flags, and a property the binding does
    // not mention leaves them as they were.
    EXPECT_EQ(State("/data/row[1]")->flags, kBindInitialFlags | kBindRequiredGiven | kBindRequired);
    EXPECT_EQ(State("/data/row[2]/@n")->flags,
              kBindInitialFlags | kBindReadOnlyGiven | kBindReadOnly);
    EXPECT_TRUE(Model()->fresh);
    // The documents answer through the document's calls.
    EXPECT_TRUE(SameNode(ModelInstance(doc, false, false), Model()->InstanceRoot()));
    // The second argument chooses between the stored data (true) and the working instance (false).
    EXPECT_TRUE(SameNode(ModelInstance(doc, true, false), Model()->ModelRoot()));
    // With the last argument true the result is a node inside the data: its text is "one" alone,
    // while the root's text would include "two" as well.
    EXPECT_EQ(NodeText(ModelInstance(doc, true, true)), u"one");
    EXPECT_TRUE(SameNode(doc->GetModelInstance(false, false), Model()->InstanceRoot()));
    // The data undo records reach the working instance.
    EXPECT_TRUE(SameNode(UndoLayout().instanceRoot(doc), Model()->InstanceRoot()));
}

TEST_F(DataModelTest, BindingsFollowTheNestingOfTheirElementsAndTheirPathsJoin) {
    ASSERT_TRUE(LoadModel(ModelForm(
        "<data><row><amount>1</amount></row></data>",
        "<fm:bind Id='top' nodeset='/data'><!-- comment -->text<fm:bind Id='row' nodeset='row'>"
        "<fm:bind Id='amount' nodeset='amount' type='xs:decimal' constraint='. &gt; 0' "
        "constraintcomment='positive' depends='x'/></fm:bind><fm:bind Id='second' "
        "nodeset='row/amount' calculate='1' depends='amount'/></fm:bind>"
        "<fm:bind Id='other' nodeset='/data/row'/>")));
    FMMODEL* model = Model();
    ASSERT_NE(model, nullptr);
    FMBIND* amount = model->FindBindById(u"amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(Narrow(amount->AbsolutePath()), "/data/row/amount");
    EXPECT_EQ(Narrow(amount->type), "xs:decimal");
    EXPECT_EQ(Narrow(amount->constraint), ". > 0");
    EXPECT_EQ(Narrow(amount->constraintComment), "positive");
    // Without readonly, required, relevant or calculate, depends is not kept.
    EXPECT_EQ(amount->depends, u"");
    // This binding has a calculate, so its depends is kept, unlike the one on amount.
    EXPECT_EQ(Narrow(model->FindBindById(u"second")->depends), "amount");
    EXPECT_EQ(Narrow(model->FindBindById(u"second")->AbsolutePath()), "/data/row/amount");
    // amount lost its depends on the missing "x", so it counts as a source at level 0 and second
    // follows at 1. Had the text been kept, amount would be a dependent of a missing name and no
    // source, as in OnlyMissingNamesMakeNoSource.
    EXPECT_EQ(Levels(model), "top:-1 row:-1 amount:0 second:1 other:-1");
    // Only fm:bind elements made bindings; the walk from a binding stays below it.
    std::vector<FMBIND*> below;
    // The starting binding is itself the first one visited. second is a child of top and therefore
    // a sibling of row, so it is not reached even though its path leads to the same node as
    // amount's.
    model->FindBindFrom(model->FindBindById(u"row"), [&](FMBIND* bind) {
        below.push_back(bind);
        return false;
    });
    EXPECT_EQ(Ids(below), "row amount");
    EXPECT_EQ(model->FindBindById(u""), nullptr);
    // Ids are compared with case: "top" exists, "Top" does not.
    EXPECT_EQ(model->FindBindById(u"Top"), nullptr);
}

// The dependency edge cases: the depends texts, the levels and the recalculation order.
struct OrderCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters and digits.
    const char* name;
    std::string binds;
    // Expected text in the format of Levels: -1 for a binding no source reaches, 0 for a source
    // that something depends on, otherwise one more than the highest level among the bindings it
    // depends on.
    const char* levels;
    // Expected text in the format of Order: the bindings of level 1 and above, by rising level.
    const char* order;
};

// Joins the form fixture with the case parameter; googletest makes a new fixture object per case,
// so no document carries over.
class BindOrderTest : public DataModelTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(BindOrderTest, GivesLevelsAndOrder) {
    const OrderCase& c = GetParam();
    ASSERT_TRUE(LoadModel(ModelForm(kRows, c.binds)));
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(Levels(Model()), c.levels);
    EXPECT_EQ(Order(Model()), c.order);
}

// Worked cases. In LongestChainCounts d depends on a (0) and c (2) and gets 3, not 1. In
// EqualLevelsKeepTreeOrder d and b share level 1 and keep their place in the form, ahead of c at
// 2. In TwoBarsEndTheList the empty name between the bars stops reading, so b is not linked and
// stays at -1. In CycleBelowASourceIsCut s raises a to 1, a raises b to 2, b does not raise a
// again but gives c 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindOrderTest,
    ::testing::Values(
        OrderCase{"Chain", Bind("a", "") + Bind("b", "a") + Bind("c", "b"), "a:0 b:1 c:2", "b c"},
        OrderCase{"EqualLevelsKeepTreeOrder",
                  Bind("c", "b") + Bind("a", "") + Bind("d", "a") + Bind("b", "a"),
                  "c:2 a:0 d:1 b:1", "d b c"},
        OrderCase{"UnlinkedBindingKeepsMinusOne", Bind("a", "") + Bind("e", ""), "a:-1 e:-1", ""},
        OrderCase{"TwoBarsEndTheList", Bind("a", "") + Bind("b", "") + Bind("c", "a||b"),
                  "a:0 b:-1 c:1", "c"},
        OrderCase{"LongestChainCounts",
                  Bind("a", "") + Bind("b", "a") + Bind("c", "b") + Bind("d", "a|c"),
                  "a:0 b:1 c:2 d:3", "b c d"},
        OrderCase{"MissingNamesAreSkipped", Bind("a", "") + Bind("b", "nothing|a"), "a:0 b:1", "b"},
        OrderCase{"OnlyMissingNamesMakeNoSource", Bind("a", "gone") + Bind("b", "a"), "a:-1 b:-1",
                  ""},
        OrderCase{"CycleBelowASourceIsCut",
                  Bind("s", "") + Bind("a", "s|b") + Bind("b", "a") + Bind("c", "b"),
                  "s:0 a:1 b:2 c:3", "a b c"},
        OrderCase{"CycleWithoutASourceStaysOut", Bind("a", "b") + Bind("b", "a"), "a:-1 b:-1", ""},
        OrderCase{"SelfDependence", Bind("s", "") + Bind("a", "s|a"), "s:0 a:1", "a"},
        OrderCase{"IdsWithQuotes",
                  "<fm:bind Id=\"it's\" nodeset='/data/a' calculate='1'/>"
                  "<fm:bind Id='say \"x\"' nodeset='/data/b' calculate='1' depends=\"it's\"/>"
                  "<fm:bind Id='c' nodeset='/data/c' calculate='1' depends='say \"x\"'/>",
                  "it's:0 say \"x\":1 c:2", "say \"x\" c"}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// Repeats are not folded: "a|b|a" links a twice, in both directions, so code that walks dependsOn
// or sourceFor has to cope with meeting the same binding more than once.
TEST_F(DataModelTest, ADependsListsEachMentionAndTheSourcesEachDependent) {
    ASSERT_TRUE(LoadModel(ModelForm(kRows, Bind("a", "") + Bind("b", "") + Bind("c", "a|b|a"))));
    FMMODEL* model = Model();
    FMBIND* c = model->FindBindById(u"c");
    ASSERT_TRUE(c->dependsOn.has_value());
    EXPECT_EQ(Ids(*c->dependsOn), "a b a");
    EXPECT_EQ(Ids(model->FindBindById(u"a")->sourceFor), "c c");
    EXPECT_EQ(Ids(model->FindBindById(u"b")->sourceFor), "c");
    // A binding without a depends has no list at all, which differs from having an empty one.
    EXPECT_FALSE(model->FindBindById(u"a")->dependsOn.has_value());
    // The dump is compared to the letter, headings, tabs and blank lines included, so any change
    // to its wording or layout has to be made here too.
    const std::string dump = Narrow(c->Dump());
    EXPECT_NE(dump.find("\nB i n d:   c\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\npriority: 1\nDepens on:\n\ta\n\tb\n\ta\n\n"), std::string::npos) << dump;
    EXPECT_NE(Narrow(model->FindBindById(u"a")->Dump()).find("\nSource for:\n\tc\n\tc"),
              std::string::npos);
}

TEST_F(DataModelTest, MissingNamesAndCyclesAreReportedOnce) {
    // Must exist before the load, because the messages are traced while the model is being built.
    TraceCapture trace;
    ASSERT_TRUE(LoadModel(
        ModelForm(kRows, Bind("s", "") + Bind("a", "s|b|gone") + Bind("b", "a") + Bind("c", "b"))));
    const std::string text = Narrow(trace.Text());
    EXPECT_NE(text.find("bind: a deppends on not existing bind: gone"), std::string::npos) << text;
    // Counts the word over the whole trace, so a single message that said "cycle" twice would fail
    // this as well. The form has one cycle, a and b, entered from s.
    size_t cycles = 0;
    for (size_t at = text.find("cycle"); at != std::string::npos; at = text.find("cycle", at + 1))
        ++cycles;
    EXPECT_EQ(cycles, 1u) << text;
}

TEST_F(DataModelTest, RaisingALevelStopsAtTheChainItIsOn) {
    // Built without a document: the links are set by hand, so RaiseLevel is tested apart from the
    // parsing of depends.
    FMMODEL model(nullptr);
    FMBIND* a = model.rootBind->AppendChild();
    FMBIND* b = model.rootBind->AppendChild();
    FMBIND* c = model.rootBind->AppendChild();
    a->sourceFor = {b};
    b->sourceFor = {c};
    // Closes two loops, c to a and c to b, so that without a stop the raising would go on forever.
    c->sourceFor = {a, b};
    // The level passes along sourceFor, one more per step: a 0, b 1, c 2. From c both a and b are
    // already on the chain, so they keep their levels.
    a->RaiseLevel(0);
    EXPECT_EQ(a->level, 0);
    EXPECT_EQ(b->level, 1);
    EXPECT_EQ(c->level, 2);
    // Starting from b the chain is b 5, c 6, a 7. This time a may be raised, since it was not on
    // the way from b to c; it is a's link back to b that stops.
    b->RaiseLevel(5);
    EXPECT_EQ(c->level, 6);
    EXPECT_EQ(a->level, 7);
    EXPECT_EQ(b->level, 5); // on the chain: not raised again
}

// The constant expressions and the state bits they set at build time.
struct ConstantCase {
    const char* name;
    const char* attribute;
    const char* value;
    // The complete expected value, not just the bits under test, so a bit set by mistake elsewhere
    // in the word fails the case too.
    DWORD flags;
};

class ConstantStateTest : public DataModelTest,
                          public ::testing::WithParamInterface<ConstantCase> {};

TEST_P(ConstantStateTest, SetsTheBits) {
    const ConstantCase& c = GetParam();
    // The binding has this single attribute besides its Id and nodeset, so every difference from
    // the initial flags comes from it.
    ASSERT_TRUE(LoadModel(ModelForm(kRows, std::string("<fm:bind Id='a' nodeset='/data/a' ") +
                                               c.attribute + "='" + c.value + "'/>")));
    ASSERT_NE(State("/data/a"), nullptr);
    EXPECT_EQ(State("/data/a")->flags, c.flags);
}

// A constant sets the "given" bit and the value bit, an expression only the first, its value being
// unknown at build time. For readonly these are 0x2 and 0x1: true() gives 0x4167, while false()
// and "../b = 2" both give 0x4166. Relevant works from the other side, as its value bit 0x40 is
// already in 0x4164: true() adds 0x80 for 0x41E4, false() also clears 0x40 for 0x41A4. A type
// alone changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConstantStateTest,
    ::testing::Values(ConstantCase{"ReadOnlyTrue", "readonly", "true()", 0x4164 | 0x3},
                      ConstantCase{"ReadOnlyFalse", "readonly", "false()", 0x4164 | 0x2},
                      ConstantCase{"ReadOnlyExpression", "readonly", "../b = 2", 0x4164 | 0x2},
                      ConstantCase{"RequiredTrue", "required", "true()", 0x4164 | 0x18},
                      ConstantCase{"RequiredFalse", "required", "false()", 0x4164 | 0x10},
                      ConstantCase{"RelevantFalse", "relevant", "false()",
                                   (0x4164 | 0x80) & ~0x40u},
                      ConstantCase{"RelevantTrue", "relevant", "true()", 0x4164 | 0xC0},
                      ConstantCase{"TypeOnly", "type", "xs:string", 0x4164}),
    [](const ::testing::TestParamInfo<ConstantCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(DataModelTest, ALaterBindingOnTheSameNodeReplacesTheState) {
    // The count covers all live states, not just this document's, so the test compares differences
    // and not absolute numbers.
    const size_t before = BindStateTable::LiveCount();
    ASSERT_TRUE(
        LoadModel(ModelForm(kRows, "<fm:bind Id='x' nodeset='/data/a' readonly='true()'/>"
                                   "<fm:bind Id='y' nodeset='/data/a' required='true()'/>")));
    // The flags come from y alone; the readonly bits of x are not merged in.
    EXPECT_EQ(State("/data/a")->flags, kBindInitialFlags | kBindRequiredGiven | kBindRequired);
    // One state for two bindings: the replaced one was released and not just detached.
    EXPECT_EQ(BindStateTable::LiveCount(), before + 1);
    DocumentHost::Destroy(doc);
    // The document is gone, so the pointer must not be left for later code to use.
    doc = nullptr;
    EXPECT_EQ(BindStateTable::LiveCount(), before);
}

// Schemas: cached under their target namespace, or the data root's when they have none.
TEST_F(DataModelTest, SchemasAreCachedUnderTheirNamespaceOrTheDataRoots) {
    // The first schema names its own target namespace, urn:other; the second has none and must end
    // up under urn:data, the namespace of the data root.
    const std::string schemas =
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:other' "
        "xmlns='urn:other'><xs:simpleType name='code'><xs:restriction base='xs:string'>"
        "<xs:length value='3'/></xs:restriction></xs:simpleType></xs:schema>"
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:simpleType name='small'>"
        "<xs:restriction base='xs:integer'><xs:maxInclusive value='9'/></xs:restriction>"
        "</xs:simpleType></xs:schema>";
    ASSERT_TRUE(LoadModel(ModelForm("<d:data xmlns:d='urn:data'><d:a>1</d:a></d:data>",
                                    "<fm:bind Id='a' nodeset='/d:data/d:a' required='true()'/>",
                                    "<fo:block/>", schemas)));
    ASSERT_NE(Model(), nullptr);
    LONG length = 0;
    Model()->schemaCache->get_length(&length);
    std::vector<std::string> namespaces;
    for (LONG i = 0; i < length; ++i) {
        BSTR uri = nullptr;
        Model()->schemaCache->get_namespaceURI(i, &uri);
        namespaces.push_back(Narrow(BstrText(uri)));
        // The cache hands each name over as a BSTR owned by the caller, so it is freed here, after
        // its text was copied.
        SysFreeString(uri);
    }
    // Sorted so that the comparison does not rest on the order in which the cache lists its
    // namespaces.
    std::sort(namespaces.begin(), namespaces.end());
    EXPECT_EQ(Join(namespaces), "urn:data urn:other");
    // The data root's prefix selects in all three documents.
    EXPECT_NE(State("/d:data/d:a"), nullptr);
    EXPECT_NE(InstanceNode("/d:data/d:a"), nullptr);
}

// A schema error is traced and does not abort the build: the binding still gets its state.
TEST_F(DataModelTest, ASchemaThatDoesNotLoadIsReportedAndTheModelStillBuilds) {
    TraceCapture trace;
    const std::string schemas =
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:simpleType name='bad'>"
        "<xs:restriction base='xs:nosuchtype'/></xs:simpleType><xs:element/></xs:schema>"
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>not a schema<xs:wrong/>"
        "</xs:schema>";
    ASSERT_TRUE(LoadModel(ModelForm(kRows, "<fm:bind Id='a' nodeset='/data/a' readonly='true()'/>",
                                    "<fo:block/>", schemas)));
    ASSERT_NE(Model(), nullptr);
    EXPECT_NE(State("/data/a"), nullptr);
    EXPECT_NE(Narrow(trace.Text()).find("was not loaded"), std::string::npos);
}

// Signed data: the instance is the data of the first signature (in document order) that
// holds some; status bits 20 and 21 tell what the signatures held.
struct SignedCase {
    const char* name;
    // The position in the list stands for the signature, which is why a signature without data
    // needs its null entry.
    std::vector<const char*> data; // per signature, outermost first; null: none
    const char* instance;
    bool bit20;
    bool bit21;
};

class SignedDataTest : public DataModelTest, public ::testing::WithParamInterface<SignedCase> {};

TEST_P(SignedDataTest, PlacesTheFirstSignaturesData) {
    const SignedCase& c = GetParam();
    ASSERT_TRUE(LoadModel(ModelForm("<data><a>form</a></data>",
                                    "<fm:bind Id='a' nodeset='/data/a' readonly='true()'/>")));
    doc->signatureData.clear();
    // Holds a reference to each parsed document until the test ends, so it outlives the build that
    // reads the elements in signatureData.
    std::vector<IXMLDOMDocument2Ptr> keep;
    for (const char* data : c.data) {
        if (data == nullptr) {
            doc->signatureData.push_back(nullptr);
            continue;
        }
        keep.push_back(NewDomFromTextChecked(Wide(data).c_str()));
        doc->signatureData.push_back(DocumentElement(keep.back()));
    }
    // Signatures without data are counted too.
    doc->signatureCount = LONG(c.data.size());
    // Loading the form has already built a model once. Both bits are cleared so that what is
    // checked below comes from the second build.
    doc->SetStatusBits(kStatusSignatureDataLoaded | kStatus21, false);
    ASSERT_TRUE(BuildDataModel(doc));
    EXPECT_EQ(InstanceXml(), c.instance);
    // In the cases below this bit follows the first, outermost signature: it stays off when only
    // the second one holds data, even though that data is placed.
    EXPECT_EQ((doc->Status() & kStatusSignatureDataLoaded) != 0, c.bit20);
    // This one is on as soon as either signature holds data.
    EXPECT_EQ((doc->Status() & kStatus21) != 0, c.bit21);
    // The skeleton follows the instance that was placed.
    EXPECT_NE(State("/data/a"), nullptr);
    // The expected index depends on whether there are signatures, not on which of them supplied
    // the data: it is 1 in OnlyTheSecondHoldsData as in the others.
    EXPECT_EQ(doc->signatureDataIndex, c.data.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedDataTest,
    ::testing::Values(SignedCase{"NoSignature", {}, "<data><a>form</a></data>", false, false},
                      SignedCase{"TwoWithData",
                                 {"<data><a>first</a></data>", "<data><a>second</a><b/></data>"},
                                 "<data><a>first</a></data>",
                                 true,
                                 true},
                      SignedCase{"OnlyTheSecondHoldsData",
                                 {nullptr, "<data><a>second</a></data>"},
                                 "<data><a>second</a></data>",
                                 false,
                                 true},
                      SignedCase{"OnlyTheFirstHoldsData",
                                 {"<data><a>first</a></data>", nullptr},
                                 "<data><a>first</a></data>",
                                 true,
                                 true}),
    [](const ::testing::TestParamInfo<SignedCase>& info) { return std::string(info.param.name); });

TEST_F(DataModelTest, AFailedBuildAttachesNothingAndSaysSo) {
    TraceCapture trace;
    const size_t before = BindStateTable::LiveCount();
    // A model without data: nothing can be bound.
    ASSERT_TRUE(LoadModel(ModelForm("", "<fm:bind Id='a' nodeset='/data/a' readonly='true()'/>")));
    // The load succeeds and the form still counts as having a data model, while Model() is null.
    // Callers therefore have to test Model() itself.
    EXPECT_TRUE(doc->HasDataModel());
    EXPECT_EQ(Model(), nullptr);
    EXPECT_NE(Narrow(trace.Text()).find("data model not built"), std::string::npos);
    // No states are left behind by the failed build.
    EXPECT_EQ(BindStateTable::LiveCount(), before);
    // Asking again fails the same way and leaves the model null, not half built.
    EXPECT_FALSE(doc->LoadDataModel());
    EXPECT_EQ(Model(), nullptr);
    EXPECT_EQ(ModelInstance(doc, false, false), nullptr);
}

TEST_F(DataModelTest, AFormWithoutAModelBuildsNone) {
    ASSERT_TRUE(LoadModel(FormText("<fo:block>plain</fo:block>")));
    // Unlike the failed build above, here the form has no model at all; reading its schema gives
    // empty text and loading one is refused.
    EXPECT_FALSE(doc->HasDataModel());
    EXPECT_EQ(Model(), nullptr);
    EXPECT_EQ(doc->GetModelSchemaXml(), u"");
    EXPECT_FALSE(doc->LoadModelSchemas(u"<xs:schema xmlns:xs='urn:x'/>"));
}

// Rebuilding: the first request after building does nothing; later ones read the
// bindings again from the form parameters.
TEST_F(DataModelTest, RebuildingReadsTheBindingsAgainAfterTheFirstRequest) {
    ASSERT_TRUE(LoadModel(ModelForm(kRows, Bind("a", "") + Bind("b", "a"))));
    FMBIND* first = Model()->FindBindById(u"b");
    doc->ReloadDataModel();
    // The same object as before, so the first request made no new bindings; it just cleared the
    // fresh mark.
    EXPECT_EQ(Model()->FindBindById(u"b"), first);
    EXPECT_FALSE(Model()->fresh);
    IXMLDOMElementPtr b = SelectSingle(doc->formParamsNode, u"fm:model/fm:bind[@Id='b']");
    ASSERT_TRUE(b);
    // Changes the form parameters directly, behind the model's back. The new attribute can show up
    // in the state only if the bindings are read from there again.
    b->setAttribute(_bstr_t(u"required"), _variant_t(u"true()"));
    const size_t live = BindStateTable::LiveCount();
    doc->ReloadDataModelIfAny(); // as undo and redo of the form parameters ask
    EXPECT_EQ(Levels(Model()), "a:0 b:1");
    EXPECT_EQ(State("/data/b")->flags & kBindRequired, kBindRequired);
    // The rebuild releases as many states as it creates; a higher count would mean that the old
    // ones were leaked.
    EXPECT_EQ(BindStateTable::LiveCount(), live);
}

TEST_F(DataModelTest, TheModelSchemaIsReplacedAddedAndRemoved) {
    ASSERT_TRUE(LoadModel(ModelForm(kRows, Bind("a", ""))));
    EXPECT_EQ(doc->GetModelSchemaXml(), u"");
    const std::u16string first = u"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                                 u"<xs:simpleType name=\"one\"><xs:restriction "
                                 u"base=\"xs:string\"/></xs:simpleType></xs:schema>";
    EXPECT_TRUE(doc->LoadModelSchemas(first));
    EXPECT_EQ(doc->GetModelSchemaXml(), first);
    std::u16string second = first;
    // The first "one" in the text is the type's name, so the two schemas differ in that name
    // alone.
    second.replace(second.find(u"one"), 3, u"two");
    EXPECT_TRUE(doc->LoadModelSchemas(second));
    EXPECT_EQ(doc->GetModelSchemaXml(), second);
    // A second load replaces the schema element and does not add another beside it.
    EXPECT_EQ(SelectAll(doc->formParamsNode, u"fm:model/xs:schema").size(), 1u);
    // Text that does not parse is refused before the old schema is touched, so second stays.
    EXPECT_FALSE(doc->LoadModelSchemas(u"<xs:schema"));
    EXPECT_EQ(doc->GetModelSchemaXml(), second);
    // Empty text removes the schema and also returns false, so the return value alone does not
    // tell a removal from a refusal.
    EXPECT_FALSE(doc->LoadModelSchemas(u""));
    EXPECT_EQ(doc->GetModelSchemaXml(), u"");
}

TEST_F(DataModelTest, ASelectionBecomesTheModelDocument) {
    ASSERT_TRUE(LoadModel(ModelForm(kRows, Bind("a", ""))));
    doc->SetModelSelection(_variant_t(u"<p:other xmlns:p='urn:p'><p:x>7</p:x></p:other>"));
    // The prefix p is declared only in the new text, so the node is found only if that prefix
    // resolves against the new document.
    EXPECT_EQ(NodeText(SelectSingle(Model()->ModelRoot(), u"/p:other/p:x")), u"7");
}

// ----- hostile forms

// A hang guard: each of the 9,999 dependent bindings is evaluated over the whole
// 10,000-element instance, so building costs their product (about 12 s in a Debug build
// on a quiet machine); the bound leaves room for a loaded one.
TEST_F(DataModelTest, TenThousandBindingsInAChainBuildInBoundedTime) {
    std::string data = "<data>";
    std::string binds;
    for (int i = 0; i < 10000; ++i) {
        const std::string id = "f" + std::to_string(i);
        data += "<" + id + "/>";
        // f0 has no depends and is the source; each later binding names the one before it, so f1
        // is at level 1 and f9999 at 9999.
        binds += "<fm:bind Id='" + id + "' nodeset='/data/" + id + "' calculate='1'" +
                 (i == 0 ? std::string() : " depends='f" + std::to_string(i - 1) + "'") + "/>";
    }
    data += "</data>";
    // Timing starts after the texts are put together and uses the steady clock, which changes to
    // the system time do not affect.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(LoadModel(ModelForm(data, binds)));
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(Model(), nullptr);
    // One less than the bindings, since f0 at level 0 has nothing to wait for and is not in the
    // order.
    EXPECT_EQ(Model()->order.size(), 9999u);
    EXPECT_EQ(Model()->order.back()->level, 9999);
    EXPECT_NE(State("/data/f9999"), nullptr);
    EXPECT_LT(seconds, 120.0);
}

// The second id holds a quote and brackets that would end a literal and change the meaning if it
// were pasted into an XPath query. The levels 0, 1, 2 show that it links as plain text, both as a
// name and in a depends.
TEST_F(DataModelTest, LongIdsAndIdsWithQuotesAreComparedAsTexts) {
    const std::string longId(1000, 'x');
    ASSERT_TRUE(LoadModel(
        ModelForm(kRows, "<fm:bind Id='" + longId +
                             "' nodeset='/data/a' calculate='1'/>"
                             "<fm:bind Id=\"']/*[x='\" nodeset='/data/b' calculate='1' depends='" +
                             longId +
                             "'/><fm:bind Id='c' nodeset='/data/c' calculate='1' "
                             "depends=\"']/*[x='\"/>")));
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(Model()->FindBindById(Wide(longId))->level, 0);
    EXPECT_EQ(Model()->FindBindById(u"']/*[x='")->level, 1);
    EXPECT_EQ(Model()->FindBindById(u"c")->level, 2);
    // One character longer than the existing id: neither a cut-off nor a prefix comparison may
    // make them equal.
    EXPECT_EQ(Model()->FindBindById(Wide(longId + "x")), nullptr);
}

// The first nodeset leaves a quote open, the second is "<]]>" once unescaped. Neither stops the
// build, and c still gets its state although it depends on both.
TEST_F(DataModelTest, NodesetsThatAreNotXPathSelectNothing) {
    ASSERT_TRUE(LoadModel(
        ModelForm(kRows, "<fm:bind Id='a' nodeset=\"/data/a[@x='\" readonly='true()'/>"
                         "<fm:bind Id='b' nodeset='&lt;]]&gt;' readonly='true()'/><fm:bind Id='c' "
                         "nodeset='/data/c' readonly='true()' depends='a|b'/>")));
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(State("/data/a"), nullptr);
    EXPECT_NE(State("/data/c"), nullptr);
}

TEST_F(DataModelTest, TheSampleModelFormBuildsAndLaysOut) {
    ASSERT_TRUE(LoadModel(SampleForm("stall-fees-model.fo"), true));
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(doc->PageCount(), 1);
    EXPECT_EQ(Order(Model()), "b_amount b_rent b_goodstotal b_discount b_total");
    // Each row's computed amount is read-only; its goods are required.
    for (const char* row : {"1", "2", "3"}) {
        // XPath positions start at 1, hence the rows "1" to "3".
        const std::string item = std::string("/fees/rows/item[") + row + "]";
        ASSERT_NE(State((item + "/amount").c_str()), nullptr) << item;
        EXPECT_TRUE(State((item + "/amount").c_str())->flags & kBindReadOnly) << item;
        EXPECT_TRUE(State((item + "/goods").c_str())->flags & kBindRequired) << item;
    }
    LONG schemas = 0;
    Model()->schemaCache->get_length(&schemas);
    // The form's schema under the data root's (empty) namespace, and the type check's own
    // under "internal".
    EXPECT_EQ(schemas, 2);
}

TEST_F(DataModelTest, ATenMegabyteInstanceBuilds) {
    std::string data = "<data>";
    const std::string text(80, 'x');
    // Runs until the text reaches 10 MB, not for a fixed count. A row takes about 126 characters,
    // which makes some 83,000 rows, so row 70000 used below exists.
    for (int i = 0; data.size() < 10u * 1024 * 1024; ++i)
        data += "<row n='" + std::to_string(i) + "'><name>" + text + "</name><qty>1</qty></row>";
    data += "</data>";
    ASSERT_TRUE(
        LoadModel(ModelForm(data, "<fm:bind Id='q' nodeset='/data/row/qty' "
                                  "required='true()'/><fm:bind Id='n' nodeset='/data/row[2]/@n' "
                                  "readonly='true()'/>")));
    ASSERT_NE(Model(), nullptr);
    // The first binding selects the qty of every row, so a state far down the data shows that the
    // long selection was worked through.
    EXPECT_NE(State("/data/row[70000]/qty"), nullptr);
    EXPECT_NE(State("/data/row[2]/@n"), nullptr);
    // The 80-character name of the instance is not copied into the state document.
    EXPECT_EQ(NodeText(StateNode("/data/row[70000]/name")), u"");
}
