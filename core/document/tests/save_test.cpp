// Saving a form: what the file holds, what the open document keeps, and failed saves that
// leave the old file and the document's unsaved state alone.
#include "core/document/saving.h"
#include "core/document/tests/roundtrip.h"
#include "core/document/tests/savefixture.h"

#include <climits>

namespace {

namespace fs = std::filesystem;

const char* const kWorking[] = {
    " di=", " sel=", " smaz=", " reffl=", " vti=", " currently_visible_multi_case=", " activated="};

// Marks every element of the form with the working attributes an open document holds.
void MarkWorking(DOC* doc) {
    int n = 0;
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//*")) {
        IXMLDOMElementPtr element(node);
        for (const WCHAR* name : {u"di", u"sel", u"smaz", u"reffl", u"vti",
                                  u"currently_visible_multi_case", u"activated"})
            element->setAttribute(_bstr_t(name), _variant_t(LONG(++n)));
    }
}

class SampleSaveTest : public SaveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleSaveTest, TheFileHoldsTheFormWithoutWorkingAttributes) {
    LoadSample(GetParam());
    MarkWorking(doc_);
    Change();
    const std::string before = Canonical(doc_->dom);
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    EXPECT_TRUE(doc_->IsSaved());
    const fs::path file = Sample(GetParam());
    const std::string text = ReadFileBytes(file);
    for (const char* name : kWorking)
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    EXPECT_EQ(text.find("xml:space"), std::string::npos);
    // The open document keeps its working attributes and has no form parameters in its tree.
    IXMLDOMElementPtr root = DocumentElement(doc_->dom);
    EXPECT_EQ(AttributeText(root, u"xml:space"), u"preserve");
    EXPECT_FALSE(AttributeText(root, u"di").empty());
    EXPECT_EQ(SelectSingle(doc_->dom, u"//fm:formparams"), nullptr);

    // The file is the document (with its refreshed form parameters, the root's first child).
    IXMLDOMDocument2Ptr saved = NewSeparateDom();
    ASSERT_TRUE(LoadSeparateDom(saved, Utf16(text).c_str()));
    saved->setProperty(_bstr_t(u"SelectionNamespaces"),
                       _variant_t((std::u16string(u"xmlns:fm='") + kFormNamespace + u"'").c_str()));
    IXMLDOMNodePtr params = SelectSingle(saved, u"/*/*[1][self::fm:formparams]");
    ASSERT_TRUE(params);
    const std::u16string formId = AttributeText(params, u"form-id");
    EXPECT_FALSE(formId.empty());
    EXPECT_EQ(AttributeText(params, u"Tarvex-version"), u"1.4");
    EXPECT_EQ(AttributeText(params, u"creationdate"), FormatDate());
    IXMLDOMNodePtr removed;
    DocumentElement(saved)->removeChild(params, &removed);
    EXPECT_EQ(Canonical(saved), before);

