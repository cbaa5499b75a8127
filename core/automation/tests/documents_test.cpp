// The documents collection with documents in it: the cursor that the walk, the count and
// the lookups share, where Open lists a new document, positions outside the list, and
// the option levels as the documents read them.
#include "core/automation/appobject.h"
#include "core/automation/documents.h"
#include "core/automation/tests/documentfixture.h"
#include "core/document/doc.h"
#include "core/foundation/utilities.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Both forms are opened together in most of the tests, so their paths must differ for a lookup by
// path to tell them apart. The leading u"" makes the whole concatenated literal UTF-16, the narrow
// PROJECT_SOURCE_ROOT included.
const WCHAR* const kForms[] = {
    u"" PROJECT_SOURCE_ROOT "/samples/forms/address-notice.fo",
    u"" PROJECT_SOURCE_ROOT "/samples/forms/default-namespace.fo",
};

// Expected results are indices into `held`, which keeps the order of opening. The collection's own
// order can differ from it, and the tests rely on that difference to see where a document was
// listed.
class CollectionTest : public DocumentTest {
protected:
    _XMLVrnApplication* app = nullptr;
    _XMLVrnDocuments* documents = nullptr;
    // Owns one reference per opened document. A test that releases an entry itself must also erase
    // it, or TearDown releases it a second time.
    std::vector<_XMLVrnDocument*> held;

    void SetUp() override {
        DocumentTest::SetUp();
        app = host_.Application();
        documents = host_.Documents();
    }
    void TearDown() override {
        for (_XMLVrnDocument* document : held)
            document->Release();
        DocumentTest::TearDown();
    }
    // The returned pointer is borrowed from `held`. If Open fails, the test is marked as failed
    // but runs on with null, and nothing is added to `held`.
    _XMLVrnDocument* Open(const WCHAR* source) {
        _XMLVrnDocument* document = nullptr;
        EXPECT_EQ(documents->Open(_variant_t(source), &document), S_OK);
        if (document) held.push_back(document);
        return document;
    }
    // The index in `held` of the document a walk answered (-1 for none); drops the walk's
    // reference.
    int Which(HRESULT hr, _XMLVrnDocument* answered) {
        if (FAILED(hr) || !answered) return -1;
        // The walk's reference can go before the search, because the loop compares only the
        // pointer value. A document in `held` stays alive through the fixture's own reference, and
        // -2 marks one that the test never opened.
        answered->Release();
        for (size_t k = 0; k < held.size(); ++k)
            if (held[k] == answered) return int(k);
        return -2;
    }
    int First() {
        _XMLVrnDocument* d = nullptr;
        const HRESULT hr = documents->get_First(&d);
        return Which(hr, d);
    }
    int Next() {
        _XMLVrnDocument* d = nullptr;
        const HRESULT hr = documents->get_Next(&d);
        return Which(hr, d);
    }
    // The HRESULT is checked here, so Which gets S_OK and decides by the pointer alone. That way
    // -1 covers both a refused index and a successful call without a match.
    int Item(const VARIANT& index, HRESULT expected = S_OK) {
        _XMLVrnDocument* d = nullptr;
        EXPECT_EQ(documents->get_Item(index, &d), expected);
        return Which(S_OK, d);
    }
    LONG Count() {
        LONG count = -1;
        EXPECT_EQ(documents->get_Count(&count), S_OK);
        return count;
    }
    // Sets the type tag by hand because only VT_INT counts as a position. ItemsByPathAndPosition
    // passes a SHORT to show that another integer type finds nothing.
    static _variant_t Position(int k) {
        _variant_t v;
        v.vt = VT_INT;
        v.intVal = k;
        return v;
    }
    // Puts the type in front of the value, so that a number and a text with the same digits do not
    // compare equal. A null BSTR reads as an empty text.
    std::string Option(_XMLVrnDocument* document, LONG id) {
        _variant_t value;
        if (FAILED(document->get_Option(id, &value))) return "failed";
        if (value.vt == VT_BSTR) return "bstr " + Utf8Of(value.bstrVal ? value.bstrVal : u"");
        return value.vt == VT_I4 ? "i4 " + std::to_string(value.lVal) : "vt";
    }
};

TEST_F(CollectionTest, TheWalkFollowsTheListAndTheCountMovesTheCursor) {
    Open(kForms[0]); // held 0
    Open(kForms[1]); // held 1, listed after 0
    EXPECT_EQ(First(), 0);
    Open(kForms[0]); // held 2: listed right after the cursor, so second
    // The list is now 0, 2, 1. Going back to the first document keeps the next checks independent
    // of where Open left the cursor.
    EXPECT_EQ(First(), 0);
    EXPECT_EQ(Next(), 2);
    EXPECT_EQ(Next(), 1);
    EXPECT_EQ(Next(), -1) << "past the last: DV_E_LINDEX";
    // Puts the cursor on the first document, so a count that left it alone would make the
    // following Next answer 2 and not -1.
    EXPECT_EQ(First(), 0);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Next(), -1) << "the count left the cursor on the last document";
}

