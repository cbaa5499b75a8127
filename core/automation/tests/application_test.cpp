// The application object and the documents collection: the options at the application
// and collection levels (ids and value types checked), the version, language, names,
// the form-file dialog, the host window, one application per process, and the list
// operations of an empty collection.
#include "core/automation/appobject.h"
#include "core/automation/documents.h"
#include "core/automation/version.h"
#include "core/document/doc.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"
#include "core/layout/doclayout.h"
#include "platform/testing/case_name.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

// The thread's error info as its description ("" when there is none); clears it.
std::u16string TakeErrorText() {
    // GetErrorInfo answers S_FALSE, a success code, when the thread has no error object, hence the
    // comparison with S_OK.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
    BSTR text = nullptr;
    info->GetDescription(&text);
    info->Release();
    std::u16string answer = text ? text : u"";
    // Freeing a null string is allowed, so a missing description needs no test of its own.
    SysFreeString(text);
    return answer;
}

// Gives each test a new application and its documents collection. The two share one reference
// count, so the object ends only when both pointers have been released, and a reference that a
// test forgets shows up in TearDown.
class ApplicationTest : public ::testing::Test {
protected:
    _XMLVrnApplication* app = nullptr;
    // A test that releases one of these pointers itself must set it to null or obtain a new
    // reference, because TearDown releases whatever is not null.
    _XMLVrnDocuments* documents = nullptr;

    void SetUp() override {
        // A failed assertion here skips the test body but still runs TearDown, which is why the
        // pointers are checked for null there.
        ASSERT_EQ(CreateApplicationObject(_XMLVrnApplication::iid, reinterpret_cast<void**>(&app)),
                  S_OK);
        ASSERT_EQ(app->get_Documents(&documents), S_OK);
    }
    void TearDown() override {
        if (documents) documents->Release();
        if (app) app->Release();
        EXPECT_EQ(_ApplicationI::Instance(), nullptr) << "the last reference ends it";
    }

    // Option `id` of the application as text: "i4 N", "bstr TEXT", or the failure.
    std::string AppOption(LONG id) { return Describe(app->get_Option(id, &scratch), scratch); }
    std::string CollectionOption(LONG id) {
        return Describe(documents->get_Option(id, &scratch), scratch);
    }
    // The value comes by reference, so it is read only after get_Option has filled it, whichever
    // argument the compiler evaluates first. Expected texts therefore carry the variant's type as
    // well as its content.
    static std::string Describe(HRESULT hr, VARIANT& value) {
        std::string text;
        if (FAILED(hr))
            text = "failed";
        else if (value.vt == VT_I4)
            text = "i4 " + std::to_string(value.lVal);
        else if (value.vt == VT_BSTR)
            text = "bstr " + Utf8Of(value.bstrVal ? value.bstrVal : u"");
        else
            text = "vt " + std::to_string(value.vt);
        // Frees a returned string and leaves the variant empty, ready for the next call that uses
        // the shared scratch.
        VariantClear(&value);
        return text;
    }
    VARIANT scratch{};
};

TEST_F(ApplicationTest, AFreshApplicationAnswersTheDefaults) {
    EXPECT_EQ(AppOption(0), "i4 10");
    EXPECT_EQ(AppOption(3), "i4 1");
    EXPECT_EQ(AppOption(15), "i4 2");
    EXPECT_EQ(AppOption(23), "i4 25");
    EXPECT_EQ(AppOption(20), "i4 " + std::to_string(0xB4FFFF));
    EXPECT_EQ(AppOption(33), "i4 " + std::to_string(0xB4FFFF));
    // The expected colours are asked from the system at run time, since these two defaults follow
    // its settings and have no fixed number.
    EXPECT_EQ(AppOption(7), "i4 " + std::to_string(LONG(GetSysColor(COLOR_ACTIVECAPTION))));
    EXPECT_EQ(AppOption(10), "i4 " + std::to_string(LONG(GetSysColor(COLOR_WINDOW))));
    EXPECT_EQ(AppOption(13), "bstr ");
    EXPECT_EQ(AppOption(24), "bstr ");
    // The collection has no value of its own yet, so the 2 comes from the application level.
    EXPECT_EQ(CollectionOption(15), "i4 2") << "an empty collection falls back";
}

