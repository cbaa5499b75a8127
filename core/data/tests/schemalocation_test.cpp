// A form's schema location: loading it when the form loads (the form's own tree for a
// root without a namespace, the process-wide collection and cache for one in a
// namespace), the host's say through the application's event 21, and the root's xsi
// attributes following a location that is set or cleared.
#include "core/automation/events.h"
#include "core/data/schemacache.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/data/tests/schemafixture.h"
#include "core/view/tests/messageboxlog.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace schematests;

namespace {

// The three elements cover the three cases for text: order holds only elements, line holds text,
// and stamp has an empty type. ElementAcceptsText must answer no, yes and no.
const std::string kOrderBody =
    "<xs:element name='order'><xs:complexType><xs:sequence><xs:element name='line' "
    "type='xs:string' maxOccurs='unbounded'/><xs:element name='stamp' minOccurs='0'>"
    "<xs:complexType/></xs:element></xs:sequence></xs:complexType></xs:element>";

class SchemaLocationTest : public DataModelTest {
protected:
    void SetUp() override {
        DataModelTest::SetUp();
        // The process id and the test name keep the folders of tests running side by side apart.
        folder_ = std::filesystem::temp_directory_path() /
                  ("schemalocation-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // The folder goes last, after the base fixture has been taken down, in the reverse order
        // of SetUp.
        DataModelTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::filesystem::path path = folder_ / name;
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before anyone uses the returned path.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // A form with the root `order` in the namespace (none: empty) naming the schema file.
    bool LoadOrder(const std::string& ns, const std::string& location) {
        std::string root = "<order xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'";
        // Without a namespace the attribute holds just the location; with one it holds the pair of
        // namespace and location, divided by a space. Both are pasted between apostrophes, so
        // neither may contain one.
        if (ns.empty())
            root += " xsi:noNamespaceSchemaLocation='" + location + "'";
        else
            root += " xmlns='" + ns + "' xsi:schemaLocation='" + ns + " " + location + "'";
        // The form is written to the same folder as the schemas, so a bare name such as order.xsd
        // can be found relative to it.
        return LoadModel(File("order.xml", root + "><line>one</line></order>"));
    }
    // The present flag keeps a missing attribute apart from an empty one.
    std::string RootAttribute(const WCHAR* name) {
        bool present = false;
        const std::u16string text = AttributeText(DocumentElement(doc->dom), name, &present);
        return present ? Narrow(text) : "(absent)";
    }
    std::filesystem::path folder_;
};

TEST_F(SchemaLocationTest, AFormWithoutANamespaceKeepsItsSchemaToItself) {
    File("order.xsd", Xsd(kOrderBody, ""));
    ASSERT_TRUE(LoadOrder("", "order.xsd"));
    EXPECT_EQ(Narrow(BstrText(doc->schemaLocation)), "order.xsd");
    ASSERT_TRUE(doc->ownSchemaTree);
    EXPECT_EQ(SchemaForNamespace(doc, u""), doc->ownSchemaTree.get());
    EXPECT_EQ(Narrow(SchemaElementListOf(*doc->ownSchemaTree)), "order");
    EXPECT_FALSE(ElementAcceptsText(doc, u"order", u""));
    EXPECT_TRUE(ElementAcceptsText(doc, u"line", u""));
    EXPECT_FALSE(ElementAcceptsText(doc, u"stamp", u""));
    // The form is validated against its own schemas.
    EXPECT_TRUE(doc->ValidateAgainstSchema(false));
    EXPECT_EQ(doc->GetValidationState(), 3);
    // Another form without a namespace knows nothing of it.
    DOC* other = owner.Make();
    // With no schema known for the other form, text is accepted everywhere, even in stamp, which
    // the first form's schema keeps empty.
    EXPECT_EQ(SchemaForNamespace(other, u""), nullptr);
    EXPECT_TRUE(ElementAcceptsText(other, u"stamp", u""));
    DocumentHost::Destroy(other);
}

TEST_F(SchemaLocationTest, AFormInANamespaceFillsTheProcessWideCollectionAndCache) {
    // The collection and the cache live as long as the process, so each test uses a namespace of
    // its own and cannot meet a schema left by another.
    const std::string ns = "urn:test:located";
    File("order-ns.xsd", Xsd(kOrderBody, ns));
    ASSERT_TRUE(LoadOrder(ns, "order-ns.xsd"));
    EXPECT_EQ(Narrow(BstrText(doc->schemaLocation)), "order-ns.xsd");
    EXPECT_TRUE(SchemaIn(SchemaCollection(), ns));
    EXPECT_EQ(Narrow(SchemaElementList(Wide(ns).c_str())), "order");
    EXPECT_FALSE(ElementAcceptsText(doc, u"order", Wide(ns).c_str()));
    EXPECT_FALSE(doc->ownSchemaTree);
    EXPECT_TRUE(doc->ValidateAgainstSchema(false));
    // The host is asked exactly once, with the location as the form writes it and not as a full
    // path.
    EXPECT_EQ(owner.LoadRequests(), std::vector<std::string>{"#21 order-ns.xsd"});
}

TEST_F(SchemaLocationTest, AHostAnsweringNoToEvent21KeepsTheSchemaUnloaded) {
    // The answer has to be in place before the form loads, because the question is asked during
    // loading.
    owner.ApplicationSink().Answer(kEventLoadSchemaRequest, _variant_t(false));
    const std::string ns = "urn:test:refused";
    File("order-ns.xsd", Xsd(kOrderBody, ns));
    File("order.xsd", Xsd(kOrderBody, ""));
    ASSERT_TRUE(LoadOrder(ns, "order-ns.xsd"));
    // A refusal stops the loading of the schema only; the form still loads and remembers the
    // location.
    EXPECT_EQ(Narrow(BstrText(doc->schemaLocation)), "order-ns.xsd");
    EXPECT_FALSE(SchemaIn(SchemaCollection(), ns));
    EXPECT_EQ(Narrow(SchemaElementList(Wide(ns).c_str())), "");
    ASSERT_TRUE(LoadOrder("", "order.xsd"));
    EXPECT_FALSE(doc->ownSchemaTree);
    // A loaded schema would refuse text in order, so true here means that none is in force.
    EXPECT_TRUE(ElementAcceptsText(doc, u"order", u""));
    EXPECT_EQ(owner.LoadRequests(),
              (std::vector<std::string>{"#21 order-ns.xsd", "#21 order.xsd"}));
}

TEST_F(SchemaLocationTest, TheRootsAttributesFollowTheLocation) {
    const std::string ns = "urn:test:written";
    const std::string nsSchema = File("written.xsd", Xsd(kOrderBody, ns));
    const std::string plainSchema = File("plain.xsd", Xsd(kOrderBody, ""));
    const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";
    // The two cases differ in the attribute and in its value: a form in a namespace gets the
    // namespace and the path, the other the path alone.
    const struct {
        const char* name;
        std::string form;
        std::string location;
        const WCHAR* attribute;
        std::string written;
    } cases[] = {
        {"no namespace", "<order><line>one</line></order>", plainSchema,
         u"xsi:noNamespaceSchemaLocation", plainSchema},
        {"a namespace", "<order xmlns='" + ns + "'><line>one</line></order>", nsSchema,
         u"xsi:schemaLocation", ns + " " + nsSchema},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(LoadModel(File("form.xml", c.form))) << c.name;
        // The flag true asks for the root's attributes to be written along with loading the
        // schema.
        ApplySchemaLocation(doc, Wide(c.location).c_str(), true);
        EXPECT_EQ(Narrow(BstrText(doc->schemaLocation)), c.location) << c.name;
        EXPECT_EQ(RootAttribute(u"xmlns:xsi"), kXsi) << c.name;
        EXPECT_EQ(RootAttribute(c.attribute), c.written) << c.name;
        // Loading is proved by its effect: only with the schema in force does order refuse text.
        EXPECT_FALSE(
            ElementAcceptsText(doc, u"order", NodeNamespaceUri(DocumentElement(doc->dom)).c_str()))
            << c.name;
        // Cleared: the attribute goes, and a form's own schema with it.
        ApplySchemaLocation(doc, u"", true);
        EXPECT_EQ(RootAttribute(c.attribute), "(absent)") << c.name;
        EXPECT_EQ(Narrow(BstrText(doc->schemaLocation)), "") << c.name;
        EXPECT_FALSE(doc->ownSchemaTree) << c.name;
        // In the second case this shows that clearing also takes the schema out of the
        // process-wide collection.
        EXPECT_FALSE(SchemaIn(SchemaCollection(), ns)) << c.name;
        // Without the flag nothing is written.
        ApplySchemaLocation(doc, Wide(c.location).c_str(), false);
        EXPECT_EQ(RootAttribute(c.attribute), "(absent)") << c.name;
    }
}

TEST_F(SchemaLocationTest, ASchemaThatDoesNotParseLeavesTheFormLoaded) {
    // The log has to exist before the form loads, since the message appears during loading.
    MessageBoxLog boxes;
    // The text breaks off inside a start tag, so it is not well-formed XML and fails before any
    // schema rule applies.
    File("broken.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element");
    ASSERT_TRUE(LoadOrder("", "broken.xsd"));
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_FALSE(doc->ownSchemaTree);
    EXPECT_EQ(Narrow(NodeText(DocumentElement(doc->dom))), "one");
    // Emptying the log lets the second count stand for the second load alone.
    boxes.texts.clear();
    // The same broken file now takes the route through the process-wide collection. That must also
    // report once, keep the form loaded and leave no elements in the cache.
    ASSERT_TRUE(LoadOrder("urn:test:broken", "broken.xsd"));
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(Narrow(SchemaElementList(u"urn:test:broken")), "");
}

} // namespace
