// The form functions over the sample application form: texts, dates on a fixed clock,
// rounding, counting, attributes, fragments read under the form's read policy, clearing
// fields, saving (a failed save stops the expression), the file and text dialogs answered
// through the hooks, the Base64 export, and hostile arguments.
#include "core/forms/expressioneval.h"
#include "core/forms/formfunctions.h"
#include "core/forms/formfunctionset.h"

#include "core/automation/events.h"
#include "core/document/tests/loadfixture.h"
#include "core/document/tests/tracecapture.h"
#include "core/foundation/utilities.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/testing/command.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/gdi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// SYSTEMTIME lists the weekday before the day, so after the month 3 the 6 is Saturday (Sunday
// counts as 0) and the 7 is the day of the month. The date texts expected below rest on this one
// instant.
void FixedClock(SYSTEMTIME* now) {
    *now = SYSTEMTIME{2026, 3, 6, 7, 14, 5, 9, 0}; // Saturday 7 March 2026, 14:05:09
}

// Holds for its own scope. The destructor removes the variable instead of bringing back an earlier
// value, so nested objects would leave no locale set after the inner one ends.
class UserLocale {
public:
    explicit UserLocale(const char* name) { setenv("PENNET_USER_LOCALE", name, 1); }
    ~UserLocale() { unsetenv("PENNET_USER_LOCALE"); }
};

// What the file dialogs were given, and the path they answer (empty: Cancel).
struct FileDialogs {
    // The hook is a plain function without a context pointer, so what it answers and records has
    // to be static. These values outlive a test: SetUp resets `answer` and `shown`, while the
    // others keep what the last file dialog left.
    static inline std::u16string answer;
    static inline std::vector<PLATFORM_FILE_FILTER> filters;
    static inline std::u16string initialName, defaultExtension;
    static inline int shown = 0;
    // Stands in for the user at each common dialog. A print dialog is accepted before anything is
    // recorded, so `shown` and the recorded fields speak of file dialogs alone.
    static BOOL Answer(PLATFORM_COMMDLG* dialog) {
        if (dialog->kind == PLATFORM_COMMDLG_PRINT) return TRUE; // the default printer
        ++shown;
        filters = dialog->filters;
        initialName = dialog->initialName;
        auto* record = static_cast<OPENFILENAMEW*>(dialog->record);
        // A std::u16string must not be assigned a null pointer, so a dialog without a default
        // extension is recorded as an empty text.
        defaultExtension = record->lpstrDefExt != nullptr ? record->lpstrDefExt : u"";
        if (answer.empty()) return FALSE;
        dialog->files = {answer};
        return TRUE;
    }
};

// The text box: what it showed, and what is typed before OK (Cancel when `cancel`).
struct TextBox {
    // SetUp resets `cancel` but not `typed`, so a test that reads an answer sets `typed` itself.
    static inline std::u16string caption, prompt, typed;
    static inline bool cancel = false;
    // Records the caption and the prompt, then types and presses the button by message, so no user
    // is needed. The text is typed before Cancel too, which lets a test see that cancelling drops
    // it. The buffer takes 511 characters and the closing null; longer texts would be recorded
    // cut.
    static void Answer(HWND dialog) {
        WCHAR text[512] = {};
        GetWindowTextW(dialog, text, 512);
        caption = text;
        GetDlgItemTextW(dialog, 1033, text, 512);
        prompt = text;
        SetDlgItemTextW(dialog, 1010, typed.c_str());
        SendMessageW(dialog, WM_COMMAND, cancel ? IDCANCEL : IDOK, 0);
    }
};

