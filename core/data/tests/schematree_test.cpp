// Element trees built from real schemas, the questions they answer (text, attributes,
// top-level elements), and schemas read from texts, bytes, files and loopback servers,
// hostile ones among them.
#include "core/data/tests/schemafixture.h"
#include "core/document/tests/bytevariant.h"
#include "core/view/tests/messageboxlog.h"
#include "platform/msxml/limits.h"
#include "platform/testing/case_name.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

using namespace schematests;

namespace {

// Checks schema trees in three ways: by a compact text of single entries, by the '|'-joined list
// of top-level names, and by the answers the query functions give for a namespace. The
// table-driven tests build throwaway trees with TreeFrom, while the registration and query tests
// go through a registry keyed by namespace that outlives a single test. For that reason those
// tests use namespaces of their own or register through RegisterOnce. The source tests put schemas
// into a collection from text, bytes, paths and URLs, with a small socket server on the loopback
// address for the network cases. They change process-wide read and size limits, which the fixture
// puts back after each test.
struct TreeCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    // A schema that another one imports has to stand before it, as kImported does in
    // ImportedTypesAndElements.
    std::vector<std::string> schemas; // added in order
    // Pairs of an element name and the exact text Describe must give for it. Names left out of the
    // list are not checked, so a case may leave side entries unmentioned.
    std::vector<std::pair<const char*, const char*>> entries;
    // The expected '|'-joined list, compared as a whole, so order matters. Within one schema the
    // element declared last comes first: declaring a and then t gives "t|a". A global element that
    // some content model refers to is left out, which is why RecursiveTypes lists "tree" but
    // neither block nor inline.
    const char* topLevel;
};
PRINT_CASE_BY_NAME(TreeCase)

const std::string kImported = Xsd("<xs:complexType name='BT'><xs:sequence><xs:element name='bb' "
                                  "type='xs:string'/></xs:sequence></xs:complexType>"
                                  "<xs:element name='belem' type='xs:string'/>",
                                  "urn:b");

