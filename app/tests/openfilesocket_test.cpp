// The local socket on which another start asks the window to open a file: only a plain
// name of a file in the temporary folder is taken, and no flood of requests stops it.
#include "../openfilesocket.h"
#include "../tempfolder.h"
#include "bycasename.h"
#include "eventloop.h"
#include "platform/testing/case_name.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path TestFolder() {
    return fs::path(std::getenv("TMPDIR"));
}

void WriteFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "<form/>";
}

class OpenFileSocket : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTempFolder(); // the test's own temporary folder
        socketPath_ = QString::fromStdString((TestFolder() / "open.sock").string());
        listener_ = std::make_unique<TOpenFileListener>(
            [this](const QString& path) { delivered_ << path; });
        ASSERT_TRUE(listener_->Listen(socketPath_));
    }
    void TearDown() override {
        listener_.reset();
        ResetTempFolder();
    }

    // Turns the loop until the listener has handed on `count` paths (at most 5 s).
    void WaitForDeliveries(int count) {
        QElapsedTimer clock;
        clock.start();
        while (delivered_.size() < count && clock.elapsed() < 5000)
            Pump(10);
    }
    QString Temp(const char* name) const { return TempFolder() + QString::fromUtf8(name); }

    QString socketPath_;
    std::unique_ptr<TOpenFileListener> listener_;
    QStringList delivered_;
};

TEST_F(OpenFileSocket, DeliversTheFullPathOfAFileInTheTemporaryFolder) {
    WriteFile(Temp("formulář 1.fo").toStdString());
    EXPECT_TRUE(SendOpenFileName(QStringLiteral("formulář 1.fo"), socketPath_));
    WaitForDeliveries(1);
    EXPECT_EQ(delivered_, QStringList{Temp("formulář 1.fo")});
}

struct RefusedCase {
    const char* name;
    std::string request; // what is sent, line feed included
};
PRINT_CASE_BY_NAME(RefusedCase)
class OpenFileSocketRefuses : public OpenFileSocket,
                              public ::testing::WithParamInterface<RefusedCase> {};

// Each refused request is followed by a good one: only the good one arrives.
TEST_P(OpenFileSocketRefuses, AnythingButAPlainNameOfAFileThere) {
    const RefusedCase& c = GetParam();
    const fs::path temp = TempFolder().toStdString();
    WriteFile(temp / "good.fo");
    WriteFile(temp.parent_path() / "x");                  // what "../x" would name
    WriteFile(temp / "sub" / "form.fo");                  // not directly in the folder
    fs::create_directory(temp / "folder.fo");             // no regular file
    fs::create_symlink("/etc/passwd", temp / "link.fo");  // a link leading out
    fs::create_symlink(temp / "good.fo", temp / "inner"); // a link, even to a good file
    WriteFile(temp / std::string(261, 'a'));              // one character too long
    ASSERT_TRUE(fs::is_symlink(temp / "link.fo"));

    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath_);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
    Pump(50);
    close(fd);
    EXPECT_TRUE(SendOpenFileName(QStringLiteral("good.fo"), socketPath_));
    WaitForDeliveries(1);
    Pump(50);
    EXPECT_EQ(delivered_, QStringList{Temp("good.fo")});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, OpenFileSocketRefuses,
    ::testing::Values(
        RefusedCase{"ParentFolder", "../x\n"}, RefusedCase{"AbsolutePath", "/etc/passwd\n"},
        RefusedCase{"Empty", "\n"}, RefusedCase{"Dot", ".\n"}, RefusedCase{"DotDot", "..\n"},
        RefusedCase{"TenThousandCharacters", std::string(10000, 'a') + "\n"},
        RefusedCase{"OneTooMany", std::string(261, 'a') + "\n"},
        RefusedCase{"InASubfolder", "sub/form.fo\n"},
        RefusedCase{"BackslashSeparator", "sub\\form.fo\n"}, RefusedCase{"Folder", "folder.fo\n"},
        RefusedCase{"LinkOut", "link.fo\n"}, RefusedCase{"LinkInside", "inner\n"},
        RefusedCase{"Missing", "missing.fo\n"}, RefusedCase{"ControlCharacter", "good\x01.fo\n"},
        RefusedCase{"CarriageReturn", "good.fo\r\n"}, RefusedCase{"NoUtf8", "good\xff.fo\n"},
        RefusedCase{"WithoutLineFeed", "good.fo"}),
    ByCaseName());

TEST_F(OpenFileSocket, IsTheOwnersOnlyAndNotTakenFromARunningListener) {
    struct stat info {};
    ASSERT_EQ(lstat(QFile::encodeName(socketPath_).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);

    TOpenFileListener second([](const QString&) {});
    EXPECT_FALSE(second.Listen(socketPath_));
    // The socket of an ended program is taken over.
    listener_.reset();
    EXPECT_TRUE(second.Listen(socketPath_));
    EXPECT_FALSE(SendOpenFileName(QStringLiteral("x"), QString()));
}

TEST_F(OpenFileSocket, PathIsTheUsersOwn) {
    const QString path = OpenFileSocketPath();
    ASSERT_FALSE(path.isEmpty());
    const QString folder = path.left(path.lastIndexOf(u'/'));
    struct stat info {};
    ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
}

// Many connections: silent ones, partial names, peers closing early, endless ones. The
// listener holds a bounded number of peers, lets idle ones go, and still takes a good
// request afterwards.
TEST_F(OpenFileSocket, FloodIsBoundedAndAGoodRequestStillArrives) {
    listener_->SetIdleTimeout(300);
    WriteFile(Temp("good.fo").toStdString());
    const QByteArray path = QFile::encodeName(socketPath_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    const std::string endless(64 * 1024, 'a');
    std::vector<int> open;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 400; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd); // a full backlog: the next round tries again
        } else {
            switch (i % 4) {
            case 0:
                break; // never sends
            case 1:
                send(fd, "goo", 3, MSG_NOSIGNAL);
                break; // part of a name
            case 2:
                send(fd, "good", 4, MSG_NOSIGNAL);
                close(fd);
                continue; // ends early
            case 3:
                send(fd, endless.data(), endless.size(), MSG_NOSIGNAL);
                break; // no end
            }
            open.push_back(fd);
        }
        if (i % 10 == 9) {
            Pump(5);
            EXPECT_LE(listener_->PeerCount(), TOpenFileListener::kMostPeers);
        }
    }
    EXPECT_LT(clock.elapsed(), 30000);
    Pump(600); // every idle peer's time is up
    EXPECT_EQ(listener_->PeerCount(), 0);
    for (const int fd : open)
        close(fd);
    EXPECT_TRUE(delivered_.isEmpty());

    EXPECT_TRUE(SendOpenFileName(QStringLiteral("good.fo"), socketPath_));
    WaitForDeliveries(1);
    EXPECT_EQ(delivered_, QStringList{Temp("good.fo")});
}

} // namespace
