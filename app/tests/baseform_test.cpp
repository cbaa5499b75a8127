// The main window's base: files dropped on it, its mail file, its placement on the
// screen and the field check that only records its message.
#include "../baseform.h"
#include "../fieldtypes.h"
#include "../mailfiles.h"
#include "../utilities.h"
#include "bycasename.h"
#include "latemailprogram.h"
#include "platform/mapi/mapi.h"
#include "platform/testing/case_name.h"
#include "recordedboxes.h"
#include "uistrings.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path TestFolder() {
    return fs::path(std::getenv("TMPDIR"));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A window that records the files it is asked to open and opens only those named.
class RecordingForm : public TBaseForm {
public:
    QStringList tried;
    QStringList opens;
    bool several = false;

    bool OpenDroppedFile(const QString& path) override {
        tried << QFileInfo(path).fileName();
        return opens.contains(QFileInfo(path).fileName());
    }
    bool AcceptsSeveralFiles() const override { return several; }
};

class BaseForm : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStringSetState();
        RecordedBoxes().clear();
        previousBox_ = PlatformSetMessageBoxHook(RecordBox);
    }
    void TearDown() override {
        PlatformSetMessageBoxHook(previousBox_);
        ResetStringSetState();
    }

    // Readable files of these names in the test's folder, in the order given.
    static QList<QUrl> MakeFiles(const QStringList& names) {
        QList<QUrl> urls;
        for (const QString& name : names) {
            const fs::path path = TestFolder() / name.toStdString();
            std::ofstream(path) << "file";
            urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
        }
        return urls;
    }
    // The files dropped on the window as the desktop drops them.
    static void Drop(TBaseForm& form, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
    }

    PLATFORM_MESSAGEBOX_HOOK previousBox_ = nullptr;
};

struct DropCase {
    const char* name;
    QStringList opens;
    bool several;
    QStringList tried;
};
PRINT_CASE_BY_NAME(DropCase)
class DroppedFiles : public BaseForm, public ::testing::WithParamInterface<DropCase> {};

// Three files dropped in the order a, b, c.
TEST_P(DroppedFiles, AreTriedFromTheLastUntilOneOpens) {
    const DropCase& c = GetParam();
    RecordingForm form;
    form.opens = c.opens;
    form.several = c.several;
    form.show();
    Drop(form, MakeFiles({QStringLiteral("a.fo"), QStringLiteral("b.fo"), QStringLiteral("c.fo")}));
    EXPECT_EQ(form.tried, c.tried);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DroppedFiles,
    ::testing::Values(
        DropCase{"LastOpens", {"c.fo"}, false, {"c.fo"}},
        DropCase{"MiddleOpens", {"b.fo"}, false, {"c.fo", "b.fo"}},
        DropCase{"FirstOpens", {"a.fo"}, false, {"c.fo", "b.fo", "a.fo"}},
        DropCase{"NoneOpens", {}, false, {"c.fo", "b.fo", "a.fo"}},
        DropCase{"SeveralAcceptedAllTried", {"c.fo", "b.fo"}, true, {"c.fo", "b.fo", "a.fo"}}),
    ByCaseName());

// What cannot be read is never handed on: a missing file, a folder, a file without
// read permission, an address that is no local file.
TEST_F(BaseForm, OnlyReadableDroppedFilesAreTried) {
    RecordingForm form;
    form.show();
    QList<QUrl> urls = MakeFiles({QStringLiteral("good.fo"), QStringLiteral("locked.fo")});
    fs::permissions(TestFolder() / "locked.fo", fs::perms::none);
    fs::create_directory(TestFolder() / "folder.fo");
    urls << QUrl::fromLocalFile(QString::fromStdString((TestFolder() / "missing.fo").string()))
         << QUrl::fromLocalFile(QString::fromStdString((TestFolder() / "folder.fo").string()))
         << QUrl(QStringLiteral("http://example.org/form.fo"));
    Drop(form, urls);
    // A file without read permission can still be read by a privileged user.
    const bool lockedReadable =
        QFileInfo(QString::fromStdString(urls[1].toLocalFile().toStdString())).isReadable();
    EXPECT_EQ(form.tried,
              lockedReadable ? QStringList({QStringLiteral("locked.fo"), QStringLiteral("good.fo")})
                             : QStringList({QStringLiteral("good.fo")}));
}

// A thousand dropped files of which none opens are each tried once, and the drop ends.
TEST_F(BaseForm, AThousandDroppedFilesThatNeverOpenEnd) {
    RecordingForm form;
    form.show();
    QStringList names;
    for (int i = 0; i < 1000; ++i)
        names << QStringLiteral("form%1.fo").arg(i);
    QElapsedTimer clock;
    clock.start();
    Drop(form, MakeFiles(names));
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_EQ(form.tried.size(), 1000);
    EXPECT_EQ(form.tried.front(), QStringLiteral("form999.fo"));
    EXPECT_EQ(form.tried.back(), QStringLiteral("form0.fo"));
}

TEST_F(BaseForm, TheBaseOpensNothing) {
    TBaseForm form;
    const QString file = MakeFiles({QStringLiteral("form.fo")}).front().toLocalFile();
    EXPECT_FALSE(form.OpenDroppedFile(file));
    EXPECT_FALSE(form.OpenFile(file));
    EXPECT_FALSE(form.AcceptsSeveralFiles());
    EXPECT_EQ(form.RecentFiles(), nullptr);
    EXPECT_EQ(form.State(), 0);
    EXPECT_TRUE(form.OwnedTempFile().isEmpty());
}