TEST_F(CollectionTest, ItemsByPathAndPosition) {
    Open(kForms[0]);
    Open(kForms[1]);
    EXPECT_EQ(Item(_variant_t(kForms[1])), 1);
    EXPECT_EQ(Item(_variant_t(kForms[0])), 0);
    EXPECT_EQ(Item(_variant_t(u"/no/such/form.fo")), -1) << "no match: S_OK and none";
    EXPECT_EQ(Item(_variant_t(SHORT(0))), -1) << "a position must be VT_INT";
    // Leaves the cursor on the second document, which the refused positions below must not change.
    EXPECT_EQ(Item(Position(1)), 1);
    // A position outside the list is refused and the cursor stays where it was.
    for (int outside : {2, -1, 1000})
        EXPECT_EQ(Item(Position(outside), DISP_E_BADINDEX), -1) << outside;
    EXPECT_EQ(Next(), -1) << "the cursor is still on the second and last";
    EXPECT_EQ(Item(Position(0)), 0);
    EXPECT_EQ(Next(), 1);
}

TEST_F(CollectionTest, ReleasingADocumentUnlistsIt) {
    Open(kForms[0]);
    Open(kForms[1]);
    EXPECT_EQ(Count(), 2);
    held[0]->Release();
    // The fixture's reference is already gone. After the erase the remaining document moves from
    // index 1 to 0, which is why First is expected to answer 0.
    held.erase(held.begin());
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(First(), 0);
    EXPECT_EQ(Next(), -1);
}

TEST_F(CollectionTest, OptionLevelsAsDocumentsReadThem) {
    // The application, the collection and the next-document set each supply a different option,
    // and all are set before the documents open.
    ASSERT_EQ(app->put_Option(13, _variant_t(u"abc")), S_OK);
    ASSERT_EQ(documents->put_Option(0, _variant_t(LONG(12)), 0), S_OK);
    ASSERT_EQ(documents->put_Option(1, _variant_t(LONG(1)), 1), S_OK); // next document only
    _XMLVrnDocument* first = Open(kForms[0]);
    _XMLVrnDocument* second = Open(kForms[1]);
    EXPECT_EQ(Option(first, 13), "bstr abc");
    EXPECT_EQ(Option(first, 0), "i4 12");
    EXPECT_EQ(Option(first, 1), "i4 1");
    EXPECT_EQ(Option(second, 1), "i4 0") << "the next-document set served one document";
    EXPECT_EQ(CoreDocumentOf(first)->GetEffectiveOptions().Get(0), 12);
    // The document's own value overrides the collection's; taking it away brings the
    // collection's back.
    ASSERT_EQ(first->put_Option(0, _variant_t(LONG(30))), S_OK);
    EXPECT_EQ(Option(first, 0), "i4 30");
    EXPECT_EQ(Option(second, 0), "i4 12");
    ASSERT_EQ(first->put_Option(0, _variant_t()), S_OK);
    EXPECT_EQ(Option(first, 0), "i4 12");
    EXPECT_EQ(first->put_Option(34, _variant_t(LONG(1))), E_INVALIDARG);
    // Option 13 holds a text, so a number is refused by its type, while id 34 above is refused as
    // an option.
    EXPECT_EQ(first->put_Option(13, _variant_t(LONG(1))), DISP_E_TYPEMISMATCH);
}

TEST_F(CollectionTest, SaveAllReachesEveryDocument) {
    namespace fs = std::filesystem;
    const fs::path folder = folder_;
    std::vector<fs::path> copies;
    for (const WCHAR* form : kForms) {
        const fs::path original = Utf8Of(form);
        copies.push_back(folder / original.filename());
        fs::copy_file(original, copies.back());
        Open(Utf16Of(copies.back().string()).c_str());
        // Stamps the copy with the clock's epoch after it was opened, so any later write shows as
        // a different time without waiting for the clock to advance.
        fs::last_write_time(copies.back(), fs::file_time_type());
    }
    for (_XMLVrnDocument* document : held)
        document->put_Saved(VARIANT_FALSE);
    // An ASSERT, so that SaveAll is not reached when the collection lists anything besides the two
    // copies.
    ASSERT_EQ(Count(), 2) << "only the copies may be saved";
    EXPECT_EQ(documents->SaveAll(), S_OK);
    for (const fs::path& copy : copies)
        EXPECT_NE(fs::last_write_time(copy), fs::file_time_type()) << copy;
    EXPECT_EQ(documents->CloseAll(), S_OK);
}

} // namespace
