/*
 * These tests replace files in a real temporary folder and then look at what is left on disk. Each
 * starts from a target holding "old content" and checks its bytes, and mostly the number of folder
 * entries too, so a stray temporary file shows up. ReplaceFileContents does the whole job in one
 * call, while ReplacingFile splits it into filling a temporary file and Commit. Cases that need
 * lower rights, a size limit or a sudden death run in a forked child, and the parent judges by the
 * exit status and the folder.
 */
#include "platform/win32/replacefile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The exit status of fn run in a child process (as an unprivileged user when the tests
// run as root, so that folder permissions hold).
int InChild(const std::function<bool()>& fn) {
    pid_t child = fork();
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. Status 3
        // keeps a failed switch apart from the 0 and 1 that report fn's result.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        // _exit skips the exit handlers and stdio buffers copied from the parent, so the test
        // runner's pending output is not written twice.
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Death by a signal maps above 100, so SIGKILL (9) gives 109 and cannot pass for fn returning
    // false, which is 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "replace-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so folder_ can take the pattern
        // only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // mkdtemp gives access to the owner alone; the unprivileged child of InChild must be able
        // to create files here too.
        fs::permissions(folder_, fs::perms::all);
        target_ = folder_ / "form.xml";
        std::ofstream(target_) << "old content";
        // This is mode 0646. A usual umask of 022 would give a new file 0644, so a replacement
        // that merely took the defaults would fail the permission checks.
        fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::others_read |
                                     fs::perms::others_write);
    }
    void TearDown() override {
        std::error_code ignored;
        // A test that stops while the folder is read-only would leave files that remove_all cannot
        // delete, so the rights come back first.
        fs::permissions(folder_, fs::perms::all, ignored);
        fs::remove_all(folder_, ignored);
    }
    // Nothing but the target (and what the test put there) remains in the folder.
    size_t Entries() const {
        // Hidden files count, a subfolder counts as one entry, and its content is not visited.
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {}));
    }
    fs::path folder_, target_;
};

TEST_F(ReplaceFileTest, ReplacesTheContentAndKeepsThePermissions) {
    auto before = fs::status(target_).permissions();
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(target_.string(), "new", 3, &error)) << error;
    EXPECT_EQ(Read(target_), "new");
    EXPECT_EQ(fs::status(target_).permissions(), before);
    EXPECT_EQ(Entries(), 1u);
    // A target that does not exist yet is created, here with no bytes and without an error string
    // to fill.
    ASSERT_TRUE(ReplaceFileContents((folder_ / "fresh.xml").string(), "", 0));
    EXPECT_EQ(Read(folder_ / "fresh.xml"), "");
}

