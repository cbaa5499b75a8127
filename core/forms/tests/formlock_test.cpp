// Locking the sample forms: parameters, behaviour attributes, switches and comments gone,
// markers and values kept, the document read-only, the check against fo.xsd passing for
// every sample and failing for a broken form or a missing schema; and field paths.
#include "core/forms/formlock.h"

#include "core/document/tests/loadfixture.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Fixture for the lock tests. Samples are read straight from the sample folder into doc_, and the
// tests compare what Count finds before and after LockForm, so a count needed for comparison has
// to be taken before the call.
class FormLockTest : public LoadTest {
protected:
    bool LoadSample(const char* name) {
        const fs::path path = fs::path(SAMPLE_FORMS_DIR) / name;
        return Load(_variant_t(Utf16(path.string()).c_str()));
    }
    size_t Count(const WCHAR* xpath) { return SelectAll(doc_->dom, xpath).size(); }
};

// Locking looks for its schema at another path for the length of a test.
class SchemaAt {
public:
    // The schema path is set without naming a document, so it would outlast the test that changed
    // it. The destructor has to undo it, even when an ASSERT leaves the test early.
    explicit SchemaAt(const std::string& path) { SetLockSchemaPath(Utf16(path)); }
    ~SchemaAt() { SetLockSchemaPath(u""); }
};

} // namespace

TEST_F(FormLockTest, LockingStripsTheBehaviourAndKeepsTheValues) {
    ASSERT_TRUE(LoadSample("market-stall-application.fo"));
    IXMLDOMElementPtr params(doc_->formParamsNode);
    ASSERT_TRUE(params != nullptr);
    params->setAttribute(_bstr_t(u"form-id"), _variant_t(u"4711"));
    // In XPath the [1] applies within each parent, so the expression can match several elements;
    // SelectSingle narrows it to one.
    IXMLDOMElementPtr time = SelectSingle(doc_->dom, u"//*[@formVrn][1]");
    ASSERT_TRUE(time != nullptr);
    // Two attributes are planted on the same field: the time marker has to survive locking, the
    // click expression has to go.
    time->setAttribute(_bstr_t(u"formVrntime"), _variant_t(u""));
    time->setAttribute(_bstr_t(u"formVrnonclick"), _variant_t(u"Message-Box(x)"));
    // Counted after the planting, so the added time marker is part of the number expected later.
    const size_t fields = Count(u"//*[@formVrn]");
    const size_t timeMarkers = Count(u"//@formVrntime");
    const std::string name = Narrow(NodeText(SelectSingle(doc_->dom, u"//*[@formVrn='name']")));
    // Without a switch in the sample, the zero count after locking would prove nothing.
    ASSERT_GT(Count(u"//fo:multi-switch"), 0u);

    EXPECT_TRUE(LockForm(doc_, false));

    const auto attributes = NodeAttributes(params);
    std::vector<std::string> kept;
    for (const auto& [attribute, value] : attributes)
        kept.push_back(Narrow(attribute));
    // Sorted so that attribute order does not matter. The comparison is exact: any parameter left
    // over fails it, as does a lost form-id or a missing lockstate.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"form-id", "lockstate"}));
    EXPECT_EQ(Narrow(AttributeText(params, u"lockstate")), "locked");
    EXPECT_EQ(SelectAll(params, u"*").size(), 0u);
    EXPECT_EQ(
        Count(u"//@formVrnonclick|//@formVrnextern|//@formVrnerror|//@display|//@formVrndefault"),
        0u);
    EXPECT_EQ(Count(u"//fo:multi-switch|//comment()"), 0u);
    EXPECT_EQ(Count(u"//*[@formVrn]"), fields);
    EXPECT_EQ(Count(u"//@formVrntime"), timeMarkers); // time fields keep their marker
    EXPECT_EQ(Narrow(NodeText(SelectSingle(doc_->dom, u"//*[@formVrn='name']"))), name);
    EXPECT_TRUE(doc_->IsStatusBit3or14());
    // Undo must not lead back to the unlocked form.
    EXPECT_FALSE(doc_->CanUndo());
}