// Option ids outside 0 to 33 are refused at every level and change nothing.
TEST_F(ApplicationTest, OptionIdsOutsideTheTableAreRefusedEverywhere) {
    // -1 and 34 are the direct neighbours of the valid range, so a bound that is off by one fails
    // here.
    for (LONG id : {-1, 34, 1000}) {
        SCOPED_TRACE(id);
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ(app->put_Option(id, _variant_t(LONG(1))), E_INVALIDARG);
        // For a valid id an empty value takes the option away; the id is refused even then.
        EXPECT_EQ(app->put_Option(id, _variant_t()), E_INVALIDARG);
        EXPECT_EQ(app->get_Option(id, &value), E_INVALIDARG);
        // The variant went in empty and must come back empty: a refused read writes nothing.
        EXPECT_EQ(value.vt, VT_EMPTY);
        for (LONG scope : {0, 1})
            EXPECT_EQ(documents->put_Option(id, _variant_t(LONG(1)), scope), E_INVALIDARG);
        EXPECT_EQ(documents->get_Option(id, &value), E_INVALIDARG);
        // Reading the error text also clears it, so the next id cannot pass on the error of the
        // one before.
        EXPECT_FALSE(TakeErrorText().empty()) << "a refusal carries error info";
    }
    EXPECT_EQ(app->get_Option(0, nullptr), E_POINTER);
    EXPECT_EQ(documents->get_Option(0, nullptr), E_POINTER);
    EXPECT_EQ(AppOption(0), "i4 10");
}

// One attempt to set an option: the value put, the result expected and the text that Describe then
// gives. The same rows run against the application and the collection, so on a refusal the last
// field must be the application's default.
struct ValueCase {
    const char* name;
    LONG id;
    _variant_t value;
    HRESULT expected;
    const char* reads; // the option afterwards (unchanged on failure)
};
PRINT_CASE_BY_NAME(ValueCase)

_variant_t Typed(VARTYPE vt, LONGLONG bits) {
    // Sets the type tag and the raw 64 bits directly. Use it only for types that own no memory:
    // the destructor clears by tag, so bits labelled as a string would be freed as a pointer.
    _variant_t v;
    v.vt = vt;
    v.llVal = bits;
    return v;
}

// The rows fix which types are accepted without conversion of text. The unsigned 0xFFFFFFFF keeps
// its bits and reads back as the signed -1; 40 held in 64 bits fits, while 1 shifted left by 40
// overflows and leaves the default 25; the text "1" is refused for a number just as 5 is refused
// for a text.
const ValueCase kValueCases[] = {
    {"BooleanTrueIsOne", 4, _variant_t(true), S_OK, "i4 1"},
    {"BooleanFalseIsZero", 3, _variant_t(false), S_OK, "i4 0"},
    {"ShortInteger", 15, _variant_t(SHORT(1)), S_OK, "i4 1"},
    {"FullColour", 9, Typed(VT_UI4, 0xFFFFFFFFu), S_OK, "i4 -1"},
    {"SixtyFourBitsInRange", 23, Typed(VT_I8, 40), S_OK, "i4 40"},
    {"SixtyFourBitsTooLarge", 23, Typed(VT_I8, 1LL << 40), DISP_E_OVERFLOW, "i4 25"},
    {"TextForANumber", 3, _variant_t(u"1"), DISP_E_TYPEMISMATCH, "i4 1"},
    {"DoubleForANumber", 3, _variant_t(2.0), DISP_E_TYPEMISMATCH, "i4 1"},
    {"NullForANumber", 3, Typed(VT_NULL, 0), DISP_E_TYPEMISMATCH, "i4 1"},
    {"NumberForTheSubject", 13, _variant_t(LONG(5)), DISP_E_TYPEMISMATCH, "bstr "},
    {"BooleanForTheProxy", 24, _variant_t(true), DISP_E_TYPEMISMATCH, "bstr "},
    {"TextForTheProxy", 24, _variant_t(u"proxy:8080"), S_OK, "bstr proxy:8080"},
};

