// The document's undo history and the host's undo groups, its CSS style sheet and the
// style library's dialogs, the layout detach, and the validation against a schema,
// through the automation document.
#include "core/automation/document.h"
#include "core/automation/formedits.h"
#include "core/automation/tests/documentfixture.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/undoaction.h"

#include <string>

namespace {

// A form with a single fo:block, which SetUp finds with //fo:block and keeps as the edit target.
// The block starts without a "step" attribute, so undoing every step takes the attribute away
// again.
constexpr char kSteps[] =
    "<?xml version='1.0'?>"
    "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format'>"
    "<fo:layout-master-set><fo:simple-page-master master-name='p' page-width='210mm' "
    "page-height='297mm' margin='20mm'><fo:region-body/></fo:simple-page-master>"
    "</fo:layout-master-set><fo:page-sequence master-reference='p'>"
    "<fo:flow flow-name='xsl-region-body'><fo:block id='b'>Text</fo:block>"
    "</fo:flow></fo:page-sequence></fo:root>";

// Takes ownership of the BSTR: the text is copied first and the string freed after, so the
// caller's pointer is dead once this returns. A null BSTR reads as an empty text, and
// SysFreeString accepts null.
std::u16string Take(BSTR text) {
    std::u16string out = text != nullptr ? BstrText(text) : u"";
    SysFreeString(text);
    return out;
}

} // namespace

// Opens one form from disk for each test and keeps three views of it: the automation object the
// calls go through, the DOC behind it for looking at internal state, and the block whose attribute
// shows how far the history has moved.
class DocumentUndoTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        document_ = OpenPath(Write("steps.fo", kSteps));
        ASSERT_TRUE(document_);
        doc_ = documenttests::DocOf(document_);
        ASSERT_NE(doc_, nullptr);
        block_ = SelectSingle(doc_->dom, u"//fo:block");
        ASSERT_TRUE(block_);
    }
    // One recorded step of its own group: the block's "step" attribute becomes the value.
    void Step(const std::u16string& value) {
        // The scope closes its group when Step returns, so each call outside a host group leaves
        // one entry in the undo history. The edit has to go through RecordSetAttribute, because a
        // plain DOM write would leave nothing to undo.
        UndoGroupScope group(doc_, STRHANDLE(u"Step"), false);
        ASSERT_TRUE(RecordSetAttribute(doc_, block_, u"step", value));
    }
    std::u16string StepValue() { return AttributeText(block_, u"step"); }
    LONG CanUndo() {
        // The seed of -1 is neither of the answers 0 and 1 that the tests expect, so a getter that
        // writes nothing cannot pass.
        LONG can = -1;
        EXPECT_EQ(document_->get_CanUndo(&can), S_OK);
        return can;
    }
    LONG CanRedo() {
        LONG can = -1;
        EXPECT_EQ(document_->get_CanRedo(&can), S_OK);
        return can;
    }
    std::u16string UndoText() {
        BSTR text = nullptr;
        EXPECT_EQ(document_->get_UndoText(&text), S_OK);
        return Take(text);
    }

    _XMLVrnDocumentPtr document_;
    // A plain pointer that holds no reference. It is good only while document_ keeps the document
    // alive, so a test that releases document_ must not touch it afterwards.
    DOC* doc_ = nullptr;
    IXMLDOMNodePtr block_;
};