// An expected text reads: kind, colon, children, semicolon, attributes. In these cases O stands
// for element content, M for mixed or plain simple-typed content, T for simple content in a
// complex type and E for no content. Each child carries S or C for its sequence or choice and then
// its occurrences, with n for unbounded. A choice's range replaces that of its elements: b with
// maxOccurs 7 inside a 0..3 choice reads C0..3. The table copies kImported during static
// initialization, which runs top to bottom in a source file, so that constant must stay above it.
const TreeCase kTreeCases[] = {
    {"Sequence",
     {Xsd("<xs:element name='a'><xs:complexType><xs:sequence>"
          "<xs:element name='b' type='xs:string'/>"
          "<xs:element name='c' type='xs:string' maxOccurs='unbounded'/>"
          "</xs:sequence></xs:complexType></xs:element>")},
     {{"a", "O : b S1..1* c S1..n ;"}, {"b", "M : ;"}, {"c", "M : ;"}},
     "a"},
    {"ChoiceOccurrencesWinOverTheElements",
     {Xsd("<xs:element name='a'><xs:complexType><xs:choice minOccurs='0' maxOccurs='3'>"
          "<xs:element name='b' type='xs:string' maxOccurs='7'/>"
          "<xs:element name='c' type='xs:string'/>"
          "</xs:choice></xs:complexType></xs:element>")},
     {{"a", "O : b C0..3* c C0..3 ;"}},
     "a"},
    {"ReferencesKeepTheirOccurrences",
     {Xsd("<xs:element name='x'><xs:complexType><xs:attribute name='id' "
          "type='xs:string'/></xs:complexType></xs:element>"
          "<xs:element name='a'><xs:complexType><xs:sequence>"
          "<xs:element ref='x' minOccurs='0' maxOccurs='4'/>"
          "</xs:sequence></xs:complexType></xs:element>")},
     {{"a", "O : x S0..4* ;"}, {"x", "E : ; id"}},
     "a"},
    {"Attributes",
     {Xsd("<xs:attributeGroup name='g'><xs:attribute name='r'/><xs:attribute "
          "name='s'/></xs:attributeGroup>"
          "<xs:element name='a'><xs:complexType><xs:sequence><xs:element name='b' "
          "type='xs:string'/></xs:sequence><xs:attribute name='p' use='required'/>"
          "<xs:attribute name='q'/><xs:attributeGroup ref='g'/></xs:complexType></xs:element>"
          "<xs:element name='t'><xs:complexType><xs:simpleContent><xs:extension "
          "base='xs:string'><xs:attribute name='u'/></xs:extension></xs:simpleContent>"
          "</xs:complexType></xs:element>")},
     {{"a", "O : b S1..1* ; p q r s"}, {"t", "T : ; u"}},
     "t|a"},
    {"ImportedTypesAndElements",
     {kImported, Xsd("<xs:import namespace='urn:b'/><xs:element name='a'><xs:complexType>"
                     "<xs:sequence><xs:element name='inner' type='b:BT'/>"
                     "<xs:element ref='b:belem'/></xs:sequence></xs:complexType></xs:element>",
                     "urn:t", " xmlns:b='urn:b'")},
     {{"a", "O : inner S1..1* belem S1..1 ;"}, {"inner", "O : bb S1..1* ;"}},
     "a"},
    {"RecursiveTypes",
     {Xsd("<xs:complexType name='Node'><xs:sequence><xs:element name='node' type='Node' "
          "minOccurs='0' maxOccurs='unbounded'/><xs:element name='leaf' type='xs:string' "
          "minOccurs='0'/></xs:sequence></xs:complexType>"
          "<xs:element name='tree' type='Node'/>"
          "<xs:element name='block'><xs:complexType mixed='true'><xs:choice minOccurs='0' "
          "maxOccurs='unbounded'><xs:element ref='block'/><xs:element ref='inline'/>"
          "</xs:choice></xs:complexType></xs:element>"
          "<xs:element name='inline'><xs:complexType mixed='true'><xs:choice minOccurs='0' "
          "maxOccurs='unbounded'><xs:element ref='inline'/><xs:element name='cell' "
          "type='Cell'/></xs:choice></xs:complexType></xs:element>"
          "<xs:complexType name='Cell'><xs:sequence><xs:element name='cell' type='Cell' "
          "minOccurs='0'/><xs:element ref='block'/></xs:sequence></xs:complexType>")},
     {{"tree", "O : node S0..n* leaf S0..1 ;"},
      {"node", "O : node S0..n* leaf S0..1 ;"},
      {"block", "M : block C0..n* inline C0..n ;"},
      {"inline", "M : inline C0..n* cell C0..n ;"},
      {"cell", "O : cell S0..1* block S1..1 ;"}},
     "tree"},
    {"TwoLocalDeclarationsOfOneNameShareTheirEntry",
     {Xsd("<xs:element name='first'><xs:complexType><xs:sequence><xs:element name='item'>"
          "<xs:complexType><xs:sequence><xs:element name='x' type='xs:string'/></xs:sequence>"
          "<xs:attribute name='p'/></xs:complexType></xs:element></xs:sequence></xs:complexType>"
          "</xs:element>"
          "<xs:element name='second'><xs:complexType><xs:sequence><xs:element name='item'>"
          "<xs:complexType><xs:sequence><xs:element name='y' type='xs:string'/></xs:sequence>"
          "<xs:attribute name='q'/></xs:complexType></xs:element></xs:sequence></xs:complexType>"
          "</xs:element>")},
     {{"item", "O : y S1..1* x S1..1* ; q p"}},
     "second|first"},
    {"TwoNamedTypesOfOneNameFormTheirUnion",
     {Xsd("<xs:complexType name='T1'><xs:sequence><xs:element name='x' type='xs:string'/>"
          "</xs:sequence></xs:complexType><xs:complexType name='T2'><xs:sequence>"
          "<xs:element name='y' type='xs:string'/></xs:sequence></xs:complexType>"
          "<xs:element name='first'><xs:complexType><xs:sequence><xs:element name='item' "
          "type='T1'/></xs:sequence></xs:complexType></xs:element>"
          "<xs:element name='second'><xs:complexType><xs:sequence><xs:element name='item' "
          "type='T2'/></xs:sequence></xs:complexType></xs:element>")},
     {{"item", "O : y S1..1* x S1..1* ;"}},
     "second|first"},
    {"NestedGroupsKeepTheirOwnKindAndOccurrences",
     {Xsd("<xs:element name='a'><xs:complexType><xs:sequence>"
          "<xs:element name='h' type='xs:string'/>"
          "<xs:choice minOccurs='0' maxOccurs='unbounded'><xs:element name='p' "
          "type='xs:string'/><xs:element name='q' type='xs:string'/></xs:choice>"
          "<xs:element name='z' type='xs:string' minOccurs='0'/>"
          "</xs:sequence></xs:complexType></xs:element>")},
     {{"a", "O : h S1..1* p C0..n q C0..n z S0..1* ;"}},
     "a"},
    {"NamedGroups",
     {Xsd("<xs:group name='G'><xs:sequence><xs:element name='g1' type='xs:string'/>"
          "<xs:element name='g2' type='xs:string' maxOccurs='2'/></xs:sequence></xs:group>"
          "<xs:element name='a'><xs:complexType><xs:sequence><xs:element name='h' "
          "type='xs:string'/><xs:group ref='G' minOccurs='0'/></xs:sequence></xs:complexType>"
          "</xs:element>")},
     {{"a", "O : h S1..1* g1 S1..1 g2 S1..2 ;"}},
     "a"},
    {"EmptyAndMixedContent",
     {Xsd("<xs:element name='e'><xs:complexType><xs:attribute name='k'/></xs:complexType>"
          "</xs:element><xs:element name='m'><xs:complexType mixed='true'><xs:sequence>"
          "<xs:element name='b' type='xs:string' minOccurs='0'/></xs:sequence>"
          "</xs:complexType></xs:element>")},
     {{"e", "E : ; k"}, {"m", "M : b S0..1* ;"}},
     "m|e"},
    {"AnUnusedTextOnlyTypeRecordsNothing",
     {Xsd("<xs:complexType name='Loose'><xs:simpleContent><xs:extension base='xs:string'/>"
          "</xs:simpleContent></xs:complexType>")},
     {{"Loose", "(none)"}},
     ""},
};

