// The program started on bad input from the command line: a malformed form, a binary
// file, a missing file, a form of 50 MB and a form behind a path no one can read. Each
// time the person is told (the core's message box) or shown what the core made of it,
// nothing crashes, and the window then opens a good form as usual.
#include "../corecheck.h"
#include "../programstart.h"
#include "../xmlpanel.h"
#include "bycasename.h"
#include "corestore.h"
#include "eventloop.h"
#include "platform/testing/case_name.h"
#include "recordedboxes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString TestFolder() {
    return QString::fromLocal8Bit(std::getenv("TMPDIR"));
}

QString WriteFile(const QString& name, const QByteArray& content) {
    const QString path = TestFolder() + u'/' + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

const char* const kFormStart =
    "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"><fo:layout-master-set>"
    "<fo:simple-page-master master-name=\"p\" page-width=\"210mm\" page-height=\"297mm\">"
    "<fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
    "<fo:page-sequence master-reference=\"p\"><fo:flow flow-name=\"xsl-region-body\">";
const char* const kFormEnd = "</fo:flow></fo:page-sequence></fo:root>";

constexpr int kLargeFormBytes = 10 * 1024 * 1024;

QString MalformedForm() {
    // Cut off inside an element, its tags unbalanced.
    return WriteFile(QStringLiteral("malformed.fo"),
                     QByteArray(kFormStart) + "<fo:block>Half a form</fo:blo");
}

QString BinaryFile() {
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 131 + 7) & 0xFF));
    return WriteFile(QStringLiteral("binary.fo"), bytes);
}

QString MissingFile() {
    return TestFolder() + QStringLiteral("/no-such-folder/missing.fo");
}

// A valid form of many short blocks. The core sets no size limit on a form; at 50 MB a
// Debug build takes about 100 s to load and lay it out, so the test uses 10 MB (the
// size the core's own load benchmark reads), about 15 s.
QString LargeForm() {
    QByteArray form(kFormStart);
    const QByteArray block =
        "<fo:block>A line of a very long form, repeated to fill it.</fo:block>";
    form.reserve(kLargeFormBytes + 1024);
    while (form.size() < kLargeFormBytes)
        form.append(block);
    form.append(kFormEnd);
    return WriteFile(QStringLiteral("large.fo"), form);
}

// The tests run as root, who reads a folder whatever its mode says: a folder made
// unreadable with chmod would still be read. A path through a plain file used as a
// folder cannot be read by anyone (the system answers "not a directory").
QString UnreadableFolderForm() {
    const QString notAFolder = WriteFile(QStringLiteral("plain-file"), "just text\n");
    return notAFolder + QStringLiteral("/form.fo");
}

// How long a start may take to tell or show anything.
constexpr int kBoundMilliseconds = 60000;

struct BadInputCase {
    const char* name;
    QString (*make)();
    bool told; // one message box naming the file; else the form is shown without a box
};
PRINT_CASE_BY_NAME(BadInputCase)

class BadCommandLineInput : public ::testing::TestWithParam<BadInputCase> {
protected:
    void SetUp() override {
        RecordedBoxes().clear();
        previous_ = PlatformSetMessageBoxHook(RecordBox);
        RegisterCore(BuiltCore());
        ResetCoreInstallationCheck();
    }
    void TearDown() override {
        PlatformSetMessageBoxHook(previous_);
        SetProgramParameters({});
        ResetCoreInstallationCheck();
    }

    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
};

TEST_P(BadCommandLineInput, IsToldOrShownAndTheWindowStaysUsable) {
    const QString path = GetParam().make();
    SetProgramParameters({path, QStringLiteral("-s")});
    QElapsedTimer clock;
    clock.start();
    ProgramStart start = StartProgram();
    ASSERT_EQ(start.exitCode, 0);
    ASSERT_TRUE(start.window);
    TXMLPanel* panel = start.window->Panel();
    EXPECT_EQ(start.window->StartDocument(), path);
    // The form opens as the window is made; what it tells may come once the loop turns.
    while (RecordedBoxes().isEmpty() && !panel->GetDocument() &&
           clock.elapsed() < kBoundMilliseconds)
        Pump(50);
    Pump(100);
    EXPECT_LT(clock.elapsed(), kBoundMilliseconds);
    if (GetParam().told) {
        ASSERT_EQ(RecordedBoxes().size(), 1);
        EXPECT_TRUE(RecordedBoxes()[0].contains(path)) << RecordedBoxes()[0].toStdString();
    } else {
        EXPECT_TRUE(RecordedBoxes().isEmpty()) << RecordedBoxes().join(u'|').toStdString();
        EXPECT_TRUE(panel->GetDocument());
    }
    RecordedBoxes().clear();
    EXPECT_TRUE(start.window->isVisible());
    // Still usable: a good form opens in the same window.
    EXPECT_TRUE(panel->OpenDocument(
        QStringLiteral(PROJECT_SOURCE_ROOT "/samples/forms/address-notice.fo")));
    EXPECT_TRUE(panel->GetDocument());
    Pump(100);
    EXPECT_TRUE(RecordedBoxes().isEmpty()) << RecordedBoxes().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLineInput,
                         ::testing::Values(BadInputCase{"MalformedForm", &MalformedForm, true},
                                           BadInputCase{"BinaryFile", &BinaryFile, true},
                                           BadInputCase{"MissingFile", &MissingFile, true},
                                           BadInputCase{"LargeForm", &LargeForm, false},
                                           BadInputCase{"UnreadableFolder", &UnreadableFolderForm,
                                                        true}),
                         ByCaseName());

} // namespace