TEST_F(DocumentUndoTest, UndoAndRedoTakeCountsOfGroups) {
    EXPECT_EQ(CanUndo(), 0) << "a fresh document has nothing to undo";
    EXPECT_EQ(UndoText(), u"");
    for (const char16_t* value : {u"1", u"2", u"3", u"4"})
        Step(value);
    // The rows share one document and run in order, each starting where the one before stopped: 4,
    // 4, 4, then 2 after two undos, 3 after one redo, no value after undoing everything, and 4
    // again. A row moved or added changes what the later rows must expect.
    const struct {
        const char* name;
        bool undo;
        LONG count;
        const char16_t* after;
    } cases[] = {
        {"nothing for 0", true, 0, u"4"},
        {"nothing for a negative count", true, -3, u"4"},
        {"two groups", true, 2, u"2"},
        {"one group back", false, 1, u"3"},
        {"more than there are stops at the start", true, 100, u""},
        {"the largest count redoes everything", false, 0x7FFFFFFF, u"4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero, negative and oversized counts are all S_OK. The count is a limit on how many
        // groups to move, not a demand that so many exist.
        EXPECT_EQ(c.undo ? document_->Undo(c.count) : document_->Redo(c.count), S_OK);
        EXPECT_EQ(StepValue(), c.after);
    }
    // Four groups can be undone here and the answer is still 1, so it is a flag and not the number
    // of groups.
    EXPECT_EQ(CanUndo(), 1);
    EXPECT_EQ(CanRedo(), 0);
    EXPECT_EQ(document_->ClearUndo(), S_OK);
    EXPECT_EQ(CanUndo(), 0);
}

TEST_F(DocumentUndoTest, TheHostsGroupIsOneStepWithItsCaption) {
    EXPECT_EQ(document_->EndUndoGroup(), E_FAIL) << "no group begun";
    EXPECT_EQ(document_->BeginUndoGroup(_bstr_t(u"Fill the address")), S_OK);
    // The refused call must leave the first group open with its own caption, which the checks on
    // EndUndoGroup and UndoText below rely on.
    EXPECT_EQ(document_->BeginUndoGroup(_bstr_t(u"Nested")), E_FAIL) << "one group at a time";
    // Edits made inside, each with its own scope, join the host's group.
    Step(u"a");
    Step(u"b");
    EXPECT_EQ(document_->EndUndoGroup(), S_OK);
    EXPECT_EQ(document_->EndUndoGroup(), E_FAIL) << "already ended";
    EXPECT_EQ(UndoText(), u"Fill the address");
    // One undo goes from "b" past "a" to the state before the group. Had the scopes inside Step
    // made entries of their own, the value would now be "a" and CanUndo would still be 1.
    EXPECT_EQ(document_->Undo(1), S_OK);
    EXPECT_EQ(StepValue(), u"");
    EXPECT_EQ(CanUndo(), 0);
    BSTR redo = nullptr;
    // The caption travels with the group to the redo side, so a host can label its redo command
    // with the same text.
    EXPECT_EQ(document_->get_RedoText(&redo), S_OK);
    EXPECT_EQ(Take(redo), u"Fill the address");
}

TEST_F(DocumentUndoTest, AReadOnlyDocumentRefusesTheGroupAndKeepsNone) {
    ASSERT_EQ(document_->put_ReadOnly(VARIANT_TRUE), S_OK);
    // The call answers S_OK although no group opens, so the return value does not tell the two
    // outcomes apart. The test therefore looks at OpenGroup and at the failing EndUndoGroup.
    EXPECT_EQ(document_->BeginUndoGroup(_bstr_t(u"Refused")), S_OK);
    EXPECT_EQ(doc_->OpenGroup(), nullptr);
    EXPECT_EQ(document_->EndUndoGroup(), E_FAIL);
}

TEST_F(DocumentUndoTest, AGroupLeftOpenEndsWithTheDocument) {
    EXPECT_EQ(document_->BeginUndoGroup(_bstr_t(u"Left open")), S_OK);
    Step(u"x");
    document_ = nullptr; // the document goes with its group open: nothing dangles
    // There is nothing left to compare once the document is gone. The test passes by getting here,
    // and a crash while the open group is torn down is what would fail it.
    SUCCEED();
}

TEST_F(DocumentUndoTest, CssTextHrefAndReset) {
    _variant_t text;
    EXPECT_EQ(document_->get_CssText(&text), S_OK);
    EXPECT_EQ(documenttests::VariantText(text), u"");
    EXPECT_EQ(document_->put_CssText(_variant_t(u"fo|block { color: red }")), S_OK);
    // The getter overwrites the VARIANT without freeing what it holds, so the old string has to be
    // cleared before the variable is used again.
    text.Clear();
    EXPECT_EQ(document_->get_CssText(&text), S_OK);
    EXPECT_EQ(documenttests::VariantText(text), u"fo|block { color: red }");
    EXPECT_EQ(document_->put_CssText(_variant_t(LONG(12))), S_OK) << "a number is taken as text";
    EXPECT_STREQ(doc_->CssText(), "12");

    const std::filesystem::path css = Write("look.css", "fo|block { color: blue }");
    EXPECT_EQ(document_->ReloadStyleSheet(_bstr_t(Wide(css.string()).c_str()), VARIANT_FALSE),
              S_OK);
    BSTR path = nullptr;
    // Seeded with 1 so that the 0 expected below must come from the getter. Further down the same
    // variable goes from 0 to 1 for the opposite case.
    VARIANT_BOOL written = 1;
    EXPECT_EQ(document_->get_CssPath(&path, &written), S_OK);
    EXPECT_EQ(Take(path), Wide(css.string()));
    EXPECT_EQ(written, 0) << "not asked to write an instruction";

    // Marked saved first, so that the unsaved state checked below can only come from put_CssHref
    // and not from the style sheet calls above.
    ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
    // No file is written under this name. Setting the reference still succeeds, and get_CssPath
    // gives the path back as it was passed.
    const std::filesystem::path other = folder_ / "other.css";
    EXPECT_EQ(document_->put_CssHref(_bstr_t(Wide(other.string()).c_str()), VARIANT_TRUE), S_OK);
    EXPECT_FALSE(Saved(document_)) << "a new reference is a change";
    EXPECT_EQ(document_->get_CssPath(&path, &written), S_OK);
    SysFreeString(path);
    EXPECT_EQ(written, 1) << "written as an instruction";
    // The instruction is a child of the document node and not of the root element, hence the path
    // that starts at "/".
    EXPECT_TRUE(SelectSingle(doc_->dom, u"/processing-instruction('xml-stylesheet')"));
    EXPECT_EQ(document_->ResetStyleSheet(), S_OK);
    path = nullptr;
    // The second result is optional: a caller that wants only the path may pass null for it.
    EXPECT_EQ(document_->get_CssPath(&path, nullptr), S_OK);
    EXPECT_EQ(Take(path), Wide(other.string())) << "the reset keeps the reference";
}

TEST_F(DocumentUndoTest, StyleDialogsWithoutTheLibraryFail) {
    _DocumentI::SetStyleLibraryPath(u"");
    // Some CSS is set before the dialogs are tried, so that the last check can show a failed
    // dialog leaves the text alone.
    ASSERT_EQ(document_->put_CssText(_variant_t(u"a { }")), S_OK);
    EXPECT_EQ(document_->FormatDialog(_bstr_t(u"fo:block")), E_FAIL);
    EXPECT_EQ(document_->FormatItemDialog(_bstr_t(u"fo:block")), E_FAIL);
    EXPECT_STREQ(doc_->CssText(), "a { }");
}

// Drives the dialogs against a test library that records its calls. The fixture and the document
// load the same path, which gives one module with one set of data, so what the dialog call leaves
// there can be read through the fixture's function pointers.
class StyleLibraryTest : public DocumentUndoTest {
protected:
    void SetUp() override {
        DocumentUndoTest::SetUp();
        // The test keeps the library loaded, so that its record outlives each dialog.
        library_ = LoadLibraryExW(Wide(TEST_STYLANE).c_str(), nullptr, 0);
        ASSERT_NE(library_, nullptr);
        // GetProcAddress returns an untyped function pointer, so each cast must match the
        // signature of the export. A missing export gives null, which the ASSERT_TRUE below
        // catches before any of them is called.
        reset_ = reinterpret_cast<void (*)()>(GetProcAddress(library_, "StylaneReset"));
        answer_ =
            reinterpret_cast<void (*)(const char*)>(GetProcAddress(library_, "StylaneSetAnswer"));
        log_ = reinterpret_cast<const char* (*)()>(GetProcAddress(library_, "StylaneLog"));
        handed_ =
            reinterpret_cast<const char* (*)()>(GetProcAddress(library_, "StylaneHandedText"));
        argument_ =
            reinterpret_cast<const char* (*)()>(GetProcAddress(library_, "StylaneArgument"));
        size_ = reinterpret_cast<int (*)()>(GetProcAddress(library_, "StylaneBufferSize"));
        ASSERT_TRUE(reset_ && answer_ && log_ && handed_ && argument_ && size_);
        reset_();
        _DocumentI::SetStyleLibraryPath(Wide(TEST_STYLANE));
    }
    void TearDown() override {
        // The library path is set through a static function and would carry over into later tests,
        // so it is put back here. TearDown also runs when SetUp stopped at an assertion, which is
        // why library_ may be null.
        _DocumentI::SetStyleLibraryPath(u"");
        if (library_ != nullptr) FreeLibrary(library_);
        DocumentUndoTest::TearDown();
    }

    HMODULE library_ = nullptr;
    void (*reset_)() = nullptr;
    void (*answer_)(const char*) = nullptr;
    const char* (*log_)() = nullptr;
    const char* (*handed_)() = nullptr;
    const char* (*argument_)() = nullptr;
    int (*size_)() = nullptr;
};

TEST_F(StyleLibraryTest, ADocumentWithoutCssHandsAnEmptyTextIn101Bytes) {
    ASSERT_EQ(doc_->CssText(), nullptr);
    EXPECT_EQ(document_->FormatDialog(_bstr_t(u"fo:block")), S_OK);
    // The whole log is compared, so an extra, missing or reordered call fails the test: memory is
    // taken before the dialog and given back after it.
    EXPECT_STREQ(log_(), "GetMemX\nFormatDlg\nFreeMemX\n");
    EXPECT_EQ(size_(), 101);
    EXPECT_STREQ(handed_(), "");
    EXPECT_STREQ(argument_(), "fo:block");
    EXPECT_FALSE(doc_->IsStatusBit2()) << "the dialog changed nothing";
}

TEST_F(StyleLibraryTest, AChangedTextBecomesTheDocumentsCss) {
    ASSERT_EQ(document_->put_CssText(_variant_t(u"a { }")), S_OK);
    // The answer must be set before the dialog runs. Without one, as in the test above, the dialog
    // leaves the document's text unchanged.
    answer_("fo|block { font-weight: bold; color: green }");
    EXPECT_EQ(document_->FormatItemDialog(_bstr_t(u"")), S_OK);
    EXPECT_STREQ(log_(), "GetMemX\nFormatItemDlg\nFreeMemX\n");
    // "a { }" has five characters, and the terminator makes six.
    EXPECT_EQ(size_(), 6) << "the text and its terminator";
    EXPECT_STREQ(handed_(), "a { }");
    EXPECT_STREQ(doc_->CssText(), "fo|block { font-weight: bold; color: green }");
    EXPECT_TRUE(doc_->IsStatusBit2());
}

TEST_F(DocumentUndoTest, LayoutDetachAndReattach) {
    EXPECT_EQ(document_->put_LayoutDetached(VARIANT_TRUE), S_OK);
    EXPECT_NE(doc_->TestFlags(kDocLayoutDetached), 0u);
    EXPECT_EQ(document_->put_LayoutDetached(VARIANT_FALSE), S_OK);
    EXPECT_EQ(doc_->TestFlags(kDocLayoutDetached), 0u);
}

TEST_F(DocumentUndoTest, ValidationWithValidInvalidAndMissingSchemas) {
    // The note element is typed xs:int, so the valid and the invalid case below differ only in
    // their content: "1" is a number and "one" is not.
    const std::filesystem::path schema = Write(
        "block.xsd",
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' elementFormDefault='qualified' "
        "targetNamespace='urn:notes' xmlns='urn:notes'><xs:element name='notes'>"
        "<xs:complexType><xs:sequence><xs:element name='note' type='xs:int' "
        "maxOccurs='unbounded'/></xs:sequence></xs:complexType></xs:element></xs:schema>");
    // schemaLocation is a list of pairs, namespace then location, separated by white space. A
    // folder path with a space in it would break the pair.
    const std::string location = "urn:notes " + schema.string();
    const struct {
        const char* name;
        std::string xml;
        LONG state;
        bool error;
    } cases[] = {
        {"valid",
         "<notes xmlns='urn:notes' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
         "xsi:schemaLocation='" +
             location + "'><note>1</note></notes>",
         3, false},
        {"invalid",
         "<notes xmlns='urn:notes' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
         "xsi:schemaLocation='" +
             location + "'><note>one</note></notes>",
         4, true},
        {"no schema", "<notes xmlns='urn:notes'><note>1</note></notes>", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is also the file name. The part after the loop opens "no schema.xml"
        // again, so renaming that case breaks it.
        _XMLVrnDocumentPtr document = OpenPath(Write(std::string(c.name) + ".xml", c.xml));
        ASSERT_TRUE(document);
        BSTR error = nullptr;
        EXPECT_EQ(document->get_ValidationError(&error), S_OK);
        EXPECT_EQ(Take(error), u"") << "nothing before a validation";
        // Validate answers S_OK for an invalid document too. The verdict is in the state: 3 for
        // valid, 4 for invalid, 0 when there was no schema to check against.
        EXPECT_EQ(document->Validate(), S_OK);
        LONG state = -1;
        EXPECT_EQ(document->get_ValidationState(&state), S_OK);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(document->get_ValidationError(&error), S_OK);
        EXPECT_EQ(!Take(error).empty(), c.error);
        VARIANT_BOOL has = -1, nonFo = 0;
        EXPECT_EQ(document->get_HasSchema(&has), S_OK);
        // An invalid document still has a schema. The answer is 1 and not VARIANT_TRUE, which is
        // -1, so the seed of -1 cannot pass for it.
        EXPECT_EQ(has, c.state != 0 ? 1 : 0);
        EXPECT_EQ(document->get_IsNonFoDocument(&nonFo), S_OK);
        EXPECT_EQ(nonFo, 1);
    }
    // A schema given to a document without one, written into it.
    _XMLVrnDocumentPtr plain = OpenPath(folder_ / "no schema.xml");
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->put_SchemaLocation(_bstr_t(Wide(schema.string()).c_str()), VARIANT_TRUE),
              S_OK);
    BSTR given = nullptr;
    VARIANT_BOOL written = 0;
    EXPECT_EQ(plain->get_SchemaLocation(&given, &written), S_OK);
    EXPECT_EQ(Take(given), Wide(schema.string()));
    EXPECT_EQ(written, 1);
    // The getter gives back the bare path that was set, while the attribute written into the
    // document also names the target namespace.
    EXPECT_NE(
        AttributeText(DocumentElement(documenttests::DocOf(plain)->dom), u"xsi:schemaLocation")
            .find(u"urn:notes"),
        std::u16string::npos);
    // The content is the same as in the "no schema" case, which ended in state 0. Only the schema
    // given above turns it into 3.
    EXPECT_EQ(plain->Validate(), S_OK);
    LONG state = 0;
    EXPECT_EQ(plain->get_ValidationState(&state), S_OK);
    EXPECT_EQ(state, 3);

    VARIANT_BOOL nonFo = 1;
    EXPECT_EQ(document_->get_IsNonFoDocument2(&nonFo), S_OK);
    EXPECT_EQ(nonFo, 0) << "an XSL-FO form";
}