class SchemaTreeCases : public ::testing::TestWithParam<TreeCase> {};

// Builds one tree from the case's schemas and compares only what can be seen from outside: the
// described entries and the top-level list. When two declarations share a name, the later one's
// children and attributes come first in the merged entry, as in "O : y S1..1* x S1..1* ; q p".
TEST_P(SchemaTreeCases, BuildsTheEntriesOfTheSchema) {
    const TreeCase& c = GetParam();
    std::unique_ptr<schemaTree> tree = TreeFrom(c.schemas);
    // Stops the case here, because the checks below dereference the tree.
    ASSERT_TRUE(tree);
    for (auto [name, expected] : c.entries)
        EXPECT_EQ(Describe(*tree, name), expected) << name;
    EXPECT_EQ(Narrow(SchemaElementListOf(*tree)), c.topLevel);
}

// The lambda names each instance after its case, so a failure shows the case's name instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Schemas, SchemaTreeCases, ::testing::ValuesIn(kTreeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain of named types far deeper than the walk goes at once.
std::string TypeChain(int length) {
    // With length 2 the result is e0 of type T0, T0 holding an optional e1 of type T1, T1 holding
    // an optional e2 of type T2, and T2 empty. Only e0 is global, so only e0 can be top-level.
    std::string body = "<xs:element name='e0' type='T0'/>";
    for (int i = 0; i < length; ++i) {
        const std::string next = std::to_string(i + 1);
        body += "<xs:complexType name='T" + std::to_string(i) +
                "'><xs:sequence><xs:element name='e" + next + "' type='T" + next +
                "' minOccurs='0'/></xs:sequence></xs:complexType>";
    }
    // The closing type has neither content nor attributes. It ends the chain and gives the last
    // element its "E : ;" entry.
    body += "<xs:complexType name='T" + std::to_string(length) + "'/>";
    return Xsd(body);
}

// Looks at each link by name, so a walk that stopped at some depth and dropped the rest would fail
// at the first missing element. A wrong nesting would show as well, since the entry for e(i) must
// name e(i+1) as its only child.
TEST(SchemaTreeTest, AChainOfTypesDeeperThanTheWalkIsWalkedWhole) {
    const int length = 1000;
    std::unique_ptr<schemaTree> tree = TreeFrom({TypeChain(length)});
    ASSERT_TRUE(tree);
    for (int i = 0; i < length; ++i) {
        const std::string name = "e" + std::to_string(i);
        EXPECT_EQ(Describe(*tree, name.c_str()), "O : e" + std::to_string(i + 1) + " S0..1* ;")
            << name;
    }
    EXPECT_EQ(Describe(*tree, ("e" + std::to_string(length)).c_str()), "E : ;");
    EXPECT_EQ(Narrow(SchemaElementListOf(*tree)), "e0");
}