TEST_F(FormLockTest, EverySampleFormPassesTheSchemaOnceLocked) {
    for (const char* name : {"market-stall-application.fo", "address-notice.fo",
                             "computed-fields.fo", "default-namespace.fo", "parcel-pickup.fo",
                             "stall-fees-model.fo", "address-notice-signed.fo"}) {
        // Each sample gets a fresh document, so no lock or validation state carries over from the
        // one before.
        Renew();
        ASSERT_TRUE(LoadSample(name)) << name;
        if (NodeNamespaceUri(DocumentElement(doc_->dom)) != u"http://www.w3.org/1999/XSL/Format")
            continue; // a form in another vocabulary is not an XSL-FO document
        // The list of boxes outlives a single call; clearing it makes the later check speak of
        // this lock alone.
        ShownBoxes().clear();
        EXPECT_TRUE(LockForm(doc_, true)) << name;
        EXPECT_TRUE(ShownBoxes().empty()) << name;
    }
}

TEST_F(FormLockTest, ABrokenFormOrAMissingSchemaFailsTheCheck) {
    // The text is well-formed XML and loads; only the check against the schema can object to
    // fo:blok.
    ASSERT_TRUE(LoadText(
        "<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master master-name='p'>"
        "<fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
        "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>"
        "<fo:blok>misspelt</fo:blok></fo:flow></fo:page-sequence></fo:root>"));
    ShownBoxes().clear();
    EXPECT_FALSE(LockForm(doc_, true));
    EXPECT_FALSE(ShownBoxes().empty()); // the user hears why

    Renew();
    ASSERT_TRUE(LoadSample("address-notice.fo"));
    // With a passed state already recorded, the false result below shows that LockForm does not
    // simply repeat the earlier answer.
    doc_->SetValidationState(1); // an earlier check passed
    // The guard needs a name: an unnamed temporary would end with this statement and put the path
    // back before LockForm runs.
    SchemaAt missing((folder_ / "no-such-fo.xsd").string());
    EXPECT_FALSE(LockForm(doc_, true));
    // A failed check does not undo the lock: the result is false, yet the form is marked as
    // locked.
    EXPECT_EQ(Narrow(AttributeText(doc_->formParamsNode, u"lockstate")), "locked");
}

TEST_F(FormLockTest, TheSchemaDeclaresEveryFormattingObjectOfTheVocabulary) {
    const std::string schema = ReadFileBytes(Utf8Of(CoreModuleFolder() + u"fo.xsd"));
    ASSERT_FALSE(schema.empty());
    for (int code = 0; code < kFoElementCount; ++code) {
        const std::string name = Utf8Of(FOVOCAB::Instance().ElementName(code));
        // Vocabulary entries outside the fo: prefix are not expected in the schema.
        if (name.rfind("fo:", 0) != 0) continue;
        // The closing quote is part of the search, so for fo:block the text name="block" is sought
        // and name="block-container" does not satisfy it.
        EXPECT_NE(schema.find("name=\"" + name.substr(3) + "\""), std::string::npos) << name;
    }
}

TEST_F(FormLockTest, FieldPathsLeadToTheirElements) {
    ASSERT_TRUE(LoadText(
        "<form a='form'><x><person k='person'><q k='other'/><name v='name'>1</name></person>"
        "<name v='name'>2</name></x></form>"));
    struct PathCase {
        const char* path;
        std::string expected;
    };
    // Names are sought at any depth, so x never has to be written, and form/name gives the first
    // match in document order, the one inside person. The first step is not compared:
    // anything/person still finds person. Attribute values count as names, since other leads to q
    // through k='other'. The result spells out every level with its position.
    const std::vector<PathCase> cases = {
        {"form/person/2/name", "/form[1]/x[1]/person[1]/name[1]"},
        {"form/person[2]/name", "/form[1]/x[1]/person[1]/name[1]"},
        {"form/name", "/form[1]/x[1]/person[1]/name[1]"},
        {"anything/person", "/form[1]/x[1]/person[1]"},
        // After a name that finds nothing, the next name is passed over and the walk
        // starts again at the document element.
        {"form/missing/name", "/form[1]"},
        {"form/missing/name/other", "/form[1]/x[1]/person[1]/q[1]"},
        {"", ""},
        {"1/2", ""},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(Utf8Of(FieldPathToXPath(doc_, Utf16(c.path))), c.expected) << c.path;
}