// Joins the fixture with the table, so each row starts on a new application and no value carries
// over from the row before.
class OptionValueTest : public ApplicationTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(OptionValueTest, TheApplicationChecksTheType) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(app->put_Option(c.id, c.value), c.expected);
    EXPECT_EQ(AppOption(c.id), c.reads);
}

TEST_P(OptionValueTest, TheCollectionChecksTheTypeAtBothScopes) {
    const ValueCase& c = GetParam();
    // Scope 0 sets the collection's own value and scope 1 the value for the next document. The
    // read below sees only the first, and after a refusal it falls back to the application.
    for (LONG scope : {0, 1})
        EXPECT_EQ(documents->put_Option(c.id, c.value, scope), c.expected) << scope;
    EXPECT_EQ(CollectionOption(c.id), c.reads);
}

// The row's name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, OptionValueTest, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplicationTest, TakingAnApplicationOptionAwayRestoresItsDefault) {
    EXPECT_EQ(app->put_Option(3, _variant_t(LONG(0))), S_OK);
    EXPECT_EQ(AppOption(3), "i4 0");
    // An empty variant removes the stored value rather than storing an empty one, so the default
    // shows again.
    EXPECT_EQ(app->put_Option(3, _variant_t()), S_OK);
    EXPECT_EQ(AppOption(3), "i4 1");
    EXPECT_EQ(app->put_Option(7, _variant_t(LONG(0x123456))), S_OK);
    EXPECT_EQ(app->put_Option(7, _variant_t()), S_OK);
    // The restored default is the current system colour, not a copy of some earlier value.
    EXPECT_EQ(AppOption(7), "i4 " + std::to_string(LONG(GetSysColor(COLOR_ACTIVECAPTION))));
    EXPECT_EQ(app->put_Option(13, _variant_t(u"abc")), S_OK);
    EXPECT_EQ(app->put_Option(13, _variant_t()), S_OK);
    EXPECT_EQ(AppOption(13), "bstr ");
}

TEST_F(ApplicationTest, TextOptionsReadBackAtEveryLevelBelow) {
    EXPECT_EQ(app->put_Option(13, _variant_t(u"abc")), S_OK);
    EXPECT_EQ(AppOption(13), "bstr abc");
    // With no text of its own the collection reads the one set on the application.
    EXPECT_EQ(CollectionOption(13), "bstr abc");
    // The texts live as long as the level holds them, not as long as the caller's string.
    {
        _variant_t held(u"held subject");
        EXPECT_EQ(documents->put_Option(13, held, 0), S_OK);
    }
    EXPECT_EQ(CollectionOption(13), "bstr held subject");
    // Setting the collection's text hides the application's at that level only and does not
    // overwrite it.
    EXPECT_EQ(AppOption(13), "bstr abc");
}

TEST_F(ApplicationTest, CollectionValuesOverrideAndGoAwayBitByBit) {
    // Ids 1 and 33 lie 32 apart, so a mask of 32 bits that wraps would confuse them. Each id gets
    // 100 plus itself, which lets a mixed-up slot show in the value; clearing 33 must then leave 0
    // and 1 alone.
    for (LONG id : {0, 1, 33})
        EXPECT_EQ(documents->put_Option(id, _variant_t(LONG(100 + id)), 0), S_OK);
    EXPECT_EQ(CollectionOption(33), "i4 133");
    EXPECT_EQ(documents->put_Option(33, _variant_t(), 0), S_OK);
    EXPECT_EQ(CollectionOption(33), "i4 " + std::to_string(0xB4FFFF));
    EXPECT_EQ(CollectionOption(0), "i4 100");
    EXPECT_EQ(CollectionOption(1), "i4 101");
    EXPECT_EQ(AppOption(0), "i4 10") << "the application's set is its own";
}