// Registers three times under one namespace and reads the list after each step. The namespace is
// used by no other test here, because what is registered stays behind for later tests in the same
// process.
TEST(SchemaTreeTest, ARepeatedRegistrationAddsToTheCachedTree) {
    const std::string ns = "urn:test:repeat";
    IXMLDOMSchemaCollectionPtr collection;
    AddSchemaToCollection(collection,
                          TextVariant(Xsd("<xs:element name='a' type='xs:string'/>", ns)));
    RegisterSchema(SchemaIn(collection, ns), Wide(ns).c_str());
    EXPECT_EQ(Narrow(SchemaElementList(Wide(ns).c_str())), "a");
    // A second schema of the namespace replaces it in the collection; the tree keeps both.
    AddSchemaToCollection(collection,
                          TextVariant(Xsd("<xs:element name='b' type='xs:string'/>", ns)));
    RegisterSchema(SchemaIn(collection, ns), Wide(ns).c_str());
    // Across registrations the newer element goes to the end, giving "a|b", unlike the order
    // within a single schema, where the later declaration comes first.
    EXPECT_EQ(Narrow(SchemaElementList(Wide(ns).c_str())), "a|b");
    // Registering the same schema again must not duplicate anything: b is already in the tree, so
    // the list stays "a|b".
    RegisterSchema(SchemaIn(collection, ns), Wide(ns).c_str());
    EXPECT_EQ(Narrow(SchemaElementList(Wide(ns).c_str())), "a|b");
    // A namespace that was never registered gives an empty list, which is also what RegisterOnce
    // relies on.
    EXPECT_EQ(Narrow(SchemaElementList(u"urn:test:never-registered")), "");
    // Nothing for no schema.
    schemaTree* none = nullptr;
    // A null schema must leave the caller's pointer null instead of handing back an empty tree.
    BuildSchemaTree(nullptr, none);
    EXPECT_EQ(none, nullptr);
}

// ----- questions

const std::string kAcceptsNs = "urn:test:accepts";
// Holds one element for each kind of content the question tells apart: root takes elements only,
// para is mixed, text has a simple type, stamp is empty and value has simple content. The
// attribute test uses root's single version attribute too, so changing root affects both tests.
const std::string kAcceptsSchema =
    Xsd("<xs:element name='root'><xs:complexType><xs:sequence><xs:element ref='para'/>"
        "</xs:sequence><xs:attribute name='version'/></xs:complexType></xs:element>"
        "<xs:element name='para'><xs:complexType mixed='true'><xs:sequence><xs:element "
        "name='text' type='xs:string' minOccurs='0'/></xs:sequence></xs:complexType>"
        "</xs:element><xs:element name='stamp'><xs:complexType/></xs:element>"
        "<xs:element name='value'><xs:complexType><xs:simpleContent><xs:extension "
        "base='xs:decimal'/></xs:simpleContent></xs:complexType></xs:element>",
        kAcceptsNs);

// Registers the schema unless the namespace already has top-level elements. The parameterized
// cases call it each time, so that any one of them can also run alone in a fresh process. The
// schema must have at least one top-level element; otherwise the list stays empty and each call
// registers again.
void RegisterOnce(const std::string& schema, const std::string& ns) {
    IXMLDOMSchemaCollectionPtr collection;
    AddSchemaToCollection(collection, TextVariant(schema));
    if (Narrow(SchemaElementList(Wide(ns).c_str())).empty())
        RegisterSchema(SchemaIn(collection, ns), Wide(ns).c_str());
}

struct AcceptsCase {
    const char* name;
    // May carry a prefix. The prefix plays no part in the answer, as the pair root and x:root
    // shows.
    const char* element;
    // Selects the rules: the registered test namespace is answered from its schema, the others
    // from fixed rules on the local name.
    std::string ns;
    bool accepts;
};
PRINT_CASE_BY_NAME(AcceptsCase)

const std::string kFo = Narrow(kFoNamespace);

// In the registered namespace an undeclared name is accepted, since the schema has nothing to say
// about it. Without a schema, structural names such as table, table-row or mediaobject refuse text
// and an unknown name such as para accepts it. The formatting-object cases separate containers
// such as fo:table and list-block, which refuse, from fo:block, inline and fo:table-cell, which
// accept.
const AcceptsCase kAcceptsCases[] = {
    {"SchemaElementOnly", "root", kAcceptsNs, false},
    {"SchemaElementOnlyWithPrefix", "x:root", kAcceptsNs, false},
    {"SchemaMixed", "para", kAcceptsNs, true},
    {"SchemaSimpleType", "text", kAcceptsNs, true},
    {"SchemaSimpleContent", "value", kAcceptsNs, true},
    {"SchemaEmpty", "stamp", kAcceptsNs, false},
    {"SchemaUndeclared", "other", kAcceptsNs, true},
    {"FoBlock", "fo:block", kFo, true},
    {"FoInline", "inline", kFo, true},
    {"FoBasicLink", "basic-link", kFo, true},
    {"FoTableCell", "fo:table-cell", kFo, true},
    {"FoTable", "fo:table", kFo, false},
    {"FoListBlock", "list-block", kFo, false},
    {"FoPageSequence", "page-sequence", kFo, false},
    {"OtherMediaObject", "mediaobject", "urn:test:none", false},
    {"OtherTableRow", "table-row", "urn:test:none", false},
    {"OtherTableBody", "d:table-body", "urn:test:none", false},
    {"OtherTable", "table", "urn:test:none", false},
    {"OtherPara", "para", "urn:test:none", true},
    {"NoNamespaceNoDocument", "table", "", false},
};