    // The form keeps its id; a second save writes the same bytes.
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    EXPECT_EQ(ReadFileBytes(file), text);
    // The chosen case of a multi-switch stays in the file.
    if (std::string(GetParam()) == "market-stall-application.fo") {
        EXPECT_NE(text.find("currently-visible-multi-case=\"tent\""), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleSaveTest,
                         ::testing::Values("market-stall-application.fo", "address-notice.fo",
                                           "default-namespace.fo"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Writing the form file strips the working attributes while it writes; the bytes are those
// of the stripped copy that saves wrote before, for every kind of form, with working
// attributes on every element, with and without the root's xml:space in the open document,
// and with a picture carrier.
class FormFileTest : public SaveTest, public ::testing::WithParamInterface<RoundTripForm> {};

TEST_P(FormFileTest, HoldsTheBytesOfTheStrippedCopy) {
    const RoundTripForm& form = GetParam();
    if (!form.copyFrom.empty())
        fs::copy(form.copyFrom, folder_,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    WriteFileBytes(folder_ / form.file, form.bytes);
    ASSERT_TRUE(Load(_variant_t(Wide((folder_ / form.file).string()).c_str())));
    auto compare = [&](const char* what) {
        SCOPED_TRACE(what);
        IXMLDOMDocument2Ptr copy = StrippedCopy(doc_->dom, FormRootSpace(doc_));
        ASSERT_TRUE(copy);
        ASSERT_EQ(copy->save(_variant_t(Wide((folder_ / "copy.xml").string()).c_str())), S_OK);
        ASSERT_EQ(WriteFormFile(doc_, doc_->dom, (folder_ / "written.xml").string()), S_OK);
        EXPECT_EQ(ReadFileBytes(folder_ / "written.xml"), ReadFileBytes(folder_ / "copy.xml"));
    };
    compare("as loaded");
    MarkWorking(doc_);
    compare("working attributes everywhere");
    IXMLDOMElementPtr root = DocumentElement(doc_->dom);
    root->removeAttribute(_bstr_t(u"xml:space"));
    compare("the root without its xml:space");
    if (IXMLDOMElementPtr element = SelectSingle(doc_->dom, u"/*/*[1]"))
        element->setAttribute(_bstr_t(u"imghsh"), _variant_t(u"not-cached"));
    compare("a picture carrier");
    EXPECT_TRUE(ShownBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, FormFileTest, ::testing::ValuesIn(AllRoundTripForms()),
                         [](const auto& info) { return info.param.name; });

TEST_F(SaveTest, CreationDateIsKeptWhenOpenedForFilling) {
    owner_.application.Put(18, 2);
    LoadFormText("<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}' root='x'><fm:formparams "
                 "creationdate='2001-02-03' form-id='77'/><fo:block/></fo:root>");
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    const std::string text = ReadFileBytes(folder_ / "form.xml");
    EXPECT_NE(text.find("creationdate=\"2001-02-03\""), std::string::npos) << text;
    EXPECT_NE(text.find("form-id=\"77\""), std::string::npos);
}

TEST_F(SaveTest, ADocumentThatIsNoFormHasNoFormParameters) {
    LoadFormText("<a><b>text</b></a>");
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    EXPECT_EQ(ReadFileBytes(folder_ / "form.xml").find("formparams"), std::string::npos);
}

TEST_F(SaveTest, AnEmptyPathWritesNothing) {
    ASSERT_TRUE(LoadText("<a root='x'/>"));
    doc_->filePath = _variant_t(u"");
    const auto before = Entries();
    Change();
    EXPECT_EQ(doc_->SaveDocument(false, false), S_OK);
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(doc_->formParamsNode ? ParentNode(doc_->formParamsNode) : nullptr, nullptr);
}

TEST_F(SaveTest, AFormWithADataModelSavesItsInstanceAndDropsBoundAttributes) {
    later_.calls.hasDataModel = true;
    SAVINGSERVICES services;
    services.getModelInstance = [](DOC*, bool, bool) -> IXMLDOMNodePtr {
        static IXMLDOMDocument2Ptr data = LoadDoc("<data><amount>12</amount></data>");
        return DocumentElement(data);
    };
    SetSavingServices(services);
    LoadFormText("<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}' root='x'><fm:formparams><fm:model>"
                 "<fm:instance>old<old/></fm:instance></fm:model></fm:formparams><fo:block "
                 "formVrnexpresion='1+1' formVrntype='n' keep='k'/></fo:root>");
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    const std::string text = ReadFileBytes(folder_ / "form.xml");
    EXPECT_NE(text.find("<fm:instance><data><amount>12</amount></data></fm:instance>"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("formVrnexpresion"), std::string::npos);
    EXPECT_EQ(text.find("formVrntype"), std::string::npos);
    EXPECT_NE(text.find("keep=\"k\""), std::string::npos);
}

// The root's own xml:space stays in the file (in its place among the attributes), and the
// spaces it protects survive the next load; only the value loading set is the editor's.
struct RootSpace {
    const char* name;
    const char* root;     // the root element's start tag
    const char* expected; // the root's start tag in the saved file
};

inline void PrintTo(const RootSpace& c, std::ostream* out) {
    *out << c.name;
}

class RootSpaceTest : public SaveTest, public ::testing::WithParamInterface<RootSpace> {};

TEST_P(RootSpaceTest, TheFormsOwnValueIsSaved) {
    const RootSpace& c = GetParam();
    LoadFormText(std::string(c.root) + "<b>  two  spaces\n\tand a tab </b><c>  </c></a>");
    EXPECT_EQ(AttributeText(DocumentElement(doc_->dom), u"xml:space"), u"preserve");
    const std::string before = Canonical(doc_->dom);
    Change();
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    const std::string text = ReadFileBytes(folder_ / "form.xml");
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    // Unchanged in the open document.
    EXPECT_EQ(AttributeText(DocumentElement(doc_->dom), u"xml:space"), u"preserve");
    // Loaded again, the form reads as before and saves to the same bytes.
    Renew();
    ASSERT_TRUE(Load(_variant_t(Wide((folder_ / "form.xml").string()).c_str())));
    EXPECT_EQ(Canonical(doc_->dom), before);
    Change();
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    EXPECT_EQ(ReadFileBytes(folder_ / "form.xml"), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, RootSpaceTest,
                         ::testing::Values(RootSpace{"Preserve",
                                                     "<a x='1' xml:space='preserve' y='2'>",
                                                     "<a x=\"1\" xml:space=\"preserve\" y=\"2\">"},
                                           RootSpace{"Default", "<a xml:space='default' y='2'>",
                                                     "<a xml:space=\"default\" y=\"2\">"},
                                           RootSpace{"None", "<a y='2'>", "<a y=\"2\">"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveTest, AFormWhoseDataModelIsNotThereKeepsItsInstance) {
    later_.calls.hasDataModel = true; // a data model, but it supplies no instance
    const std::string form =
        "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}' root='x'><fm:formparams form-id='5'><fm:model>"
        "<fm:instance><data><amount>12</amount></data></fm:instance></fm:model></fm:formparams>"
        "<fo:block formVrnexpresion='1+1'>text</fo:block></fo:root>";
    LoadFormText(form);
    Change();
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    const std::string text = ReadFileBytes(folder_ / "form.xml");
    EXPECT_NE(text.find("<fm:instance><data><amount>12</amount></data></fm:instance>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("formVrnexpresion=\"1+1\""), std::string::npos) << text;
}

TEST_F(SaveTest, FormIdsComeFromTheWholeRange) {
    std::set<std::u16string> ids;
    for (int i = 0; i < 200; ++i) {
        const std::u16string id = NewFormId();
        const long long value = std::stoll(Narrow(id));
        EXPECT_GE(value, 0);
        EXPECT_LE(value, INT_MAX);
        ids.insert(id);
    }
    EXPECT_GT(ids.size(), 190u);
}

// A save that cannot write: a failure, a message, the old file byte for byte, no
// temporary file, and the document still unsaved.
struct FailedSave {
    const char* name;
    std::function<void(const fs::path& folder, _variant_t* path)> prepare;
    bool inChild; // run in a child process: as an unprivileged user, or under a file-size limit
    bool sizeLimit;
};

// Cases are named by their name in test listings.
inline void PrintTo(const FailedSave& c, std::ostream* out) {
    *out << c.name;
}

class FailedSaveTest : public SaveTest, public ::testing::WithParamInterface<FailedSave> {};

TEST_P(FailedSaveTest, LeavesTheOldFileAndTheDocumentUnsaved) {
    const FailedSave& c = GetParam();
    // A form large enough that a small file-size limit stops the write midway.
    std::string big = "<f root='x'>";
    for (int i = 0; i < 2000; ++i)
        big += "<line n='" + std::to_string(i) + "'>some text</line>";
    big += "</f>";
    LoadFormText(big, "old.xml");
    WriteFileBytes(folder_ / "old.xml", "the old file");
    c.prepare(folder_, &doc_->filePath);
    Change();
    const auto before = Entries();
    HRESULT result = S_OK;
    if (c.inChild) {
        fs::permissions(folder_, fs::perms::all);
        if (!c.sizeLimit)
            fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        const int status = InChildProcess(
            [&] {
                if (c.sizeLimit) {
                    rlimit limit{4096, 4096};
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                return FAILED(doc_->SaveDocument(false, false)) && !doc_->IsSaved() &&
                       !ShownBoxes().empty();
            },
            !c.sizeLimit);
        fs::permissions(folder_, fs::perms::all);
        EXPECT_EQ(status, 0);
    } else {
        result = doc_->SaveDocument(false, false);
        EXPECT_TRUE(FAILED(result));
        EXPECT_FALSE(doc_->IsSaved());
        ASSERT_FALSE(ShownBoxes().empty());
    }
    EXPECT_EQ(ReadFileBytes(folder_ / "old.xml"), "the old file");
    EXPECT_EQ(Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedSaveTest,
    ::testing::Values(FailedSave{"MissingFolder",
                                 [](const fs::path& f, _variant_t* p) {
                                     *p = _variant_t(
                                         Wide((f / "none" / "old.xml").string()).c_str());
                                 },
                                 false, false},
                      FailedSave{"TargetIsAFolder",
                                 [](const fs::path& f, _variant_t* p) {
                                     fs::create_directory(f / "sub");
                                     *p = _variant_t(Wide((f / "sub").string()).c_str());
                                 },
                                 false, false},
                      FailedSave{"ReadOnlyFolder", [](const fs::path&, _variant_t*) {}, true,
                                 false},
                      FailedSave{"FileSizeLimit", [](const fs::path&, _variant_t*) {}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
