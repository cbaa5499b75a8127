// Mail through the user's mail client: the client's registration, the message handed to
// the layer's Simple MAPI library, the mail files that outlive the hand-over in the
// user's mail cache, and the cache's sweep at each start.
#include "../corecheck.h"
#include "../mailfiles.h"
#include "../mapimail.h"
#include "../programstart.h"
#include "../uistrings.h"
#include "bycasename.h"
#include "recordedboxes.h"
#include "corestore.h"
#include "eventloop.h"
#include "latemailprogram.h"
#include "platform/mapi/mapi.h"
#include "platform/testing/case_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Follows a mail from the cache to its hand-over: NewMailFilePath picks a place, the test writes
// the file there, and SendFileByMail or MapiSendMail passes it on. At the far end stands either a
// shell helper put first on the PATH or the Capture hook, which copies the message into the shared
// captured record. The message box hook, the PATH, the library name and the remembered answer
// about the mail client hold for the whole process, so the Mail fixture sets or resets them around
// each test.
QStringList& boxes = RecordedBoxes();

// Looked up by its key, so the tests do not depend on the wording of the message.
QString SendErrorText() {
    return GetLangString(QStringLiteral("sSendError"));
}

fs::path TestFolder() {
    // TMPDIR must be set, because a path cannot be built from the null that getenv answers
    // otherwise.
    return fs::path(std::getenv("TMPDIR"));
}

void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as an empty string, so it shows up as a failed comparison in the
    // caller.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the key under the local machine root if needed and writes one string value; a null name