TEST_F(ApplicationTest, TheNextDocumentSetIsTakenOnceWithItsTexts) {
    // The next-document set is reached through the implementation class here, because the test
    // calls methods directly on the object behind the interface.
    auto* collection = static_cast<_DocumentsI*>(documents);
    EXPECT_EQ(documents->put_Option(13, _variant_t(u"next subject"), 1), S_OK);
    EXPECT_EQ(documents->put_Option(6, _variant_t(LONG(1)), 1), S_OK);
    EXPECT_EQ(CollectionOption(6), "i4 0") << "the next-document set is not the collection's";
    EXPECT_TRUE(collection->NextDocumentOptions().IsSet(6));
    // Taking the set moves it out of the collection: the two checks below find it empty, so a
    // second document would not receive the same options.
    OptionLevel taken = collection->TakeNextDocumentOptions();
    EXPECT_FALSE(collection->NextDocumentOptions().IsSet(6));
    EXPECT_FALSE(collection->NextDocumentOptions().IsSet(13));
    const OPTIONSET below = collection->GetEffectiveOptions();
    VARIANT value;
    // The taken set is passed ahead of the collection's effective options, and the subject, which
    // only the taken set holds, is found there.
    EXPECT_EQ(GetEffectiveOption(13, &value, {&taken.Set(), &below}), S_OK);
    EXPECT_EQ(Describe(S_OK, value), "bstr next subject");
    // Option 6 came along too, though the collection itself still read 0 for it.
    EXPECT_EQ(taken.Set().Get(6), 1);
}

TEST_F(ApplicationTest, TheVersionIsOnePointFourEarlyAndLateBound) {
    LONG major = 0, minor = 0;
    EXPECT_EQ(app->get_VersionMajor(&major), S_OK);
    EXPECT_EQ(app->get_VersionMinor(&minor), S_OK);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(std::u16string(kCoreVersionText), u"1.4");
    // As a script reads it: the property by its plain name.
    for (auto [name, expected] : {std::pair{u"VersionMajor", 1}, std::pair{u"VersionMinor", 4}}) {
        // The interface wants a pointer to non-const text although the lookup only reads the name,
        // hence the cast.
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        ASSERT_EQ(app->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        _variant_t result;
        EXPECT_EQ(
            app->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            S_OK);
        EXPECT_EQ(result.vt, VT_I4);
        EXPECT_EQ(result.lVal, expected);
    }
}

TEST_F(ApplicationTest, LateBoundOptionsTakeBooleansAsZeroOrOne) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"Option")};
    DISPID id = 0;
    ASSERT_EQ(app->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    // Option(5) = True, as a script writes it.
    VARIANT args[2];
    // Automation passes arguments last to first: args[0] is the new value and args[1] the option
    // id.
    args[0].vt = VT_BOOL;
    args[0].boolVal = VARIANT_TRUE;
    args[1].vt = VT_I4;
    args[1].lVal = 5;
    // A property put must name its value argument with this id; the count of 1 at the end of the
    // parameters refers to it.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args, &put, 2, 1};
    EXPECT_EQ(
        app->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
        S_OK);
    // VARIANT_TRUE is -1 as a number, yet the option must read 1.
    EXPECT_EQ(AppOption(5), "i4 1");
}

TEST_F(ApplicationTest, NamesAreCheckedAsQualifiedNames) {
    // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a call that leaves the answer unwritten is
    // noticed.
    VARIANT_BOOL valid = 7;
    EXPECT_EQ(app->IsValidQName(_bstr_t(u"a:b"), &valid), S_OK);
    EXPECT_EQ(valid, VARIANT_TRUE);
    EXPECT_EQ(app->IsValidQName(_bstr_t(u"1a"), &valid), S_OK);
    EXPECT_EQ(valid, VARIANT_FALSE);
    // A null name counts as an invalid name and not as an error, and the last call shows that a
    // missing out pointer is accepted as well.
    EXPECT_EQ(app->IsValidQName(nullptr, &valid), S_OK);
    EXPECT_EQ(valid, VARIANT_FALSE);
    EXPECT_EQ(app->IsValidQName(_bstr_t(u"a"), nullptr), S_OK);
}

