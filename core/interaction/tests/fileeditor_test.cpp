// The attachment field editor: a key opens the file dialog (answered through the common
// dialog hook), and the chosen file's exact bytes are stored Base64-encoded in the field
// with its path as the field's text, as one undo step; files that cannot be attached leave
// the form as it was and say why.
#include "core/foundation/base64.h"
#include "core/interaction/fileeditor.h"
#include "core/interaction/tests/editorfixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace editors;

namespace {

// The attachment field is found by its attribute and not by its position in the form.
const std::u16string kFile = u"//*[@formVrnbinfile='doc']";

// The dialog's answer: a path, or a cancellation for an empty one; what it was asked.
struct DialogState {
    std::u16string answer;
    std::vector<PLATFORM_FILE_FILTER> filters;
    DWORD flags = 0;
    int asked = 0;
};
// Shared through a static because the hook is a plain function. SetUp resets it, so no answer or
// count carries over to the next test.
DialogState& Dialog() {
    static DialogState state;
    return state;
}

// The request is recorded before the answer is given, so a cancelled dialog still counts and
// leaves its filters and flags for inspection. FALSE stands for the user cancelling.
BOOL AnswerOpen(PLATFORM_COMMDLG* dialog) {
    ++Dialog().asked;
    Dialog().filters = dialog->filters;
    if (dialog->kind == PLATFORM_COMMDLG_OPEN && dialog->record != nullptr)
        Dialog().flags = static_cast<OPENFILENAMEW*>(dialog->record)->Flags;
    if (Dialog().answer.empty()) return FALSE;
    dialog->files = {Dialog().answer};
    return TRUE;
}

// The process id keeps test runs at the same time apart. An existing folder is no error, so this
// can be called as often as needed.
std::filesystem::path Scratch() {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarvex-attach-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = Scratch() / name;
    // Binary mode keeps newline bytes from being translated. The stream is closed on return, so
    // the file is complete before the editor reads it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::vector<uint8_t> Decoded(const std::string& text) {
    Base64Coder coder;
    if (!coder.DecodeText(text.c_str())) return {0xEE, 0xEE}; // never a test's bytes
    return std::vector<uint8_t>(coder.Data(), coder.Data() + coder.DataLength());
}

} // namespace

class FileEditorTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        Dialog() = DialogState();
        previous_ = PlatformSetCommonDialogHook(AnswerOpen);
    }
    // The previous hook goes back in before the base class tears down. The error code overload
    // keeps a failed clean-up from throwing.
    void TearDown() override {
        PlatformSetCommonDialogHook(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(Scratch(), ignored);
        EditorTest::TearDown();
    }
    // The second field is there so that Tab has somewhere to go. An empty filter leaves the
    // attribute out altogether, which is how the default filters are reached.
    void OpenAttachmentForm(const std::string& filter = "") {
        OpenForm("<fo:block>Attachment: <fo:inline formVrnbinfile='doc'" +
                 (filter.empty() ? "" : " formVrnffilter='" + filter + "'") +
                 ">none</fo:inline></fo:block><fo:block>After: <fo:inline "
                 "formVrn='after'>x</fo:inline></fo:block>");
        ASSERT_NE(Enter<FFBINHANDLER>(kFile), nullptr);
    }

private:
    PLATFORM_COMMDLG_HOOK previous_ = nullptr;
};

struct BytesCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