// sets the key's default value.
void SetMachineText(const QString& keyPath, const char16_t* name, const QString& value) {
    HKEY key = nullptr;
    const std::u16string path = keyPath.toStdU16String(), text = value.toStdU16String();
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating null: "Test Mail" has 9 characters, so (9
    // + 1) * 2 = 20 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

// What the capturing hand-over saw of the last message.
struct Captured {
    // Counted so that a test can tell one hand-over from none or several.
    int calls = 0;
    std::string mime, subject;
    std::vector<std::string> to, attachments;
} captured;

// Everything is copied into strings, so the checks made after the send do not rely on pointers
// lent for the call. The MIME text is taken by its length, and answering success lets the send end
// as if a mail program had accepted it.
ULONG Capture(const PLATFORM_MAIL* mail) {
    ++captured.calls;
    captured.mime.assign(mail->mime, mail->mimeSize);
    captured.subject = mail->subject;
    captured.to.assign(mail->to, mail->to + mail->toCount);
    captured.attachments.assign(mail->attachments, mail->attachments + mail->attachmentCount);
    return SUCCESS_SUCCESS;
}

class Mail : public ::testing::Test {
protected:
    // The remembered answer about the mail client is dropped here as well as in TearDown, so each
    // test looks for the client afresh.
    void SetUp() override {
        boxes.clear();
        captured = {};
        previousBox_ = PlatformSetMessageBoxHook(RecordBox);
        path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ResetStringSetState();
        ResetMapiAvailability();
    }
    // Runs after a failed assertion too, so a capturing hook, a substituted library or the
    // helper's PATH does not reach the next test.
    void TearDown() override {
        PlatformSetMessageBoxHook(previousBox_);
        PlatformSetMailHook(nullptr);
        SetMapiLibraryName({});
        ResetMapiAvailability();
        setenv("PATH", path_.c_str(), 1);
        unsetenv("MAIL_TEST_FOLDER");
    }

    fs::path InstallLateReadingMailProgram() {
        // The leading :: picks the free function from the header; without it the name would mean
        // this member, which takes no arguments. The saved PATH is passed, so the helper's folder
        // goes in front of the original one.
        return ::InstallLateReadingMailProgram(TestFolder(), path_);
    }

    PLATFORM_MESSAGEBOX_HOOK previousBox_ = nullptr;
    std::string path_;
};

// The mail program reads each attachment after its call has returned and after the next
// mail was made: both are still there, each under its own name and subject.
TEST_F(Mail, FilesStayReadableForAMailProgramThatReadsThemLater) {
    const fs::path bin = InstallLateReadingMailProgram();
    const QString first = NewMailFilePath(QStringLiteral("form data.zfo"));
    ASSERT_FALSE(first.isEmpty());
    WriteFile(first.toStdString(), "first form");
    // The send returns while the helper is still waiting for its "go" file, so the second mail is
    // made before the first attachment has been read.
    EXPECT_EQ(SendFileByMail(nullptr, QStringLiteral("First"), first), SUCCESS_SUCCESS);

    // Only the last part of the given name is kept, and it equals the first file's name. The two
    // can therefore coexist only in separate folders, which the next checks confirm.
    const QString second = NewMailFilePath(QStringLiteral("/elsewhere/form data.zfo"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(QFileInfo(first).path(), QFileInfo(second).path());
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("form data.zfo"));
    WriteFile(second.toStdString(), "second form");
    EXPECT_EQ(SendFileByMail(nullptr, QStringLiteral("Second"), second), SUCCESS_SUCCESS);

    // Both mails are released together, after both sends have returned.
    LetMailProgramRead(bin, {"First", "Second"});
    EXPECT_EQ(ReadFile(bin / "read-First"), "first form");
    EXPECT_EQ(ReadFile(bin / "read-Second"), "second form");
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// The cache and each file's folder are entered by their owner only.
TEST_F(Mail, CacheFoldersAreTheOwnersOnly) {
    const QString file = NewMailFilePath(QStringLiteral("data.xml"));
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(MailCacheFolder(), QString::fromLocal8Bit(std::getenv("XDG_CACHE_HOME")) +
                                     QStringLiteral("/pennet/mail"));
    for (const QString& folder : {MailCacheFolder(), QFileInfo(file).path()}) {
        struct stat info {};
        // lstat looks at the entry itself, so a link in the folder's place would not pass on the
        // strength of its target's mode. The mask keeps the permission bits, and 0700 leaves
        // nothing for group or others.
        ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_TRUE(file.startsWith(MailCacheFolder() + u'/'));
    // Neither name ends in a usable file name, so an empty path is answered.
    EXPECT_TRUE(NewMailFilePath(QStringLiteral("..")).isEmpty());
    EXPECT_TRUE(NewMailFilePath(QStringLiteral("folder/")).isEmpty());
}

// A cache that cannot be made (here a file stands where its folder would go) leaves no
// file to mail, and the person is told the mail failed.
TEST_F(Mail, AnUnwritableCacheSaysTheSendFailed) {
    // With a working mail program in place, the failure has to come from the missing file and not
    // from a missing way to send.
    InstallLateReadingMailProgram();
    const fs::path blocker = TestFolder() / "cache-is-a-file";
    WriteFile(blocker, "");
    setenv("XDG_CACHE_HOME", blocker.c_str(), 1);
    const QString file = NewMailFilePath(QStringLiteral("data.xml"));
    EXPECT_TRUE(file.isEmpty());
    // The empty path is passed on as it is: the send itself must turn it into an error and a
    // single message box.
    const int result = SendFileByMail(nullptr, QStringLiteral("Data"), file);
    EXPECT_NE(result, SUCCESS_SUCCESS);
    EXPECT_NE(result, MAPI_USER_ABORT);
    EXPECT_EQ(boxes, QStringList{SendErrorText()});
}

// One message to build and what must come of it. Empty strings stand for details not given, and
// mimeHolds lists fragments that must each occur somewhere in the MIME text, which is not compared
// as a whole.
struct MessageCase {
    const char* name;
    const char* recipientAddress;
    const char* recipientName;
    const char* senderAddress;
    bool attachment;
    std::vector<std::string> to;
    std::vector<std::string> mimeHolds;
};
PRINT_CASE_BY_NAME(MessageCase)

class MailMessage : public Mail, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MailMessage, IsBuiltFromWhatIsGiven) {
    const MessageCase& c = GetParam();
    PlatformSetMailHook(&Capture);
    const fs::path attachment = TestFolder() / "answers.xml";
    WriteFile(attachment, "<a/>");
    EXPECT_EQ(MapiSendMail(nullptr, QStringLiteral("Answers"), QStringLiteral("See attached."),
                           true, QString::fromUtf8(c.recipientAddress),
                           QString::fromUtf8(c.recipientName), QString::fromUtf8(c.senderAddress),
                           QString(),
                           c.attachment ? QString::fromStdString(attachment.string()) : QString()),
              SUCCESS_SUCCESS);
    // Stops here if nothing was handed over, since the record would then hold only its empty
    // initial values.
    ASSERT_EQ(captured.calls, 1);
    EXPECT_EQ(captured.subject, "Answers");
    EXPECT_EQ(captured.to, c.to);
    EXPECT_EQ(captured.attachments.size(), c.attachment ? 1u : 0u);
    for (const std::string& part : c.mimeHolds)
        EXPECT_NE(captured.mime.find(part), std::string::npos) << part << "\n" << captured.mime;
    EXPECT_TRUE(boxes.isEmpty());
}

// The case without recipient or file expects success as well, with both lists empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, MailMessage,
    ::testing::Values(MessageCase{"RecipientNamedByAddress",
                                  "office@example.cz",
                                  "",
                                  "",
                                  true,
                                  {"office@example.cz"},
                                  {"To: <office@example.cz>"}},
                      MessageCase{"RecipientWithName",
                                  "office@example.cz",
                                  "Town Office",
                                  "",
                                  true,
                                  {"office@example.cz"},
                                  {"Town Office", "<office@example.cz>"}},
                      MessageCase{"NoRecipientNoFile", "", "", "", false, {}, {"Subject: Answers"}},
                      MessageCase{"SenderNamedByAddress",
                                  "",
                                  "",
                                  "me@example.org",
                                  true,
                                  {},
                                  {"From: <me@example.org>"}}),
    ByCaseName());

struct LibraryCase {
    const char* name;
    const char* library; // empty: a file that is not there
    int result;
};
PRINT_CASE_BY_NAME(LibraryCase)

class MailLibrary : public Mail, public ::testing::WithParamInterface<LibraryCase> {};

// A library that cannot send is a failure the person is told of, never taken for the
// person's own cancel.
TEST_P(MailLibrary, ThatCannotSendSaysTheSendFailed) {
    const LibraryCase& c = GetParam();
    // An empty library name in the case is replaced by a path in the test's folder where no file
    // has been made.
    SetMapiLibraryName(*c.library ? QString::fromUtf8(c.library)
                                  : QString::fromStdString((TestFolder() / "none.so").string()));
    EXPECT_EQ(MapiSendMail(nullptr, QStringLiteral("S"), {}, true, QStringLiteral("a@b.cz"), {}, {},
                           {}, {}),
              c.result);
    EXPECT_EQ(boxes, QStringList{SendErrorText()});
    // Emptied so that the quiet send below, which differs by passing false as its fourth argument,
    // is judged on its own boxes.
    boxes.clear();
    MapiSendMail(nullptr, QStringLiteral("S"), {}, false, {}, {}, {}, {}, {});
    EXPECT_TRUE(boxes.isEmpty()); // quiet when asked to be
}

// The two failures keep separate results: a library that loads but lacks the entry gives
// MAPI_E_FAILURE, one that is not there gives kMapiLibraryMissing.
INSTANTIATE_TEST_SUITE_P(Libraries, MailLibrary,
                         ::testing::Values(LibraryCase{"WithoutTheEntry", FAKECORE_LIBRARY,
                                                       MAPI_E_FAILURE},
                                           LibraryCase{"Missing", "", kMapiLibraryMissing}),
                         ByCaseName());

// Null means that nothing is written to the registry, so a missing key or value can be told from
// an empty one.
struct ClientCase {
    const char* name;
    const char* client;  // the default value of the clients' key; null: no key
    const char* dllPath; // null: no value
    bool available;
};
PRINT_CASE_BY_NAME(ClientCase)

class MailClient : public Mail, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(MailClient, IsAvailableWhenItsLibrarySends) {
    const ClientCase& c = GetParam();
    InstallLateReadingMailProgram(); // the layer's library loads only where mail can go
    // Points at the folder of the real library, so a registered path with %MAIL_TEST_FOLDER% leads
    // to it only if the variable is expanded.
    setenv("MAIL_TEST_FOLDER", fs::path(MAPI_LIBRARY).parent_path().c_str(), 1);
    const QString clients = QStringLiteral("Software\\Clients\\Mail");
    // The clients' key names the chosen client in its default value, and the subkey of that name
    // holds its DLLPath; both are needed to reach the library.
    if (c.client) SetMachineText(clients, nullptr, QString::fromUtf8(c.client));
    if (c.client && c.dllPath)
        SetMachineText(clients + u'\\' + QString::fromUtf8(c.client), u"DLLPath",
                       QString::fromUtf8(c.dllPath));
    EXPECT_EQ(IsMapiAvailable(), c.available);
}

// Just one case is available. The last two show that a registered path is not enough: the library
// must exist and have the entry for sending.
INSTANTIATE_TEST_SUITE_P(
    Clients, MailClient,
    ::testing::Values(
        ClientCase{"NoneRegistered", nullptr, nullptr, false},
        ClientCase{"WithoutLibrary", "Test Mail", nullptr, false},
        ClientCase{"LibraryPathWithVariable", "Test Mail", "%MAIL_TEST_FOLDER%/libmapi32.so", true},
        ClientCase{"LibraryMissing", "Test Mail", "%MAIL_TEST_FOLDER%/nothing.so", false},
        ClientCase{"LibraryWithoutTheEntry", "Test Mail", FAKECORE_LIBRARY, false}),
    ByCaseName());

// The answer is kept for the run: a client registered later counts after a restart.
TEST_F(Mail, ClientIsLookedForOncePerRun) {
    InstallLateReadingMailProgram();
    EXPECT_FALSE(IsMapiAvailable());
    const QString clients = QStringLiteral("Software\\Clients\\Mail");
    SetMachineText(clients, nullptr, QStringLiteral("Test Mail"));
    SetMachineText(clients + QStringLiteral("\\Test Mail"), u"DLLPath",
                   QStringLiteral(MAPI_LIBRARY));
    // The client is registered by now, but the first call has already fixed the answer.
    EXPECT_FALSE(IsMapiAvailable());
    // Stands in for the restart, after which the same registry contents give the other answer.
    ResetMapiAvailability();
    EXPECT_TRUE(IsMapiAvailable());
}

// Each start removes what the cache has kept longer than a day, and links, whose
// targets stay untouched.
TEST_F(Mail, AStartSweepsTheCache) {
    const fs::path cache = MailCacheFolder().toStdString();
    const fs::path outside = TestFolder() / "outside";
    WriteFile(outside / "keep.txt", "keep");
    WriteFile(cache / "old" / "form.zfo", "old");
    // Lies inside a folder due for removal: the link has to go with the folder, without the
    // removal reaching into its target.
    fs::create_directory_symlink(outside, cache / "old" / "inner-link");
    WriteFile(cache / "new" / "form.zfo", "new");
    WriteFile(cache / "old-file", "old");
    fs::create_directory_symlink(outside, cache / "link");
    fs::create_symlink(outside / "keep.txt", cache / "file-link");
    // One hour past the limit of a day, so the entries count as old without depending on exact
    // timing.
    const auto dayAndAHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(25);
    // Set only after the folder's contents are in place, because adding an entry renews a folder's
    // modification time.
    fs::last_write_time(cache / "old", dayAndAHourAgo);
    fs::last_write_time(cache / "old-file", dayAndAHourAgo);
    // The target is made old too, so a sweep that judged or followed a link by its target would
    // have reason to delete there.
    fs::last_write_time(outside, dayAndAHourAgo);

    FakeCore* core = RegisterFakeCore();
    ASSERT_TRUE(core);
    ResetCoreInstallationCheck();
    SetProgramParameters({QStringLiteral("-s")});
    // The sweep is reached through a real program start and not by calling SweepMailCache, with a
    // fake core registered so that the start can get as far as a window.
    ProgramStart start = StartProgram();
    ASSERT_TRUE(start.window);
    Pump(100);
    // The parameters and the installation check outlive this test, so both are put back for the
    // next one.
    SetProgramParameters({});
    ResetCoreInstallationCheck();

    std::error_code error;
    // symlink_status examines the entry itself, so a link left behind would be noticed whatever
    // had become of its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "old", error)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "old-file", error)));
    // Both links were made just now, so their removal shows that links go whatever their age.
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "link", error)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "file-link", error)));
    EXPECT_EQ(ReadFile(cache / "new" / "form.zfo"), "new");
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");
}

// A link standing in place of the cache folder is neither followed nor used.
TEST_F(Mail, ALinkInPlaceOfTheCacheIsNotFollowed) {
    const fs::path cache = MailCacheFolder().toStdString();
    const fs::path outside = TestFolder() / "outside";
    WriteFile(outside / "old.txt", "keep");
    // Old enough to be swept, so the file survives only if the sweep does not go through the link.
    fs::last_write_time(outside / "old.txt",
                        fs::file_time_type::clock::now() - std::chrono::hours(25));
    // Only the parent is made, which leaves the cache's own name free for the link.
    fs::create_directories(cache.parent_path());
    fs::create_directory_symlink(outside, cache);
    SweepMailCache();
    EXPECT_EQ(ReadFile(outside / "old.txt"), "keep");
    // Refusing a path keeps mail files from being written into the folder behind the link.
    EXPECT_TRUE(NewMailFilePath(QStringLiteral("data.xml")).isEmpty());
}

} // namespace