struct PlacementCase {
    const char* name;
    QRect asked;
    QRect placed;
};
PRINT_CASE_BY_NAME(PlacementCase)
class Placement : public BaseForm, public ::testing::WithParamInterface<PlacementCase> {
protected:
    void TearDown() override {
        SetDesktopAreaSource({});
        BaseForm::TearDown();
    }
};

TEST_P(Placement, KeepsTheWindowUsableAndOnTheDesktop) {
    const PlacementCase& c = GetParam();
    SetDesktopAreaSource([] { return QRect(0, 0, 1280, 1024); });
    TBaseForm form;
    form.SetPlacement(c.asked.x(), c.asked.y(), c.asked.width(), c.asked.height());
    EXPECT_EQ(QRect(form.pos(), form.size()), c.placed);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, Placement,
    ::testing::Values(PlacementCase{"TooSmall", QRect(10, 20, 100, 100), QRect(10, 20, 600, 400)},
                      PlacementCase{"Fits", QRect(50, 60, 800, 600), QRect(50, 60, 800, 600)},
                      PlacementCase{"WiderThanTheDesktop", QRect(0, 0, 5000, 600),
                                    QRect(0, 0, 1260, 600)},
                      PlacementCase{"NearTheIntegerLimits", QRect(2147483000, 2147483000, 800, 600),
                                    QRect(460, 404, 800, 600)}),
    ByCaseName());

// The quiet check shows nothing: it keeps the check's message, and a valid value clears
// the message of the one before.
TEST_F(BaseForm, QuietValidatorOnlyKeepsTheMessage) {
    TBaseForm form;
    int flags = 0;
    QString expected;
    ValidateFieldValue(QStringLiteral("1,5.2"), QStringLiteral("number"), {}, flags, expected);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(form.ValidateLeaveFormFieldQuietly(nullptr, u"", u"1,5.2", u"number"), VARIANT_FALSE);
    EXPECT_EQ(form.LastValidationMessage(), expected);
    EXPECT_EQ(form.ValidateLeaveFormFieldQuietly(nullptr, u"mandatory", u"", u"string5"),
              VARIANT_FALSE);
    EXPECT_EQ(form.LastValidationMessage(), GetLangString(QStringLiteral("sMandatoryValue")));
    EXPECT_EQ(form.ValidateLeaveFormFieldQuietly(nullptr, u"", u"12", u"number"), VARIANT_TRUE);
    EXPECT_TRUE(form.LastValidationMessage().isEmpty());
    EXPECT_TRUE(RecordedBoxes().isEmpty());
}

class OwnedMailFile : public BaseForm {
protected:
    void SetUp() override {
        BaseForm::SetUp();
        path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        setenv("PATH", path_.c_str(), 1);
        BaseForm::TearDown();
    }
    std::string path_;
};

// The owned file is mailed with its subject; forgetting it for the next one leaves it
// in place for the mail program, which reads both only after the calls have returned.
TEST_F(OwnedMailFile, IsMailedAndOutlivesTheNextOne) {
    const fs::path bin = InstallLateReadingMailProgram(TestFolder(), path_);
    TBaseForm form;
    const QString first = form.NewOwnedTempFile(QStringLiteral("form.zfo"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(form.OwnedTempFile(), first);
    std::ofstream(first.toStdString()) << "first";
    EXPECT_EQ(form.SendOwnedFileByMail(QStringLiteral("First")), SUCCESS_SUCCESS);

    form.DeleteOwnedTempFile();
    EXPECT_TRUE(form.OwnedTempFile().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(first));
    const QString second = form.NewOwnedTempFile(QStringLiteral("form.zfo"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    std::ofstream(second.toStdString()) << "second";
    EXPECT_EQ(form.SendOwnedFileByMail(QStringLiteral("Second")), SUCCESS_SUCCESS);

    LetMailProgramRead(bin, {"First", "Second"});
    EXPECT_EQ(ReadFile(bin / "read-First"), "first");
    EXPECT_EQ(ReadFile(bin / "read-Second"), "second");
    EXPECT_TRUE(RecordedBoxes().isEmpty()) << RecordedBoxes().join(u'|').toStdString();
}

// Without an owned file (none made, or a mail cache that cannot be written) nothing is
// handed over and the person is told the mail failed: never taken for a cancel.
TEST_F(OwnedMailFile, ThatCannotBeMadeSaysTheSendFailed) {
    InstallLateReadingMailProgram(TestFolder(), path_);
    const fs::path blocker = TestFolder() / "cache-is-a-file";
    std::ofstream(blocker).flush();
    setenv("XDG_CACHE_HOME", blocker.c_str(), 1);
    TBaseForm form;
    EXPECT_TRUE(form.NewOwnedTempFile(QStringLiteral("form.zfo")).isEmpty());
    const int result = form.SendOwnedFileByMail(QStringLiteral("Form"));
    EXPECT_NE(result, SUCCESS_SUCCESS);
    EXPECT_NE(result, MAPI_USER_ABORT);
    EXPECT_EQ(RecordedBoxes(), QStringList{GetLangString(QStringLiteral("sSendError"))});
}

} // namespace