TEST_F(ReplaceFileTest, AnotherWriterFillsTheTemporaryPath) {
    ReplacingFile file(target_.string());
    const std::string temporary = file.TemporaryPath();
    ASSERT_FALSE(temporary.empty());
    // A rename can replace a file in one step only within one file system, which sharing the
    // target's folder ensures.
    EXPECT_EQ(fs::path(temporary).parent_path(), folder_);
    // The unnamed stream closes at the end of the statement, so its bytes are in the file before
    // Commit runs.
    std::ofstream(temporary, std::ios::trunc) << "written by another";
    EXPECT_EQ(Read(target_), "old content");
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(Read(target_), "written by another");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(ReplaceFileTest, AFailureLeavesTheOldFileAndNoTemporaryFile) {
    // A missing folder, a folder as the target, a write that is never committed.
    EXPECT_FALSE(ReplaceFileContents((folder_ / "missing" / "form.xml").string(), "x", 1));
    fs::create_directory(folder_ / "sub");
    std::string error;
    EXPECT_FALSE(ReplaceFileContents((folder_ / "sub").string(), "x", 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(folder_ / "sub"));
    {
        // The inner braces end this object's life without a Commit, so its destructor has run by
        // the time the folder is counted.
        ReplacingFile abandoned(target_.string());
        ASSERT_TRUE(abandoned.Write("half", 4));
    }
    EXPECT_EQ(Read(target_), "old content");
    // The two entries are form.xml and sub.
    EXPECT_EQ(Entries(), 2u);
}

TEST_F(ReplaceFileTest, AReadOnlyFolderOrAFileSizeLimitFailsCleanly) {
    const std::string target = target_.string();
    // Mode 0555 forbids new files in the folder while the target itself stays writable by others.
    // The expected status 1 means the call returned false, not that the child failed to switch
    // user (3).
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
    EXPECT_EQ(InChild([&] { return ReplaceFileContents(target, "new", 3); }), 1);
    fs::permissions(folder_, fs::perms::all);
    // The limit ends the write midway: the process goes on and the old file stays.
    std::string big(1 << 20, 'x');
    EXPECT_EQ(InChild([&] {
                  // One MiB runs far past the 4096 bytes allowed. Crossing RLIMIT_FSIZE raises
                  // SIGXFSZ, which by default kills the process, so status 1 instead of a value
                  // above 100 shows that the call came back with false.
                  rlimit limit{4096, 4096};
                  setrlimit(RLIMIT_FSIZE, &limit);
                  return ReplaceFileContents(target, big.data(), big.size());
              }),
              1);
    EXPECT_EQ(Read(target_), "old content");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(ReplaceFileTest, WritingThroughALinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directory(folder_ / "real");
    const fs::path real = folder_ / "real" / "form.xml";
    fs::rename(target_, real);
    const auto permissions = fs::status(real).permissions();
    fs::create_symlink("real/form.xml", folder_ / "link.xml"); // relative to its folder
    // The chain has two hops, chain.xml to link.xml by absolute path and then to real/form.xml by
    // relative path, so both kinds of link text are resolved.
    fs::create_symlink(folder_ / "link.xml", folder_ / "chain.xml");
    std::string error;
    ASSERT_TRUE(ReplaceFileContents((folder_ / "chain.xml").string(), "new", 3, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(folder_ / "chain.xml"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.xml"));
    EXPECT_EQ(fs::read_symlink(folder_ / "link.xml"), fs::path("real/form.xml"));
    EXPECT_EQ(Read(real), "new");
    EXPECT_EQ(fs::status(real).permissions(), permissions);
    // The real file's folder is counted on its own, since Entries does not look inside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "real"), {}), 1);
    EXPECT_EQ(Entries(), 3u); // real, link.xml, chain.xml: no temporary file left

    // A link whose target does not exist yet makes the target.
    fs::create_symlink("real/later.xml", folder_ / "dangling.xml");
    ASSERT_TRUE(ReplaceFileContents((folder_ / "dangling.xml").string(), "made", 4, &error))
        << error;
    EXPECT_TRUE(fs::is_symlink(folder_ / "dangling.xml"));
    EXPECT_EQ(Read(folder_ / "real" / "later.xml"), "made");

    // A loop of links is refused and changes nothing.
    fs::create_symlink("loop-b.xml", folder_ / "loop-a.xml");
    fs::create_symlink("loop-a.xml", folder_ / "loop-b.xml");
    EXPECT_FALSE(ReplaceFileContents((folder_ / "loop-a.xml").string(), "x", 1, &error));
    EXPECT_TRUE(fs::is_symlink(folder_ / "loop-a.xml"));
}

TEST_F(ReplaceFileTest, ASucceedingWriteRemovesTheLeftoversOfKilledWrites) {
    const std::string target = target_.string();
    // A write killed before its commit leaves its temporary file.
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        ReplacingFile file(target);
        file.Write("half", 4);
        // SIGKILL cannot be caught, so no destructor runs and the half-written temporary file
        // stays behind.
        kill(getpid(), SIGKILL);
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::set<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.path() != target_) leftovers.insert(entry.path().filename().string());
    // The name is found by listing the folder, as the child's choice of temporary name never
    // reaches the parent.
    ASSERT_EQ(leftovers.size(), 1u);
    const fs::path killed = folder_ / *leftovers.begin();

    auto make = [&](const std::string& name, bool old) {
        std::ofstream(folder_ / name) << "some bytes";
        fs::permissions(folder_ / name, fs::perms::owner_read | fs::perms::owner_write);
        if (old)
            fs::last_write_time(folder_ / name,
                                fs::file_time_type::clock::now() - std::chrono::hours(2));
    };
    // Without the older time this file would look like a save in progress and be kept, as
    // .form.xml.Fresh1 is.
    fs::last_write_time(killed, fs::file_time_type::clock::now() - std::chrono::hours(2));
    make(".form.xml.Ab12Cd", true);  // an old leftover of this file: removed
    make(".form.xml.Fresh1", false); // possibly a save in progress: kept
    make(".form.xml.Lock01", true);  // held by a running writer: kept
    make(".other.xml.Ab12Cd", true); // another file's: kept
    make("form.xml.Ab12Cd", true);   // not hidden: not ours
    make(".form.xml.Ab12", true);    // not our name pattern
    make(".form.xml.Ab12C-", true);
    // A flock belongs to the open file description, so a second open of the same file meets the
    // lock even within this process.
    const int held = open((folder_ / ".form.xml.Lock01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    std::string error;
    ASSERT_TRUE(ReplaceFileContents(target, "new", 3, &error)) << error;
    // Closing the descriptor releases the lock, so it has to stay open until the replacement has
    // done its clean-up.
    close(held);
    EXPECT_EQ(Read(target_), "new");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
        names.insert(entry.path().filename().string());
    // Just two files are gone, the killed writer's and .form.xml.Ab12Cd. Of the near misses,
    // .form.xml.Ab12 has too short an ending and .form.xml.Ab12C- has a character outside letters
    // and digits.
    EXPECT_EQ(names, (std::set<std::string>{"form.xml", ".form.xml.Fresh1", ".form.xml.Lock01",
                                            ".other.xml.Ab12Cd", "form.xml.Ab12Cd",
                                            ".form.xml.Ab12", ".form.xml.Ab12C-"}));
}

} // namespace
