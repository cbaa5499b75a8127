// The wait box runs its procedure inside its own modal loop and passes on what it
// raised once it has closed.
#include "platform/testing/case_name.h"
#include "uistrings.h"
#include "waitbox.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Filled by the procedure while the box is open and compared after the runner has returned or
// thrown, when the box can no longer be asked.
struct Seen {
    QString boxText;
    QString argument;
    void* user = nullptr;
    void* pointer = nullptr;
};

// What the procedure saw of the box it ran in.
QString ModalBoxText() {
    // This has to be called from inside the running procedure. With no active modal widget the
    // cast yields null and the result is "(no box)", so the text comparison fails instead of the
    // test crashing.
    QWidget* modal = QApplication::activeModalWidget();
    auto* box = dynamic_cast<TMsgWaiting*>(modal);
    if (!box || !box->isVisible()) return QStringLiteral("(no box)");
    return box->findChild<QLabel*>(QStringLiteral("StaticText"))->text();
}

struct RunnerCase {
    const char* name;
    int runner; // 1, 2 or 3
    bool raises;
};
PRINT_CASE_BY_NAME(RunnerCase)
class WaitBoxRunners : public ::testing::TestWithParam<RunnerCase> {
protected:
    void SetUp() override {
        // The string set is shared by the whole process: it is cleared before the name is set, and
        // again in TearDown, so that the name does not reach later tests.
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
    }
    void TearDown() override { ResetStringSetState(); }
};

TEST_P(WaitBoxRunners, RunInsideTheBoxAndPassOnWhatWasRaised) {
    const RunnerCase& c = GetParam();
    QWidget owner;
    owner.show();
    Seen seen;
    int userData = 0;
    int pointed = 0;
    int value = 5;
    const auto work = [&](void* user, const QString& argument, void* pointer, int* io) {
        // Recorded before the throw, so that the raising cases can check the same fields as the
        // others.
        seen = {ModalBoxText(), argument, user, pointer};
        // The two additions stand on either side of the throw and show how far the procedure came:
        // 5 becomes 15 when it raises and 115 when it finishes. Runner 1 has no in/out value and
        // passes null here, so its value stays 5.
        if (io) *io += 10;
        if (c.raises) throw std::runtime_error("the send failed");
        if (io) *io += 100;
    };
    const QString message = QStringLiteral("Sending the form");
    bool raised = false;
    try {
        if (c.runner == 1)
            ShowWaitBox(
                &owner, message, [&](void* user) { work(user, {}, nullptr, nullptr); }, &userData);
        else if (c.runner == 2)
            RunWithWaitBox(
                &owner, message, QStringLiteral("wide"), value,
                [&](void* user, const QString& text, int& io) { work(user, text, nullptr, &io); },
                &userData);
        else
            RunWithWaitBox3(
                &owner, message, QByteArray("narrow"), value, &pointed,
                [&](void* user, const QByteArray& text, void* pointer, int& io) {
                    // The bytes are turned back into a QString so that one procedure serves all
                    // three runners.
                    work(user, QString::fromUtf8(text), pointer, &io);
                },
                &userData);
    } catch (const std::runtime_error& error) {
        raised = true;
        EXPECT_STREQ(error.what(), "the send failed");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the box closed first
    }
    EXPECT_EQ(raised, c.raises);
    EXPECT_EQ(seen.boxText, message);
    EXPECT_EQ(seen.user, &userData);
    EXPECT_EQ(seen.argument, c.runner == 2   ? QStringLiteral("wide")
                             : c.runner == 3 ? QStringLiteral("narrow")
                                             : QString());
    EXPECT_EQ(seen.pointer, c.runner == 3 ? static_cast<void*>(&pointed) : nullptr);
    // The in/out value as the procedure last wrote it.
    EXPECT_EQ(value, c.runner == 1 ? 5 : c.raises ? 15 : 115);
    // Reached with and without an exception, so a runner has to restore the cursor on both paths.
    EXPECT_EQ(owner.cursor().shape(), Qt::ArrowCursor); // the hourglass given back
}

INSTANTIATE_TEST_SUITE_P(Runners, WaitBoxRunners,
                         ::testing::Values(RunnerCase{"Plain", 1, false},
                                           RunnerCase{"PlainRaising", 1, true},
                                           RunnerCase{"WithText", 2, false},
                                           RunnerCase{"WithTextRaising", 2, true},
                                           RunnerCase{"WithPointer", 3, false},
                                           RunnerCase{"WithPointerRaising", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaitBox, WithoutAMessageShowsTheTranslatedCaption) {
    ResetStringSetState();
    SetStringSetName(QStringLiteral("xmlPennet"));
    QString text;
    // The text is captured inside the procedure, while the box is still up. The empty message is
    // what selects the caption, and no owner window is needed.
    ShowWaitBox(
        nullptr, QString(), [&text](void*) { text = ModalBoxText(); }, nullptr);
    EXPECT_EQ(text, QStringLiteral("Please wait"));
    ResetStringSetState();
}

} // namespace