class ElementAcceptsTextCases : public ::testing::TestWithParam<AcceptsCase> {};

// The document argument is null throughout, so the answer can come only from the element name, the
// namespace and what is registered for it.
TEST_P(ElementAcceptsTextCases, FollowsTheSchemaElseTheFixedRules) {
    RegisterOnce(kAcceptsSchema, kAcceptsNs);
    const AcceptsCase& c = GetParam();
    EXPECT_EQ(ElementAcceptsText(nullptr, Wide(c.element).c_str(), Wide(c.ns).c_str()), c.accepts);
}

INSTANTIATE_TEST_SUITE_P(Elements, ElementAcceptsTextCases, ::testing::ValuesIn(kAcceptsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SchemaQueriesTest, AttributeListsStopAtTheirCapacity) {
    std::string attributes;
    // Sixty attributes, a0 to a59, are more than the list takes. The call must return 50 with a49
    // as the last name and must not write past the array.
    for (int i = 0; i < 60; ++i)
        attributes += "<xs:attribute name='a" + std::to_string(i) + "'/>";
    const std::string ns = "urn:test:attributes";
    RegisterOnce(Xsd("<xs:element name='wide'><xs:complexType>" + attributes +
                         "</xs:complexType></xs:element>",
                     ns),
                 ns);
    RegisterOnce(kAcceptsSchema, kAcceptsNs);
    // The same array serves several calls, and older names may remain in it. Only the returned
    // count tells how many slots are valid.
    std::u16string names[kSchemaAttributeSlots];
    EXPECT_EQ(SchemaAttributeList(nullptr, u"p:wide", Wide(ns).c_str(), names), 50);
    EXPECT_EQ(Narrow(names[0]), "a0");
    EXPECT_EQ(Narrow(names[49]), "a49");
    EXPECT_EQ(SchemaAttributeList(nullptr, u"root", Wide(kAcceptsNs).c_str(), names), 1);
    EXPECT_EQ(Narrow(names[0]), "version");
    // An undeclared element in a known namespace and a known name in an unregistered namespace
    // both count zero attributes.
    EXPECT_EQ(SchemaAttributeList(nullptr, u"undeclared", Wide(ns).c_str(), names), 0);
    EXPECT_EQ(SchemaAttributeList(nullptr, u"wide", u"urn:test:none", names), 0);
    // The schema has no annotation for the element, so the note is empty.
    EXPECT_EQ(Narrow(SchemaElementNote(nullptr, u"wide", Wide(ns).c_str())), "");
}

TEST(SchemaQueriesTest, SmallHelpers) {
    EXPECT_TRUE(IsEmptyVariant(_variant_t()));
    VARIANT null;
    VariantInit(&null);
    // VariantInit leaves the type at VT_EMPTY. VT_NULL is a separate type and is set by hand so
    // that both count as empty.
    null.vt = VT_NULL;
    EXPECT_TRUE(IsEmptyVariant(null));
    EXPECT_TRUE(IsEmptyVariant(_variant_t(u"")));
    EXPECT_FALSE(IsEmptyVariant(_variant_t(u" ")));
    // A zero number is still a value, just as a single space is; only a missing value or a string
    // of no length counts as empty.
    EXPECT_FALSE(IsEmptyVariant(_variant_t(LONG(0))));
    EXPECT_TRUE(NodeRefIsNull(IXMLDOMNodePtr()));
    EXPECT_FALSE(NodeRefIsNull(IXMLDOMNodePtr(LoadDoc("<a/>"))));
    EXPECT_EQ(Narrow(std::u16string(LocalPartOf(u"fo:block"))), "block");
    EXPECT_EQ(Narrow(std::u16string(LocalPartOf(u"block"))), "block");
}

// ----- schemas from their sources

class SchemaSourceTest : public ::testing::Test {
protected:
    // The folder name joins the process id and the test name, so tests running in parallel
    // processes do not share files. The read limits are saved here because they belong to the
    // process, not to the test.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("schemasource-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        limits_ = GetXmlReadLimits();
    }
    // Puts back the saved read limits and the default schema size limit, so that a test with short
    // timeouts or a raised limit does not affect the ones after it. This also runs when a test
    // stops at a failed ASSERT.
    void TearDown() override {
        SetXmlReadLimits(limits_);
        SetSchemaSizeLimit(kDefaultSchemaSizeLimit);
        std::filesystem::remove_all(folder_);
    }
    // Writes the text unchanged in binary mode and returns the full path. The stream is a
    // temporary, so it is flushed and closed at the end of its statement, before a caller can open
    // the file.
    std::string File(const std::string& name, const std::string& text) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::filesystem::path folder_;
    XmlReadLimits limits_;
};

