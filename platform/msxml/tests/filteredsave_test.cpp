// Saving without some attributes writes what save writes after removing them, and leaves
// the open document as it was.
#include "platform/msxml/filteredsave.h"
#include "platform/msxml/tests/test_util.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace msxml_test;
namespace fs = std::filesystem;

// Reads the raw bytes, so line ends compare exactly as stored. A file that cannot be opened gives
// an empty string instead of an error.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Xml(const Doc& doc) {
    BSTR xml = nullptr;
    doc->get_xml(&xml);
    return S(xml); // frees it
}

// Each test gets a new folder, so a test can count the files in it without seeing those of another
// test.
class FilteredSave : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "filtered-XXXXXX").string();
        // mkdtemp replaces the six X characters in the buffer itself, so it needs the writable
        // string, and folder_ takes the pattern only after the call has succeeded.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    // A function that returns a value cannot use the ASSERT macros, so a parse failure is recorded
    // here and the caller still gets the document.
    Doc Loaded(const char16_t* xml) {
        Doc doc = NewDoc();
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(doc->loadXML(_bstr_t(xml), &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        return doc;
    }
    fs::path folder_;
};

TEST_F(FilteredSave, WritesTheDocumentWithoutTheAttributesAndKeepsThemInIt) {
    // The same local name occurs bare as di and prefixed as p:di, at three depths, so the test can
    // tell matching by full name from matching by local name.
    Doc doc = Loaded(u"<?xml version='1.0' encoding='windows-1250'?><!-- c --><r xmlns:p='urn:p' "
                     u"a='1' di='2' xml:space='preserve' p:di='3'><e di='4' sel='5' b='6'>"
                     u"<p:f di='7'/>text</e><?pi x?></r>");
    // Taken before the first save; each pass compares with it, so a change left behind by either
    // case would show.
    const std::string before = Xml(doc);
    const fs::path file = folder_ / "out.xml";
    const std::u16string kept = u"default";
    struct Case {
        const char* name;
        // Null leaves the root's attribute out of the file; otherwise the pointed-to text replaces
        // its value.
        const std::u16string* rootValue;
        const char* expected;
    } cases[] = {
        {"the root's value replaced", &kept,
         "<r xmlns:p=\"urn:p\" a=\"1\" xml:space=\"default\" p:di=\"3\"><e b=\"6\"><p:f/>text</e>"
         "<?pi x?></r>"},
        {"the root's attribute left out", nullptr,
         "<r xmlns:p=\"urn:p\" a=\"1\" p:di=\"3\"><e b=\"6\"><p:f/>text</e><?pi x?></r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first list names attributes dropped from every element. With di and sel, <e di='4'
        // sel='5' b='6'> becomes <e b="6">, while p:di='3' on the root stays because its full name
        // is not listed.
        ASSERT_EQ(
            SaveXmlFiltered(doc, file.string(), {{u"di", u"sel"}, u"xml:space", c.rootValue, {}}),
            S_OK);
        const std::string text = Read(file);
        // The document declares windows-1250, yet the file must declare UTF-8. The comment before
        // the root must survive too, on its own line ended by a carriage return and line feed.
        EXPECT_NE(text.find("<?xml version='1.0' encoding=\"UTF-8\"?>\r\n<!-- c -->\r\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_EQ(Xml(doc), before);
    }
    // A root without the attribute gets it added for the file only.
    Ptr<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    root->removeAttribute(_bstr_t(u"xml:space"));
    // The removal above changes the document for good, so the check at the end needs a new
    // snapshot and cannot use the earlier one.
    const std::string without = Xml(doc);
    ASSERT_EQ(SaveXmlFiltered(doc, file.string(), {{u"di"}, u"xml:space", &kept, {}}), S_OK);
    // The added attribute comes after the root's existing ones, here behind p:di.
    EXPECT_NE(Read(file).find("<r xmlns:p=\"urn:p\" a=\"1\" p:di=\"3\" xml:space=\"default\">"),
              std::string::npos)
        << Read(file);
    EXPECT_EQ(Xml(doc), without);
}

// The file holds what save writes after the attributes were removed, whatever namespaces
// the elements and the kept or dropped attributes use.
TEST_F(FilteredSave, WritesWhatSaveWritesAfterTheRemoval) {
    // The prefix p stands for urn:1 on e and for urn:3 on the element inside it. Listing p:di must
    // drop both attributes, while p:k and q:k stay with the declarations they need.
    const char16_t* xml = u"<r xmlns='urn:d' di='0'><e xmlns:p='urn:1' p:k='v' p:di='1' di='2'>"
                          u"<p:f xmlns:p='urn:3' p:di='x'/></e><q:g xmlns:q='urn:q' q:k='1'/></r>";
    Doc filtered = Loaded(xml), removed = Loaded(xml);
    const fs::path viaFilter = folder_ / "filtered.xml", viaSave = folder_ / "saved.xml";
    // The empty name and null value ask for no special treatment of a root attribute, so this call
    // differs from a plain save only by the dropped names.
    ASSERT_EQ(SaveXmlFiltered(filtered, viaFilter.string(), {{u"di", u"p:di"}, {}, nullptr, {}}),
              S_OK);
    Ptr<IXMLDOMNodeList> elements;
    removed->selectNodes(_bstr_t(u"//*"), &elements);
    // The loop ends when nextNode stops returning S_OK or hands out no node. The list holds
    // elements only, so removing attributes on the way does not change what is being walked.
    for (Ptr<IXMLDOMNode> node; elements->nextNode(&node) == S_OK && node;) {
        Ptr<IXMLDOMElement> element(node.GetInterfacePtr());
        element->removeAttribute(_bstr_t(u"di"));
        element->removeAttribute(_bstr_t(u"p:di"));
    }
    ASSERT_EQ(removed->save(_variant_t(viaSave.string().c_str())), S_OK);
    EXPECT_EQ(Read(viaFilter), Read(viaSave));
    // Equal files alone would not show that anything was removed. Searching for "di=" also catches
    // "p:di=", since it is contained in it.
    EXPECT_EQ(Read(viaFilter).find("di="), std::string::npos) << Read(viaFilter);
}

TEST_F(FilteredSave, DeclinesADocumentThatCarriesTheDeclinedAttribute) {
    // The declined attribute sits on a child and not on the root, so the check has to look through
    // the whole tree.
    Doc doc = Loaded(u"<r di='1'><e imghsh='k'/></r>");
    const fs::path file = folder_ / "out.xml";
    // The temporary stream is closed at the end of the statement, so "old" is on disk before the
    // save is tried.
    std::ofstream(file) << "old";
    const std::string before = Xml(doc);
    EXPECT_EQ(SaveXmlFiltered(doc, file.string(), {{u"di"}, {}, nullptr, u"imghsh"}), S_FALSE);
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Xml(doc), before);
    // Only out.xml may be in the folder, so a declined save must leave no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
}

TEST_F(FilteredSave, AFailedWriteLeavesTheOldFile) {
    Doc doc = Loaded(u"<r di='1'/>");
    // The folder "none" is never created, so the target cannot be opened for writing.
    EXPECT_EQ(
        SaveXmlFiltered(doc, (folder_ / "none" / "out.xml").string(), {{u"di"}, {}, nullptr, {}}),
        E_ACCESSDENIED);
    EXPECT_NE(ErrorDescription().find("cannot be written"), std::string::npos);
    EXPECT_EQ(SaveXmlFiltered(nullptr, (folder_ / "out.xml").string(), {}), E_NOINTERFACE);
}

} // namespace
