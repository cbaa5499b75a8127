// Saving a form: what the file holds, what the open document keeps, and failed saves that
// leave the old file and the document's unsaved state alone.
#include "core/document/saving.h"
#include "core/document/tests/savefixture.h"

#include <climits>

namespace {

namespace fs = std::filesystem;

const char* const kWorking[] = {" di=", " sel=", " smaz=", " reffl=", " vti=",
                                " currently_visible_multi_case=", " activated="};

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
    for (const char* name : kWorking) EXPECT_EQ(text.find(name), std::string::npos) << name;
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
    for (int i = 0; i < 2000; ++i) big += "<line n='" + std::to_string(i) + "'>some text</line>";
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
    ::testing::Values(
        FailedSave{"MissingFolder",
                   [](const fs::path& f, _variant_t* p) {
                       *p = _variant_t(Wide((f / "none" / "old.xml").string()).c_str());
                   },
                   false, false},
        FailedSave{"TargetIsAFolder",
                   [](const fs::path& f, _variant_t* p) {
                       fs::create_directory(f / "sub");
                       *p = _variant_t(Wide((f / "sub").string()).c_str());
                   },
                   false, false},
        FailedSave{"ReadOnlyFolder", [](const fs::path&, _variant_t*) {}, true, false},
        FailedSave{"FileSizeLimit", [](const fs::path&, _variant_t*) {}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