// Each test gets the sample form loaded afresh, with clock and dialogs under its control.
// Expressions run against that one document, so within a test the changes made by one call are
// seen by the next.
class FormFunctionsTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        // The setters hand back what was installed before, and TearDown puts it back. GoogleTest
        // calls TearDown even when an assertion in SetUp fails, so the three are stored before the
        // first ASSERT.
        previousClock_ = SetFormFunctionClock(FixedClock);
        previousDialogs_ = PlatformSetCommonDialogHook(FileDialogs::Answer);
        previousDialog_ = PlatformSetDialogHook(TextBox::Answer);
        FileDialogs::answer.clear();
        FileDialogs::shown = 0;
        TextBox::cancel = false;
        ASSERT_TRUE(Load(_variant_t(Utf16(Sample("market-stall-application.fo")).c_str())));
        // The field called `name` is the default context for Evaluate. It lies outside the
        // repeated sections and table rows, which the tests for SectionNo and RowNo rely on.
        field_ = SelectSingle(doc_->dom, u"//*[@formVrn='name']");
        ASSERT_TRUE(field_ != nullptr);
    }
    void TearDown() override {
        SetFormFunctionClock(previousClock_);
        PlatformSetCommonDialogHook(previousDialogs_);
        PlatformSetDialogHook(previousDialog_);
        LoadTest::TearDown();
    }
    // Evaluates with the `name` field as the context node unless another is given, and returns
    // UTF-8 so that results compare with plain literals and print readably on failure.
    std::string Evaluate(const std::u16string& expression, IXMLDOMNode* context = nullptr) {
        return Utf8Of(EvaluateExpression(
            doc_, context != nullptr ? context : field_.GetInterfacePtr(), expression));
    }
    std::string Folder() const { return folder_.string(); }
    IXMLDOMNodePtr Node(const WCHAR* xpath) { return SelectSingle(doc_->dom, xpath); }

    IXMLDOMNodePtr field_;

private:
    FormClock previousClock_ = nullptr;
    PLATFORM_COMMDLG_HOOK previousDialogs_ = nullptr;
    PLATFORM_DIALOG_HOOK previousDialog_ = nullptr;
};

// One row of a table-driven test: `name` is printed when the row fails, `text` is the expression
// and `expected` its result in UTF-8.
struct Case {
    const char* name;
    std::u16string text;
    std::string expected;
};

} // namespace