const std::string kSourceSchema =
    Xsd("<xs:element name='order'><xs:complexType><xs:sequence><xs:element name='line' "
        "type='xs:string' maxOccurs='unbounded'/></xs:sequence></xs:complexType></xs:element>",
        "urn:src");

// Runs the same schema through each kind of source and expects the same namespace and element
// list. The leading blanks in one text case make sure that text is still recognized as a schema
// when it does not begin with '<'.
TEST_F(SchemaSourceTest, EverySourceKindHandsTheLoadedSchemaToTheCollection) {
    const std::string path = File("order.xsd", kSourceSchema);
    const struct {
        const char* name;
        _variant_t source;
    } cases[] = {
        {"text with a declaration", TextVariant("<?xml version='1.0'?>" + kSourceSchema)},
        {"text", TextVariant("  \n" + kSourceSchema)},
        {"bytes", ByteVariant("<?xml version='1.0' encoding='UTF-8'?>" + kSourceSchema)},
        {"path", TextVariant(path)},
        {"file URL", TextVariant("file://" + path)},
    };
    // Records message boxes during the loads, so the test can require that successful and empty
    // sources show none.
    MessageBoxLog boxes;
    for (const auto& c : cases) {
        IXMLDOMSchemaCollectionPtr collection;
        EXPECT_EQ(Narrow(AddSchemaToCollection(collection, c.source)), "urn:src") << c.name;
        // The collection starts out null and is created by the call. The check must stop the test
        // on failure, because the next lines use it.
        ASSERT_TRUE(collection) << c.name;
        EXPECT_TRUE(SchemaIn(collection, "urn:src")) << c.name;
        EXPECT_EQ(Narrow(SchemaElementListFromSource(c.source)), "order") << c.name;
    }
    EXPECT_TRUE(boxes.texts.empty());
    // An empty source adds nothing and says nothing.
    IXMLDOMSchemaCollectionPtr untouched;
    EXPECT_EQ(Narrow(AddSchemaToCollection(untouched, _variant_t())), "");
    EXPECT_EQ(Narrow(AddSchemaToCollection(untouched, _variant_t(u""))), "");
    // Empty input must not even create the collection.
    EXPECT_FALSE(untouched);
    EXPECT_TRUE(boxes.texts.empty());
}

// A loopback server that takes connections and either never answers or answers each
// request with one body.
class LoopbackServer {
public:
    // The address is zero-filled, so it asks for port 0 and the system picks a free port, which
    // getsockname then reads back for Url. Without a body no thread is started: the kernel still
    // completes connections from the listen queue, so a client connects and then waits for a reply
    // that does not come. The thread starts last, once the socket is listening and the members it
    // reads are initialized.
    explicit LoopbackServer(std::optional<std::string> body) : body_(std::move(body)) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(socket_, 8);
        if (body_) thread_ = std::thread([this] { Serve(); });
    }
    // The order matters. The flag is set first, then shutting down the listening socket wakes a
    // thread blocked in accept, which sees the error and returns, and join waits for it before the
    // members go away. A server without a body has no thread, hence the joinable test.
    ~LoopbackServer() {
        stop_ = true;
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        if (thread_.joinable()) thread_.join();
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    // Handles one connection at a time: one read, one full answer, close. The request is not
    // examined, so any path gets the same body.
    void Serve() {
        while (!stop_) {
            const int client = ::accept(socket_, nullptr, nullptr);
            if (client < 0) return;
            char request[4096];
            ssize_t got = ::recv(client, request, sizeof(request), 0);
            (void)got;
            const std::string head =
                "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                std::to_string(body_->size()) + "\r\n\r\n";
            const std::string answer = head + *body_;
            // A single send may take only part of a large body, so the loop goes on from the last
            // byte accepted. A client that stops reading early, as one enforcing a size limit may,
            // makes send fail. MSG_NOSIGNAL turns that into an error return instead of a signal
            // that would end the test process, and the server goes on to the next connection.
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t n =
                    ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            ::close(client);
        }
    }
    // No value means the server stays silent. Serve dereferences it without a check, which holds
    // because the thread is started only when a body is present.
    std::optional<std::string> body_;
    int socket_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Atomic because the destroying thread writes it while the serving thread reads it.
    std::atomic<bool> stop_{false};
};