TEST_F(ApplicationTest, ALanguageWithoutAStringSetIsIgnored) {
    for (const WCHAR* code : {u"xx", u"../hsh", u"", static_cast<const WCHAR*>(nullptr)}) {
        // The temporary string lives until the end of the whole statement, so the pointer taken
        // from it stays valid during the call. The setter answers S_OK even though the language
        // remains as it was.
        EXPECT_EQ(app->put_Language(code ? _bstr_t(code).GetBSTR() : nullptr), S_OK);
        BSTR language = nullptr;
        EXPECT_EQ(app->get_Language(&language), S_OK);
        EXPECT_EQ(std::u16string(language), u"hsh");
        SysFreeString(language);
    }
}

TEST_F(ApplicationTest, ALanguageIsChosenOnlyBeforeTheFirstText) {
    namespace fs = std::filesystem;
    // The language files are looked up beside the test program, so the copy has to be made there.
    const fs::path folder = fs::canonical("/proc/self/exe").parent_path();
    const fs::path chosen = folder / "Tarvex.zt";
    // A copy of the existing string set gives the code "zt" a file of its own. Overwriting covers
    // a copy left by a run that stopped before the removal at the end.
    fs::copy_file(folder / "Tarvex.hsh", chosen, fs::copy_options::overwrite_existing);
    // Texts loaded by earlier tests would already have fixed the language, so they are dropped
    // first.
    StrSetRelease();
    EXPECT_EQ(app->put_Language(_bstr_t(u"zt")), S_OK);
    auto language = [this] {
        BSTR code = nullptr;
        app->get_Language(&code);
        std::u16string text = code ? code : u"";
        SysFreeString(code);
        return text;
    };
    EXPECT_EQ(language(), u"zt");
    // Asking for the string set loads it, and from here on a new choice is answered with S_OK but
    // has no effect.
    ASSERT_NE(CurrentStrSet(), nullptr) << "the texts are loaded in the chosen language";
    EXPECT_EQ(app->put_Language(_bstr_t(u"hsh")), S_OK);
    EXPECT_EQ(language(), u"zt") << "too late once a text was needed";
    // Dropping the texts opens the choice again, which allows the language to be put back for the
    // tests that follow.
    StrSetRelease();
    EXPECT_EQ(app->put_Language(_bstr_t(u"hsh")), S_OK);
    EXPECT_EQ(language(), u"hsh");
    fs::remove(chosen);
}

PLATFORM_COMMDLG seenDialog;
// Stands in for the user who picks a file. The request is copied before it is answered, so the
// test can examine its owner and filters after the dialog has gone.
BOOL ChooseForm(PLATFORM_COMMDLG* dialog) {
    seenDialog = *dialog;
    dialog->files = {u"/forms/order.fo"};
    return TRUE;
}
BOOL CancelDialog(PLATFORM_COMMDLG*) {
    return FALSE;
}

TEST_F(ApplicationTest, BrowsingOffersFormFilesThenAllFiles) {
    // The hook replaces the real dialog, and the previous one is put back at the end so that other
    // tests are not affected.
    PLATFORM_COMMDLG_HOOK previous = PlatformSetCommonDialogHook(ChooseForm);
    BSTR path = nullptr;
    EXPECT_EQ(app->BrowseForFoFile(&path), S_OK);
    EXPECT_EQ(std::u16string(path), u"/forms/order.fo");
    SysFreeString(path);
    EXPECT_EQ(seenDialog.owner, nullptr);
    ASSERT_EQ(seenDialog.filters.size(), 2u);
    EXPECT_EQ(seenDialog.filters[0].patterns, std::vector<std::u16string>{u"*.fo"});
    EXPECT_EQ(seenDialog.filters[1].patterns, std::vector<std::u16string>{u"*.*"});
    PlatformSetCommonDialogHook(CancelDialog);
    EXPECT_EQ(app->BrowseForFoFile(&path), S_OK);
    // A cancelled dialog is a success with an empty string, which still has to be freed.
    EXPECT_EQ(std::u16string(path), u"");
    SysFreeString(path);
    EXPECT_EQ(app->BrowseForFoFile(nullptr), E_POINTER);
    PlatformSetCommonDialogHook(previous);
}