TEST_F(FormFunctionsTest, DocumentAndSystemTexts) {
    setenv("FORM_FUNCTIONS_TEST_VARIABLE", "from the environment", 1);
    unsetenv("FORM_FUNCTIONS_TEST_UNSET");
    WCHAR temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const std::string path = Sample("market-stall-application.fo");
    // Besides real values, two kinds of answer recur here: the function's own name, as from
    // GetEnvVariable(), and the text "invalid key" where a required argument is absent, as from
    // CurrentDate(). Braces group an argument and are dropped from it, so {c d} yields "c d".
    const std::vector<Case> cases = {
        {"whole file name", u"CurrentFileName()", path},
        {"short file name", u"CurrentFileName(short)", "market-stall-application.fo"},
        {"its folder", u"CurrentFileName(path)", Folder()},
        {"another part is the whole name", u"CurrentFileName(drive)", path},
        {"CurrentDate needs its picture", u"CurrentDate()", "invalid key"},
        {"date picture", u"CurrentDate(yyyy-MM-dd)", "2026-03-07"},
        {"time picture", u"CurrentTime(HH:mm:ss)", "14:05:09"},
        {"temporary file name", u"GetTmpFileName(a.txt)", Utf8Of(temp) + "a.txt"},
        {"environment variable", u"GetEnvVariable(FORM_FUNCTIONS_TEST_VARIABLE)",
         "from the environment"},
        {"unset variable", u"GetEnvVariable(FORM_FUNCTIONS_TEST_UNSET)", ""},
        {"no variable named", u"GetEnvVariable()", "GetEnvVariable"},
        {"no signatures", u"GetNumSigns()", "0"},
        {"the misspelt name counts too", u"GetNumSings()", "0"},
        {"no last signature", u"GetSignProperty(1,SignIssuer)", ""},
        {"signature zero", u"GetSignProperty(0)", ""},
        {"far below the list", u"GetSignProperty(-10002)", ""},
        {"far above it", u"GetSignProperty(1000000000)", ""},
        {"GetSignProperty needs a number", u"GetSignProperty()", "invalid key"},
        {"a form without an identity", u"FormID()", ""},
        {"nor a creation date", u"FormCreationDate()", ""},
        {"the last argument", u"LastParam(a,b,{c d})", "c d"},
        {"no startup parameter", u"CmdLineParam()", ""},
        {"a user name", u"IsEmpty(CurrentUserName())", "false"},
        {"DataTransform does nothing here", u"DataTransform(t,x)", "DataTransform"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate(c.text), c.expected) << c.name;
    // The expected temporary file name is built by plain joining, which gives a path inside the
    // folder only if the folder's text ends in a slash.
    EXPECT_EQ(temp[Utf8Of(temp).size() - 1], u'/');
    IXMLDOMElementPtr params(doc_->formParamsNode);
    ASSERT_TRUE(params != nullptr);
    // Set only after the table has run, since two of its rows expect the identity and the creation
    // date to be empty.
    params->setAttribute(_bstr_t(u"form-id"), _variant_t(u"4711"));
    params->setAttribute(_bstr_t(u"creationdate"), _variant_t(u"2026-01-05"));
    EXPECT_EQ(Evaluate(u"StrCat(FormID(),/,FormCreationDate())"), "4711/2026-01-05");
}

TEST_F(FormFunctionsTest, DatesAndTimesInTheUsersLocale) {
    struct LocaleCase {
        const char* locale;
        std::string date, time;
    };
    // The same instant in two notations: 7 March is 07.03.2026 or 3/7/2026, and 14:05:09 becomes
    // 2:05:09 PM. The locale object lives for one pass of the loop, so each pass starts without
    // the other's setting.
    for (const LocaleCase& c : {LocaleCase{"cs_CZ", "07.03.2026", "14:05:09"},
                                LocaleCase{"en_US", "3/7/2026", "2:05:09 PM"}}) {
        UserLocale locale(c.locale);
        // The empty argument {} asks for the locale's own format. CurrentDate() with no argument
        // at all gives "invalid key", whereas CurrentTime() accepts that form.
        EXPECT_EQ(Evaluate(u"CurrentDate({})"), c.date) << c.locale;
        EXPECT_EQ(Evaluate(u"CurrentTime()"), c.time) << c.locale;
    }
}

// RoundText works on texts alone, so this test needs neither the fixture nor a loaded form.
TEST(FormFunctionRound, EdgeCasesAndHostileNumbers) {
    struct RoundCase {
        const char* name;
        const char16_t *number, *digits, *mode;
        std::string expected;
    };
    // Without a mode, halves go away from zero: 0.125 is exact in binary, hence a true tie, and
    // gives .13, as -1.5 gives -2. The point stays even with no decimals, and a zero before it is
    // dropped. With `up`, -2.1 moves away from zero to -3. A count of 400 is held to 340 places:
    // the 2 digits of .25 and 338 zeros.
    const std::vector<RoundCase> cases = {
        {"two places", u"2.456", u"2", u"", "2.46"},
        {"units keep the point", u"5", u"0", u"", "5."},
        {"no leading zero", u"0.05", u"1", u"", ".1"},
        {"half away from zero", u"-1.5", u"0", u"", "-2."},
        {"a half goes up", u"2.5", u"0", u"", "3."},
        {"an exact half in the last place", u"0.125", u"2", u"", ".13"},
        {"up lifts a small number to one unit", u"0.3", u"0", u"up", "1."},
        {"up takes the ceiling", u"2.7", u"0", u"up", "3."},
        {"down cuts", u"2.7", u"0", u"down", "2."},
        {"up away from zero for negatives", u"-2.1", u"0", u"up", "-3."},
        {"zero with places", u"0", u"2", u"up", ".00"},
        {"blanks and trailing text", u"  12.345abc", u"1", u"", "12.3"},
        {"no number is zero", u"abc", u"1", u"", ".0"},
        {"no digits given", u"7.6", u"", u"", "8."},
        {"not a number is zero", u"NaN", u"2", u"", ".00"},
        {"negative digit counts round to units", u"15.5", u"-5", u"", "16."},
        {"huge digit counts", u"1.25", u"400", u"up", "1.25" + std::string(338, '0')},
    };
    for (const RoundCase& c : cases)
        EXPECT_EQ(Utf8Of(RoundText(c.number, c.digits, c.mode)), c.expected) << c.name;
    // The largest doubles are written with every digit of their binary value.
    const std::string largest = Utf8Of(RoundText(u"1e308", u"0", u"up"));
    // 1e308 has 309 digits before the point, and the point makes 310 characters. Just the first 17
    // are compared, because further on the digits follow the nearest double and not the decimal
    // text.
    EXPECT_EQ(largest.size(), 310u);
    EXPECT_EQ(largest.substr(0, 17), "10000000000000000");
    EXPECT_EQ(largest.back(), '.');
}

TEST_F(FormFunctionsTest, CountingSectionsRowsAndCells) {
    // The parentheses make [2] pick the second helper section of the whole document. Without them
    // it would mean the second match under each parent.
    IXMLDOMNodePtr secondHelper = Node(u"(//*[@formVrnrepe='helper'])[2]//*[@formVrn]");
    ASSERT_TRUE(secondHelper != nullptr);
    EXPECT_EQ(Evaluate(u"SectionNo()", secondHelper), "2");
    EXPECT_EQ(Evaluate(u"SectionNo()"), "SectionNo");
    IXMLDOMNodePtr thirdRow = Node(u"(//fo:table-body/fo:table-row)[3]/fo:table-cell[2]/fo:block");
    ASSERT_TRUE(thirdRow != nullptr);
    EXPECT_EQ(Evaluate(u"RowNo()", thirdRow), "3");
    EXPECT_EQ(Evaluate(u"CellNo()", thirdRow), "2");
    // The default context is not inside a table row, so there is nothing to count and the
    // function's name comes back.
    EXPECT_EQ(Evaluate(u"RowNo()"), "RowNo");
}

TEST_F(FormFunctionsTest, AttributesAreReadAndSetWithProgress) {
    EXPECT_EQ(Evaluate(u"GetAttribute(formVrn)"), "name");
    // Here [2] has no parentheses around the path, so it picks a repeated element that is the
    // second such child of its parent; the result shows that a field in it was reached.
    EXPECT_EQ(Evaluate(u"GetAttribute(formVrn,//*[@formVrnrepe][2]//*[@formVrn])"), "helpername");
    EXPECT_EQ(Evaluate(u"GetAttribute(formVrn,//nothing)"), "bad xpath parameter");
    EXPECT_EQ(Evaluate(u"GetAttribute()"), "invalid key");
    // An XPath without a match is answered differently by the two functions: GetAttribute returns
    // an error text, SetAttribute its own name.
    EXPECT_EQ(Evaluate(u"SetAttribute(x,1,//nothing)"), "SetAttribute");

    const size_t fields = SelectAll(doc_->dom, u"//*[@formVrn]").size();
    // The counts below would prove little on a form with hardly any fields, so the test stops
    // early if the sample has shrunk.
    ASSERT_GT(fields, 5u);
    // Events recorded earlier, such as those from loading, must not enter the count. With 6
    // fields, for instance, 7 progress events are expected.
    owner_.events.clear();
    EXPECT_EQ(Evaluate(u"SetAttribute(checked,yes,//*[@formVrn])"), "yes");
    EXPECT_EQ(SelectAll(doc_->dom, u"//*[@formVrn][@checked='yes']").size(), fields);
    const size_t progress = std::count(owner_.events.begin(), owner_.events.end(), DISPID(10));
    EXPECT_EQ(progress, fields + 1); // one a node, then done
    // Each node is a step of its own.
    ASSERT_TRUE(doc_->Undo());
    // One Undo takes the attribute from a single node, so all fields but one still carry it.
    EXPECT_EQ(SelectAll(doc_->dom, u"//*[@formVrn][@checked='yes']").size(), fields - 1);
}

TEST_F(FormFunctionsTest, FragmentsAreReadUnderTheFormsReadPolicy) {
    WriteFileBytes(folder_ / "fragment.xml", "<list><item>one</item><item>two</item></list>");
    fs::create_directories(folder_ / "below");
    WriteFileBytes(folder_ / "below" / "deeper.xml", "<deeper/>");
    const std::string fifo = (folder_ / "pipe.xml").string();
    // Opening a FIFO that has no writer normally blocks the reader, so a fragment load that opened
    // this one would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link's own path lies in the form's folder while its target does not, so comparing the
    // path as written would not be enough to refuse it.
    fs::create_symlink("/etc/passwd", folder_ / "passwd.xml");
    // XPaths start at the fragment's root element: item[2] is the second item below <list>. A
    // source that is refused, cannot be read, does not parse or yields no match gives the
    // function's name, so these rows do not tell the causes apart.
    const std::vector<Case> cases = {
        {"an XML text", u"LoadXMLFragment({<a><b>x</b></a>},b)", "<b>x</b>"},
        {"its root without an XPath", u"LoadXMLFragment({<a/>})", "<a/>"},
        {"a file beside the form", u"LoadXMLFragment(fragment.xml,item[2])", "<item>two</item>"},
        {"a file below the form's folder", u"LoadXMLFragment(below/deeper.xml)", "<deeper/>"},
        {"an XPath that selects nothing", u"LoadXMLFragment(fragment.xml,nothing)",
         "LoadXMLFragment"},
        {"a file elsewhere", u"LoadXMLFragment(/etc/passwd)", "LoadXMLFragment"},
        {"a file URL elsewhere", u"LoadXMLFragment(file:///etc/passwd)", "LoadXMLFragment"},
        {"a parent step", u"LoadXMLFragment(../x.xml)", "LoadXMLFragment"},
        {"a link out of the folder", u"LoadXMLFragment(passwd.xml)", "LoadXMLFragment"},
        {"a device", u"LoadXMLFragment(/dev/zero)", "LoadXMLFragment"},
        {"a FIFO in the folder", u"LoadXMLFragment(pipe.xml)", "LoadXMLFragment"},
        {"a closed port", u"LoadXMLFragment(http://127.0.0.1:9/x.xml)", "LoadXMLFragment"},
        {"text that is no XML", u"LoadXMLFragment({<a>})", "LoadXMLFragment"},
        {"no source", u"LoadXMLFragment()", "invalid key"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate(c.text), c.expected) << c.name;
}

TEST_F(FormFunctionsTest, CleanFieldsClearsTheFieldsBelowANodeAsOneStep) {
    // The field must hold text at first, or finding it empty after CleanFields would show nothing.
    // The same text is compared again after the undo.
    const std::string before = Narrow(NodeText(Node(u"//*[@formVrn='helpername']")));
    ASSERT_FALSE(before.empty());
    const std::string name = Narrow(NodeText(field_));
    Evaluate(u"CleanFields(//*[@formVrnrepe='helper'])");
    EXPECT_EQ(Narrow(NodeText(Node(u"//*[@formVrn='helpername']"))), "");
    EXPECT_EQ(Narrow(NodeText(field_)), name); // outside the section
    // A single Undo has to bring the cleared text back, unlike SetAttribute, where each node needs
    // an undo of its own.
    ASSERT_TRUE(doc_->Undo());
    EXPECT_EQ(Narrow(NodeText(Node(u"//*[@formVrn='helpername']"))), before);
}

TEST_F(FormFunctionsTest, SavingWritesTheFileAndAFailedSaveStopsTheExpression) {
    const std::string copy = (folder_ / "copy.fo").string();
    EXPECT_EQ(Evaluate(u"SaveAs({})"), "SaveAs");
    EXPECT_EQ(Evaluate(u"SaveAs(" + Utf16(copy) + u")"), copy);
    EXPECT_TRUE(fs::exists(copy));
    // Saving under a new name makes the copy the current file, so later calls that use the form's
    // file name or folder refer to it.
    EXPECT_EQ(Evaluate(u"CurrentFileName(short)"), "copy.fo");
    EXPECT_TRUE(doc_->IsSaved());

    ShownBoxes().clear();
    // Two effects show that evaluation stopped: the result is empty instead of a joined text, and
    // the message box in the next argument does not appear. Other boxes are allowed, so the loop
    // looks only for the text "saved".
    EXPECT_EQ(Evaluate(u"StrCat(Save(/no/such/folder/x.fo),Message-Box(saved))"), "");
    for (const ShownBox& box : ShownBoxes())
        EXPECT_NE(Narrow(box.text), "saved");

    Renew();
    // Reading the copy back shows that a complete form was written, which the existence of the
    // file alone would not.
    ASSERT_TRUE(Load(_variant_t(Utf16(copy).c_str())));
    EXPECT_EQ(RootName(), "fo:root");
}

TEST_F(FormFunctionsTest, MessageAndTextBoxes) {
    // The list is shared, so it is emptied first; otherwise the size of 1 and the index 0 might
    // refer to an older box.
    ShownBoxes().clear();
    EXPECT_EQ(Evaluate(u"Message-Box(Continue?)"), "true");
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(Narrow(ShownBoxes()[0].caption), "VrnXML");
    EXPECT_EQ(Narrow(ShownBoxes()[0].text), "Continue?");
    EXPECT_EQ(Evaluate(u"Message-Box()"), "invalid key");

    TextBox::typed = u"1234";
    EXPECT_EQ(Evaluate(u"QueryTextDialog(PIN,{Your PIN:})"), "1234");
    EXPECT_EQ(Utf8Of(TextBox::caption), "PIN");
    EXPECT_EQ(Utf8Of(TextBox::prompt), "Your PIN:");
    // `typed` still holds "1234", so the empty result shows that Cancel discards what was entered.
    TextBox::cancel = true;
    EXPECT_EQ(Evaluate(u"QueryTextDialog(PIN)"), "");
    EXPECT_EQ(Evaluate(u"QueryTextDialog()"), "invalid key");
}

TEST_F(FormFunctionsTest, FileDialogsTakeTheirFilterAndName) {
    FileDialogs::answer = u"/tmp/chosen.xml";
    // A filter without a bar serves as its own label, and the default extension is taken from the
    // pattern: *.xml gives "xml".
    EXPECT_EQ(Evaluate(u"GetOpenFileNameDialog(*.xml,data.xml)"), "/tmp/chosen.xml");
    ASSERT_EQ(FileDialogs::filters.size(), 1u);
    EXPECT_EQ(Utf8Of(FileDialogs::filters[0].text), "*.xml");
    EXPECT_EQ(Utf8Of(FileDialogs::initialName), "data.xml");
    EXPECT_EQ(Utf8Of(FileDialogs::defaultExtension), "xml");
    FileDialogs::answer.clear();
    // The cleared answer makes the hook return FALSE, which stands for Cancel and yields an empty
    // text.
    EXPECT_EQ(Evaluate(u"GetSaveFileNameDialog()"), "");
    // A filter of 10,000 characters and a long name are taken whole.
    FileDialogs::answer = u"/tmp/x";
    const std::u16string longFilter(10000, u'f');
    EXPECT_EQ(Evaluate(u"GetSaveFileNameDialog(" + longFilter + u"," + longFilter + u")"),
              "/tmp/x");
    EXPECT_EQ(FileDialogs::initialName.size(), longFilter.size());
}

TEST_F(FormFunctionsTest, SaveBase64dataWritesExactlyTheDecodedBytes) {
    const fs::path target = folder_ / "export.dat";
    FileDialogs::answer = Utf16(target.string());
    // The quoted text is evaluated first and comes back without its quotes. The empty second
    // argument leaves the name open, and "Data|*.dat" splits at the bar into the label "Data" and
    // a pattern that gives the extension "dat". The result is the Base64 text, not the path.
    EXPECT_EQ(Evaluate(u"SaveBase64data({'aGVsbG8gd29ybGQ='},,Data|*.dat)"), "aGVsbG8gd29ybGQ=");
    EXPECT_EQ(ReadFileBytes(target), "hello world");
    ASSERT_EQ(FileDialogs::filters.size(), 1u);
    EXPECT_EQ(Utf8Of(FileDialogs::filters[0].text), "Data");
    EXPECT_EQ(Utf8Of(FileDialogs::defaultExtension), "dat");

    // An error text, or anything else that is not Base64, leaves the file as it was.
    for (const std::u16string& expression :
         {std::u16string(u"{'not base64!'}"), std::u16string(u"{count(}")}) {
        // The dialog hook would still answer with the same target, so the old content survives
        // only if the data are checked before the file is opened for writing.
        EXPECT_EQ(Evaluate(u"SaveBase64data(" + expression + u")"), "SaveBase64data");
        EXPECT_EQ(ReadFileBytes(target), "hello world");
    }
    FileDialogs::answer.clear();
    // This text is valid Base64, so the function's name as the result comes from the cancelled
    // dialog.
    EXPECT_EQ(Evaluate(u"SaveBase64data({'aGk='})"), "SaveBase64data");
}

TEST_F(FormFunctionsTest, HostEventsAndTheDataLoad) {
    EXPECT_EQ(Evaluate(u"SendAppEvent(a,b,c,d,e,f,g)"), "true");
    const auto calls = owner_.Sink().CallsOf(DISPID(13));
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::string> texts;
    for (const _variant_t& argument : calls[0].args)
        texts.push_back(VariantString(argument));
    // Seven arguments were given and six arrive: the seventh, g, is dropped, and the call still
    // counts as a success.
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(Evaluate(u"SendAppEvent(a,b)"), "true");
    // Closing leaves the saved state alone: the host's close asks about the changes.
    doc_->BumpChangeCount(false);
    EXPECT_EQ(Evaluate(u"CloseApp()"), "CloseApp");
    EXPECT_FALSE(doc_->IsSaved());
    EXPECT_EQ(Evaluate(u"SendAppEvent()"), "SendAppEvent");
    EXPECT_EQ(Evaluate(u"LoadFormData()"), "missing parameter");
    // GetFormXML returns the whole document, so just the start is compared: the x and the seven
    // characters that open the XML declaration.
    EXPECT_EQ(Evaluate(u"StrCat(x,GetFormXML())").substr(0, 8), "x<?xml v");
}

TEST_F(FormFunctionsTest, HostileArgumentsNeverCrash) {
    // 1 << 20 is 1,048,576 characters, far beyond the usual limits for paths, names and date
    // pictures.
    const std::u16string huge(1u << 20, u'x');
    const std::vector<std::u16string> cases = {
        u"GetAttribute(" + huge + u")",
        u"GetAttribute(a,{[[[})",
        u"SetAttribute(a,b,{//[})",
        u"SetAttribute({a b},v)",
        u"CleanFields({//[})",
        u"RefreshElements({//[})",
        u"RefreshElements(//fo:block[1])",
        u"GetListItemData({//[},x)",
        u"LoadXMLFragment(" + huge + u")",
        u"ReplaceElementContent({<b>},{//[})",
        u"CurrentDate(" + huge + u")",
        u"GetTmpFileName(" + huge + u")",
        u"GetEnvVariable(" + huge + u")",
        u"InsertSection({//[})",
        u"RemoveSection(//nothing)",
        u"ActivateField({//[},.)",
        u"XpathExpr({count(})",
        u"Round(1,2,3,4,5,6,7)",
    };
    // The results are ignored on purpose: a case passes when the call returns. All cases run on
    // the same document, so each meets whatever the earlier ones left.
    for (const std::u16string& text : cases)
        Evaluate(text);
    EXPECT_EQ(Evaluate(u"ActivateField(//nothing,.)"), "");
    EXPECT_EQ(Evaluate(u"ActivateField(x,//nothing)"), "");
}

TEST_F(FormFunctionsTest, SectionsAreInsertedAndRemovedWithinTheirLimits) {
    // Counts anew at each call, so it follows the insertions and removals in the live document.
    auto copies = [&] { return SelectAll(doc_->dom, u"//*[@formVrnrepe='helper']").size(); };
    ASSERT_EQ(copies(), 2u);
    IXMLDOMNodePtr root = DocumentElement(doc_->dom);
    // The XPath names a field inside the second copy, not the section itself, and one more section
    // appears: 2 become 3.
    EXPECT_EQ(Evaluate(u"InsertSection({(//*[@formVrnrepe='helper'])[2]/*[@formVrn]})", root),
              "InsertSection");
    EXPECT_EQ(copies(), 3u);
    EXPECT_EQ(Evaluate(u"InsertSection({})", root), "InsertSection"); // nothing to select
    EXPECT_EQ(copies(), 3u);
    // Five removals meet three copies: two succeed and the rest are refused. Since [1] matches as
    // long as one copy is left, it is the limit that stops them and not an empty selection.
    for (int i = 0; i < 5; ++i)
        Evaluate(u"RemoveSection({(//*[@formVrnrepe='helper'])[1]})", root);
    EXPECT_EQ(copies(), 1u); // the last copy stays
}

TEST_F(FormFunctionsTest, TheDataCheckAndTheDataLoad) {
    // A form that passes its check goes on.
    EXPECT_EQ(Evaluate(u"StrCat(a,CheckData(),b)"), "aCheckDatab");

    // The data written out reach the form's data load again (recorded here); a source
    // that does not load ends the expression.
    const std::string data = Evaluate(u"GetFormDataXML()");
    // The data are fed back in below, so the test first makes sure that they hold a real field.
    ASSERT_NE(data.find("<field name=\"name\">"), std::string::npos);
    const fs::path file = folder_ / "data.xml";
    WriteFileBytes(file, data);
    // Emptied so that the single entry counted below stems from this LoadFormData call.
    later_.calls.log.clear();
    EXPECT_EQ(Evaluate(u"LoadFormData(" + Utf16(file.string()) + u")"), "LoadFormData");
    EXPECT_EQ(std::count(later_.calls.log.begin(), later_.calls.log.end(), "LoadFormDataTransform"),
              1);
    EXPECT_EQ(Evaluate(u"StrCat(a,LoadFormData(/no/such/data.xml),b)"), "");
}

TEST_F(FormFunctionsTest, PrintGivesEveryPageOfTheForm) {
    const std::string out = (folder_ / "printed.pdf").string();
    // Sends the printer's output to a file. The dialog hook accepts the print dialog, so Print()
    // runs unattended; the setting is taken back right after, so later printing does not land in
    // this file.
    PlatformSetPdfPrinterOutput(Utf16(out).c_str());
    EXPECT_EQ(Evaluate(u"Print()"), "Print");
    PlatformSetPdfPrinterOutput(nullptr);
    std::string info;
    // The pages are counted by the external pdfinfo tool, which must be installed. If its output
    // has no page line, the assertion shows what it printed.
    testing_support::RunCommand("pdfinfo '" + out + "'", &info);
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // "Pages:" is six characters long, and std::stoi skips the blanks before the number.
    EXPECT_EQ(std::stoi(info.substr(at + 6)), int(doc_->PageCount()));
    // With more than one page, output that held just the first page would fail the comparison
    // above.
    EXPECT_GT(doc_->PageCount(), 1);
}

TEST_F(FormFunctionsTest, FragmentsAndDataComeFromLoopbackServers) {
    // The server's handler holds this text by reference, so it is declared before the server and
    // thereby outlives it.
    const std::string data = Evaluate(u"GetFormDataXML()");
    loopback::HttpServer server([&](const loopback::HttpRequest& request) {
        if (request.target == "/list.xml")
            return loopback::Respond(200, "OK", "<list><item>served</item></list>");
        if (request.target == "/data.xml") return loopback::Respond(200, "OK", data);
        // The body is well-formed XML on purpose: it would parse, so the expected failure must
        // come from the 404 status.
        return loopback::Respond(404, "Not Found", "<missing/>");
    });
    const std::u16string list = Utf16(server.Url("/list.xml"));
    EXPECT_EQ(Evaluate(u"LoadXMLFragment(" + list + u",item)"), "<item>served</item>");
    EXPECT_EQ(Evaluate(u"LoadXMLFragment(" + Utf16(server.Url("/gone.xml")) + u")"),
              "LoadXMLFragment");
    later_.calls.log.clear();
    EXPECT_EQ(Evaluate(u"LoadFormData(" + Utf16(server.Url("/data.xml")) + u")"), "LoadFormData");
    EXPECT_EQ(std::count(later_.calls.log.begin(), later_.calls.log.end(), "LoadFormDataTransform"),
              1);
    // As with a file that does not exist, a failed load ends the whole expression, and neither a
    // nor b is left in the result.
    EXPECT_EQ(Evaluate(u"StrCat(a,LoadFormData(" + Utf16(server.Url("/gone.xml")) + u"),b)"), "");
}