TEST_F(SchemaSourceTest, ASchemaFromALoopbackServerIsRead) {
    LoopbackServer server(kSourceSchema);
    IXMLDOMSchemaCollectionPtr collection;
    std::u16string message;
    EXPECT_EQ(
        Narrow(AddSchemaToCollection(collection, TextVariant(server.Url("/order.xsd")), &message)),
        "urn:src");
    EXPECT_EQ(Narrow(message), "");
}

// A schema of about `bytes` bytes: that many element declarations in one sequence.
std::string LargeSchema(size_t bytes) {
    std::string body = "<xs:element name='big'><xs:complexType><xs:sequence>";
    // Adds whole declarations until the body reaches the requested size, so the result is slightly
    // larger than asked and still well-formed.
    for (int i = 0; body.size() < bytes; ++i)
        body += "<xs:element name='element" + std::to_string(i) +
                "' type='xs:string' minOccurs='0'/>\n";
    return Xsd(body + "</xs:sequence></xs:complexType></xs:element>", "urn:large");
}

// Gives each bad source to a collection that already holds a good schema. It expects no namespace
// back, a non-empty reason within a bounded time, and the earlier schema still in place.
TEST_F(SchemaSourceTest, HostileSchemasAreRefusedWithTheirReason) {
    // 5u << 20 is 5242880 bytes, above the limit of 4194304 that the messages are expected to
    // name.
    const std::string large = LargeSchema(5u << 20);
    LoopbackServer serving(large);
    LoopbackServer stalled(std::nullopt);
    XmlReadLimits limits = GetXmlReadLimits();
    // Short timeouts keep the silent server from holding up the test. They must be set before the
    // loads, and TearDown restores the old values.
    limits.connectTimeoutSeconds = 2;
    limits.transferTimeoutSeconds = 1;
    SetXmlReadLimits(limits);
    const struct {
        const char* name;
        _variant_t source;
        // A piece of text the reason must contain. An empty string is found in any message, so
        // those cases require only that there is some message.
        const char* says;
    } cases[] = {
        {"not parsing", TextVariant("<xs:schema xmlns:xs='" + std::string(kXs) + "'><xs:element"),
         ""},
        {"not a schema", TextVariant("<order xmlns='urn:src'/>"), "schema"},
        {"5 MB as text", TextVariant(large), "4194304"},
        {"5 MB as bytes", ByteVariant(large), "4194304"},
        {"5 MB in a file", TextVariant(File("large.xsd", large)), "4194304"},
        {"5 MB from a server", TextVariant(serving.Url("/large.xsd")), "4194304"},
        {"a stalled server", TextVariant(stalled.Url("/stalled.xsd")), ""},
        {"a missing file", TextVariant((folder_ / "missing.xsd").string()), ""},
    };
    for (const auto& c : cases) {
        // The collection keeps what it had.
        IXMLDOMSchemaCollectionPtr collection;
        // Seeds the collection, so that a refused load that cleared or replaced it would be
        // noticed.
        AddSchemaToCollection(collection, TextVariant(kSourceSchema));
        const auto start = std::chrono::steady_clock::now();
        std::u16string message;
        EXPECT_EQ(Narrow(AddSchemaToCollection(collection, c.source, &message)), "") << c.name;
        // A generous bound that catches a load that hangs, without depending on exact timing.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
        EXPECT_NE(Narrow(message), "") << c.name;
        EXPECT_NE(Narrow(message).find(c.says), std::string::npos) << c.name << Narrow(message);
        EXPECT_TRUE(SchemaIn(collection, "urn:src")) << c.name;
        EXPECT_FALSE(SchemaIn(collection, "urn:large")) << c.name;
        EXPECT_EQ(Narrow(SchemaElementListFromSource(c.source)), "") << c.name;
    }
    // Without a message to fill, the reason is shown in the parse-error box.
    MessageBoxLog boxes;
    IXMLDOMSchemaCollectionPtr collection;
    // These two cases are picked by position: 0 is the text that does not parse and 2 is the
    // oversized text. Reordering the table would change what the box checks below look at.
    EXPECT_EQ(Narrow(AddSchemaToCollection(collection, cases[0].source)), "");
    EXPECT_EQ(Narrow(AddSchemaToCollection(collection, cases[2].source)), "");
    // Must stop on failure, since the next line indexes the second box.
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_NE(Narrow(boxes.texts[1]).find("4194304"), std::string::npos);
}