class Attachments : public FileEditorTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(Attachments, TheFilesExactBytesAreStoredAsOneStep) {
    OpenAttachmentForm();
    const std::filesystem::path path = WriteFile("file.bin", GetParam().bytes);
    Dialog().answer = Wide(path.string());
    Type(u"x"); // any key opens the dialog
    EXPECT_EQ(Dialog().asked, 1);
    EXPECT_EQ(Text(kFile), path.string());
    const std::string stored = Attribute(kFile, u"formVrnbindata");
    EXPECT_EQ(stored.size() % 4, 0u) << "standard padding";
    // Every started group of three bytes becomes four characters: 0 bytes give 0, 1 to 3 bytes
    // give 4, and 1000 bytes give 334 groups or 1336 characters.
    EXPECT_EQ(stored.size(), (GetParam().bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(Decoded(stored), GetParam().bytes);
    // One undo has to take back both the path shown as text and the stored data.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(kFile), "none");
    EXPECT_EQ(Attribute(kFile, u"formVrnbindata"), "");
}

// The bytes start 11, 48, 85 and wrap at 256, so the eighth is 14. As 37 is odd, each byte value
// occurs once in every 256 bytes, and the thousand-byte case covers them all.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(i * 37 + 11);
    return out;
}

// One, two and three bytes cover each padding length. The last case checks that zero bytes within
// and at the end of the file are kept.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Attachments,
    ::testing::Values(BytesCase{"Empty", {}}, BytesCase{"OneByte", Counting(1)},
                      BytesCase{"TwoBytes", Counting(2)}, BytesCase{"ThreeBytes", Counting(3)},
                      BytesCase{"AThousandBytes", Counting(1000)},
                      BytesCase{"BinaryEndingInZeros", {0xFF, 0x00, 0x7F, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    // A function and not a path, so the file is made while the test runs, after SetUp, and not
    // when the cases are registered.
    std::function<std::filesystem::path()> make;
};

class RefusedFiles : public FileEditorTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFiles, AFileThatCannotBeAttachedSaysSoAndWritesNothing) {
    OpenAttachmentForm();
    Dialog().answer = Wide(GetParam().make().string());
    const LONG undoBefore = doc->UndoIndex();
    Type(u"x");
    EXPECT_EQ(Dialog().asked, 1);
    EXPECT_EQ(Modals().boxes.size(), 1u) << "a clear message";
    EXPECT_EQ(Text(kFile), "none");
    EXPECT_EQ(Attribute(kFile, u"formVrnbindata"), "");
    EXPECT_EQ(doc->UndoIndex(), undoBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedFiles,
    ::testing::Values(RefusedCase{"Missing", [] { return Scratch() / "no-such-file"; }},
                      RefusedCase{"AFolder", [] { return Scratch(); }},
                      RefusedCase{"APipe",
                                  [] {
                                      const std::filesystem::path fifo = Scratch() / "pipe";
                                      // Opening a pipe for reading normally waits for a writer, so
                                      // this case would hang if the editor simply opened whatever
                                      // it was given.
                                      mkfifo(fifo.c_str(), 0600);
                                      return fifo;
                                  }},
                      RefusedCase{"TooLarge",
                                  [] {
                                      const std::filesystem::path big = Scratch() / "big";
                                      { std::ofstream touch(big); }
                                      // The file is extended to one byte over the limit without
                                      // writing its content. The stream above is closed by its own
                                      // block first.
                                      std::filesystem::resize_file(big, kMaxAttachmentBytes + 1);
                                      return big;
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileEditorTest, ACancelledDialogChangesNothingAndTheDeparturesOpenNoDialog) {
    OpenAttachmentForm();
    const LONG undoBefore = doc->UndoIndex();
    // The answer is still empty after SetUp, so the hook cancels the dialog.
    Type(u"x");
    EXPECT_EQ(Dialog().asked, 1);
    EXPECT_EQ(Text(kFile), "none");
    EXPECT_EQ(doc->UndoIndex(), undoBefore);
    EXPECT_EQ(Dialog().flags & (OFN_FILEMUSTEXIST | OFN_HIDEREADONLY),
              DWORD(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
    // Tab must move to the next field without opening a dialog, unlike a typed character, so the
    // count stays at 1.
    Key(VK_TAB);
    EXPECT_EQ(Dialog().asked, 1);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Narrow(AttributeText(Editor()->Node(), u"formVrn")), "after");
}

struct FilterCase {
    const char* name;
    std::string attribute;
    size_t filters;
    const char* first;
};

class DialogFilters : public FileEditorTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(DialogFilters, TheFieldsFilterReplacesTheDefaultOne) {
    OpenAttachmentForm(GetParam().attribute);
    Type(u"x");
    // The bar-separated list is read in pairs of name and pattern, so four parts make two filters.
    // The size is asserted first because the next line reads the first entry.
    ASSERT_EQ(Dialog().filters.size(), GetParam().filters);
    EXPECT_EQ(Narrow(Dialog().filters[0].text), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(Filters, DialogFilters,
                         ::testing::Values(FilterCase{"Default", "", 10, "Word Documents (*.doc)"},
                                           FilterCase{"Own", "Pictures|*.png;*.jpg|Everything|*.*",
                                                      2, "Pictures"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParamLists, BarsBecomeTerminators) {
    // The length is passed explicitly because the expected text contains terminators: a, 0, b, 0
    // and one more 0 that ends the list. An empty list still gets two.
    EXPECT_EQ(SplitParamList(u"a|b"), std::u16string(u"a\0b\0\0", 5));
    EXPECT_EQ(SplitParamList(u""), std::u16string(u"\0\0", 2));
}