TEST_F(ApplicationTest, TheHostWindowReachesTheLayoutsPump) {
    // Made-up handle values, which the test only compares and does not use as a window or table.
    HWND host = reinterpret_cast<HWND>(0x1234);
    HACCEL table = reinterpret_cast<HACCEL>(0x5678);
    EXPECT_EQ(app->SetHostWindow(host, table), S_OK);
    // The document is built in zeroed memory with placement new, so it must be destroyed by an
    // explicit destructor call and its memory given back with free, in that order.
    void* memory = std::calloc(1, sizeof(DOC));
    DOC* doc = new (memory) DOC(nullptr);
    EXPECT_EQ(LayoutOf(doc).acceleratorWindow, host);
    EXPECT_EQ(LayoutOf(doc).accelerators, table);
    doc->~DOC();
    std::free(memory);
    // Puts null handles back so that the made-up ones do not stay set.
    EXPECT_EQ(app->SetHostWindow(nullptr, nullptr), S_OK);
}

TEST_F(ApplicationTest, UnfinishedServicesAnswerPlainly) {
    // A history is made with one reference; without an out pointer nothing is made.
    _XMLVrnHistory* history = nullptr;
    EXPECT_EQ(app->CreateHistory(nullptr, &history), S_OK);
    ASSERT_NE(history, nullptr);
    // A result of 0 proves that the caller held the one and only reference.
    EXPECT_EQ(history->Release(), 0u);
    EXPECT_EQ(app->CreateHistory(nullptr, nullptr), E_POINTER);
    EXPECT_FALSE(TakeErrorText().empty());
    EXPECT_EQ(app->Reserved8(_variant_t()), E_NOTIMPL);
    EXPECT_FALSE(TakeErrorText().empty());
    BSTR text = nullptr;
    // The certificate dialog, cancelled, answers the empty text.
    const PLATFORM_DIALOG_HOOK previous =
        PlatformSetDialogHook([](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    // The hook set above answers the dialog with a cancel command as soon as it is called, so no
    // user is needed.
    EXPECT_EQ(app->ChooseCertificate(nullptr, &text), S_OK);
    PlatformSetDialogHook(previous);
    EXPECT_EQ(std::u16string(text), u"");
    SysFreeString(text);
    EXPECT_EQ(app->ValidateXml(_variant_t(u"<a/>"), &text), S_OK);
    SysFreeString(text);
    // A namespace for which no schema was registered gives an empty list and no error.
    EXPECT_EQ(app->GetSchemaElementList(_bstr_t(u"urn:x"), &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"");
    SysFreeString(text);
    EXPECT_EQ(app->put_StartupParameter(_bstr_t(u"/open form.fo")), S_OK);
}

TEST_F(ApplicationTest, SchemasAreRegisteredListedAndCheckedAgainst) {
    // Elements are qualified, so "count" must be in the target namespace too; the documents below
    // achieve this with a default namespace on "order".
    const std::u16string schema =
        u"<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:app:s' "
        u"xmlns='urn:app:s' elementFormDefault='qualified'><xs:element name='order'>"
        u"<xs:complexType><xs:sequence><xs:element name='count' type='xs:integer'/>"
        u"</xs:sequence></xs:complexType></xs:element></xs:schema>";
    BSTR text = nullptr;
    ASSERT_EQ(app->RegisterSchema(_variant_t(schema.c_str()), &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"");
    SysFreeString(text);
    ASSERT_EQ(app->GetSchemaElementList(_bstr_t(u"urn:app:s"), &text), S_OK);
    // Only the global element is listed; the nested "count" is not.
    EXPECT_EQ(std::u16string(text), u"order");
    SysFreeString(text);
    const struct {
        const char16_t* xml;
        bool valid;
    } cases[] = {{u"<order xmlns='urn:app:s'><count>3</count></order>", true},
                 {u"<order xmlns='urn:app:s'><count>three</count></order>", false},
                 {u"<order", false}};
    for (const auto& c : cases) {
        ASSERT_EQ(app->ValidateXml(_variant_t(c.xml), &text), S_OK);
        // An empty text means the document is valid. "three" fails as an xs:integer, and the
        // unfinished tag fails before the schema matters; both are reported in the text while the
        // call itself answers S_OK.
        EXPECT_EQ(std::u16string(text).empty(), c.valid) << Utf8Of(c.xml);
        SysFreeString(text);
    }
    // A schema that does not parse answers why, without a message box.
    ASSERT_EQ(app->RegisterSchema(_variant_t(u"<xs:schema"), &text), S_OK);
    EXPECT_NE(std::u16string(text), u"");
    SysFreeString(text);
    EXPECT_EQ(app->RegisterSchema(_variant_t(u""), nullptr), E_POINTER);
}

TEST_F(ApplicationTest, OneApplicationPerProcessAndItsSettingsOutliveIt) {
    _XMLVrnApplication* again = nullptr;
    ASSERT_EQ(CreateApplicationObject(_XMLVrnApplication::iid, reinterpret_cast<void**>(&again)),
              S_OK);
    // A second creation yields the same object with one more reference, which is given back at
    // once.
    EXPECT_EQ(again, app);
    again->Release();
    HWND trace = reinterpret_cast<HWND>(0x42);
    EXPECT_EQ(app->put_DebugSink(trace), S_OK);
    EXPECT_EQ(app->put_Option(0, _variant_t(LONG(12))), S_OK);
    documents->Release();
    // Set to null so that TearDown does not release it again if a later assertion ends the test
    // early.
    documents = nullptr;
    app->Release();
    EXPECT_EQ(_ApplicationI::Instance(), nullptr);
    ASSERT_EQ(CreateApplicationObject(_XMLVrnApplication::iid, reinterpret_cast<void**>(&app)),
              S_OK);
    HWND seen = nullptr;
    EXPECT_EQ(app->get_DebugSink(&seen), S_OK);
    EXPECT_EQ(seen, trace);
    // The 12 stored above went away with the old object, while the debug window was still there
    // for the new one.
    EXPECT_EQ(AppOption(0), "i4 10") << "options belong to the object";
    // The window outlives the application object, so it has to be cleared by hand or later tests
    // would inherit it.
    EXPECT_EQ(app->put_DebugSink(nullptr), S_OK);
    ASSERT_EQ(app->get_Documents(&documents), S_OK);
}

TEST_F(ApplicationTest, TheCollectionCountsWithTheApplication) {
    EXPECT_EQ(documents->AddRef(), 3u); // the test's two and this one
    // The count falls from 3 to 2 and then to 1 whichever pointer is used, because both refer to
    // the same count. The final AddRef brings it back to the 2 that TearDown releases.
    EXPECT_EQ(app->Release(), 2u);
    EXPECT_EQ(documents->Release(), 1u);
    app->AddRef();
}

TEST_F(ApplicationTest, AnEmptyCollectionAnswersItsEdgeCases) {
    LONG count = -1;
    EXPECT_EQ(documents->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    // A pointer value that is not null shows that a failing call really writes null to it.
    _XMLVrnDocument* document = reinterpret_cast<_XMLVrnDocument*>(1);
    EXPECT_EQ(documents->get_First(&document), DV_E_LINDEX);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(documents->get_Next(&document), DV_E_LINDEX);
    EXPECT_EQ(documents->get_Item(_variant_t(u"/a.fo"), &document), E_FAIL);
    // With nothing to work on, saving all fails and carries error info, whereas closing all
    // succeeds.
    EXPECT_EQ(documents->SaveAll(), E_FAIL);
    EXPECT_FALSE(TakeErrorText().empty());
    EXPECT_EQ(documents->CloseAll(), S_OK);
    // The placeholders leave the thread's error info as it was.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(documents->Reserved13(_variant_t(), _variant_t()), E_NOTIMPL);
    EXPECT_EQ(documents->Reserved14(_variant_t(), _variant_t(), _variant_t(), _variant_t(),
                                    _variant_t(), _variant_t()),
              E_NOTIMPL);
    EXPECT_EQ(TakeErrorText(), u"");
    EXPECT_EQ(documents->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(documents->get_Item(_variant_t(), nullptr), E_POINTER);
}

} // namespace