// A schema of about `bytes` bytes of global elements, each with a child and an attribute.
std::string ManyElementsSchema(size_t bytes) {
    std::string body;
    // Each pass adds one global element and one local child, so a tree of this schema has two
    // entries per pass. The size checks in the next test depend on that ratio.
    for (int i = 0; body.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        body += "<xs:element name='e" + n + "'><xs:complexType><xs:sequence><xs:element name='c" +
                n + "' type='xs:string' minOccurs='0'/></xs:sequence><xs:attribute name='a" + n +
                "'/></xs:complexType></xs:element>\n";
    }
    return Xsd(body, "urn:large");
}

TEST_F(SchemaSourceTest, ALargeSchemaWithinTheLimitBuildsAWholeTree) {
    // Far more records than a fixed 1 MB store held.
    SetSchemaSizeLimit(16u << 20);
    const std::string large = ManyElementsSchema(5u << 20);
    IXMLDOMSchemaCollectionPtr collection;
    std::u16string message;
    ASSERT_EQ(Narrow(AddSchemaToCollection(collection, TextVariant(large), &message)), "urn:large")
        << Narrow(message);
    // BuildSchemaTree hands back a raw pointer that the caller owns; the unique_ptr takes it over
    // at once, so a failing check does not leak it.
    schemaTree* built = nullptr;
    BuildSchemaTree(SchemaIn(collection, "urn:large"), built);
    std::unique_ptr<schemaTree> tree(built);
    ASSERT_TRUE(tree);
    // With five-digit numbers a declaration takes about 187 bytes, so 5242880 bytes hold roughly
    // 28,000 of them and the tree gets about 56,000 entries.
    EXPECT_GT(tree->Size(), 50000u);
    EXPECT_EQ(Describe(*tree, "e0"), "O : c0 S0..1* ; a0");
    // Half of the entries are global elements numbered from 0, so the last number is half the size
    // minus one. With 6 entries the elements are e0 to e2 and the last is 2.
    const std::string last = std::to_string(tree->Size() / 2 - 1);
    EXPECT_EQ(Describe(*tree, ("e" + last).c_str()), "O : c" + last + " S0..1* ; a" + last);
    // Every top-level element is listed, however long the list.
    const std::string list = Narrow(SchemaElementListOf(*tree));
    // The list runs from the last declaration to the first, so it must begin with the highest
    // number and end with e0.
    EXPECT_EQ(list.substr(0, list.find('|')), "e" + last);
    EXPECT_EQ(list.substr(list.rfind('|')), "|e0");
    // N names are joined by N - 1 separators, so counting them shows that no name was dropped from
    // the middle of the list.
    EXPECT_EQ(size_t(std::count(list.begin(), list.end(), '|')), tree->Size() / 2 - 1);
}

// In these calls an empty string means success and any text is the reason for failure. The
// registration comes first because the documents below are validated against it.
TEST_F(SchemaSourceTest, RegisteringAndCheckingXmlAnswerTheirMessages) {
    const std::string schema =
        Xsd("<xs:element name='count' type='xs:integer'/>", "urn:test:check");
    EXPECT_EQ(Narrow(RegisterSchemaText(TextVariant(schema))), "");
    EXPECT_EQ(Narrow(SchemaElementList(u"urn:test:check")), "count");
    EXPECT_NE(Narrow(RegisterSchemaText(TextVariant("<broken"))), "");

    EXPECT_EQ(Narrow(LoadXmlWithSchemas(TextVariant("<count xmlns='urn:test:check'>12</count>"))),
              "");
    // Checked right after the successful load and before the failing ones, so it is certain which
    // document is being examined.
    ASSERT_TRUE(LastValidatedDocument());
    EXPECT_EQ(XmlOf(DocumentElement(LastValidatedDocument())),
              "<count xmlns=\"urn:test:check\">12</count>");
    // This document is well-formed and fails only because twelve is not an xs:integer, which shows
    // that the schema is applied. The truncated bytes after it fail earlier, in parsing.
    EXPECT_NE(
        Narrow(LoadXmlWithSchemas(TextVariant("<count xmlns='urn:test:check'>twelve</count>"))),
        "");
    EXPECT_NE(Narrow(LoadXmlWithSchemas(ByteVariant("<count"))), "");
}

} // namespace
