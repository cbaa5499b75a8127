// The trace window: debug texts arriving in pieces as global atoms (joined, filtered, and
// every atom deleted), the program's own trace lines, the context menu and its filter
// modes, and the real core's diagnostics reaching the pane it was given as its sink.
#include "../corecall.h"
#include "../tracewindow.h"
#include "../uistrings.h"
#include "../xmlobject.h"
#include "bycasename.h"
#include "corestore.h"
#include "eventloop.h"
#include "platform/testing/case_name.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Flag bits carried in lParam: kError marks a piece of an error text, kMore says another piece
// follows. A text that fits into one atom is posted without kMore.
constexpr LPARAM kError = 0x1;
constexpr LPARAM kMore = 0x80000000;

// Each test gets its own pane in ShowAll mode. The string set's state is reset before and after
// it, so neither texts, filter nor pane carry over to the next test.
class TracePane : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
        pane_ = std::make_unique<TXMLDebug>();
        // Sets the mode explicitly, so the tests do not depend on the one a new pane starts with.
        Filter("ShowAll");
    }
    void TearDown() override {
        pane_.reset();
        ResetStringSetState();
    }
    // Goes through the menu's own action, so a test changes the mode the way a click does.
    void Filter(const char* item) { pane_->Item(item)->trigger(); }

    // Posts the text as the core does: pieces of `piece` characters, each an atom.
    std::vector<ATOM> Post(const QString& text, int piece, bool error) {
        std::vector<ATOM> atoms;
        // With 600 characters and pieces of 240 the loop runs at 0, 240 and 480, giving pieces of
        // 240, 240 and 120. An empty text posts nothing and returns no atoms.
        for (qsizetype at = 0; at < text.size(); at += piece) {
            const std::u16string part = text.mid(at, piece).toStdU16String();
            const ATOM atom = GlobalAddAtomW(part.c_str());
            // Uses >= so that a text ending exactly on a piece's border closes with that piece:
            // 480 characters in pieces of 240 are two messages, with no empty third.
            const bool last = at + piece >= text.size();
            // The atom travels in wParam, and deleting it is left to the pane. Post never deletes
            // one itself, otherwise AllDeleted would prove nothing.
            PostMessageW(pane_->Window(), TraceMessageNumber(), atom,
                         (error ? kError : 0) | (last ? 0 : kMore));
            atoms.push_back(atom);
        }
        // Posted messages wait in the queue. The pane has to handle them here, before the caller
        // looks at its text or at the atoms.
        Pump(50);
        return atoms;
    }
    // GlobalGetAtomName returns 0 for an atom that no longer exists, so any length means one is
    // still alive. Global atoms are counted: the same string added twice is one atom that needs
    // two deletions. The buffer takes the longest name, 255 characters, and its terminator.
    static bool AllDeleted(const std::vector<ATOM>& atoms) {
        for (ATOM atom : atoms) {
            WCHAR name[256];
            if (GlobalGetAtomNameW(atom, name, 256) != 0) return false;
        }
        return true;
    }
    QString Text() const { return pane_->toPlainText(); }

    std::unique_ptr<TXMLDebug> pane_;
};

// A text whose characters tell the case and their place.
QString LongText(QChar letter, int length) {
    // Every tenth character is a digit that counts the tens, so length 12 with the letter e gives
    // 0eeeeeeeee1e. Pieces cut at 0, 240 and 480 begin with 0, 4 and 8. Each is therefore an atom
    // of its own, and a lost or swapped piece changes the joined text.
    QString text;
    for (int i = 0; i < length; ++i)
        text += i % 10 == 0 ? QChar(u'0' + (i / 10) % 10) : letter;
    return text;
}

// One kind of text under one filter mode; shown says whether the pane keeps it.
struct PieceCase {
    const char* name;
    const char* filter;
    bool error;
    bool shown;
};
PRINT_CASE_BY_NAME(PieceCase)
class TracePieces : public TracePane, public ::testing::WithParamInterface<PieceCase> {};

// The atoms must be gone in the hidden cases too: a filtered text still has to be taken from its
// atoms and released, or the system's global table would fill up.
TEST_P(TracePieces, JoinIntoOneLineAfterTheFilterAndEveryAtomIsDeleted) {
    const PieceCase& c = GetParam();
    Filter(c.filter);
    const QString text = LongText(c.error ? u'e' : u'i', 600);
    const std::vector<ATOM> atoms = Post(text, 240, c.error);
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(Text(), c.shown ? text : QString());
    EXPECT_TRUE(AllDeleted(atoms));
}

// Both kinds of text under all three modes. ShowAll passes both, and each of the other two passes
// only its own kind.
INSTANTIATE_TEST_SUITE_P(Modes, TracePieces,
                         ::testing::Values(PieceCase{"ErrorShowAll", "ShowAll", true, true},
                                           PieceCase{"ErrorShowErrors", "ShowError", true, true},
                                           PieceCase{"ErrorShowInfo", "ShowInfo", true, false},
                                           PieceCase{"InfoShowAll", "ShowAll", false, true},
                                           PieceCase{"InfoShowErrors", "ShowError", false, false},
                                           PieceCase{"InfoShowInfo", "ShowInfo", false, true}),
                         ByCaseName());

// Each text here is a single piece without kMore, so each one closes its own line. The line break
// stands between texts and not after the last.
TEST_F(TracePane, ShortTextsAreLinesOfTheirOwn) {
    Post(QStringLiteral("first"), 240, false);
    Post(QStringLiteral("second"), 240, true);
    // The longest piece an atom holds.
    const QString longest = LongText(u'x', 255);
    // 255 characters is the limit of an atom's name. Cut at 255 it is still one piece, as 0 + 255
    // reaches the text's length.
    Post(longest, 255, false);
    EXPECT_EQ(Text(), QStringLiteral("first\nsecond\n") + longest);
}

// A line written by the program itself, with the pane's visibility and mode at that moment.
struct LineCase {
    const char* name;
    bool visible;
    const char* filter;
    const char* text;
    bool shown;
};
PRINT_CASE_BY_NAME(LineCase)
class TraceLines : public TracePane, public ::testing::WithParamInterface<LineCase> {};

// TraceLine gets no pane and finds the current trace window by itself. It writes at once, so no
// Pump is needed. Its lines count as information, which is why ShowError drops them, and a hidden
// pane takes none. Posted pieces differ in this: TracePieces expects them in a pane that was never
// shown.
TEST_P(TraceLines, ShowOnlyInAVisiblePaneThatShowsInformation) {
    const LineCase& c = GetParam();
    Filter(c.filter);
    pane_->setVisible(c.visible);
    TraceLine(QString::fromUtf8(c.text));
    EXPECT_EQ(Text(), c.shown ? QString::fromUtf8(c.text) : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceLines,
    ::testing::Values(LineCase{"VisibleShowAll", true, "ShowAll", "a line", true},
                      LineCase{"VisibleShowInfo", true, "ShowInfo", "a line", true},
                      LineCase{"VisibleShowErrors", true, "ShowError", "a line", false},
                      LineCase{"Hidden", false, "ShowAll", "a line", false},
                      LineCase{"EmptyText", true, "ShowAll", "", false}),
    ByCaseName());

// The trace window is whichever pane was made last. When that one goes, the place stays empty and
// does not fall back to the older pane, although pane_ is still alive.
TEST_F(TracePane, TheLastPaneMadeIsTheTraceWindowWhileItLives) {
    EXPECT_EQ(TraceWindow(), pane_.get());
    {
        TXMLDebug second;
        EXPECT_EQ(TraceWindow(), &second);
    }
    EXPECT_EQ(TraceWindow(), nullptr);
    TraceLine(QStringLiteral("nobody shows this")); // and nothing breaks
    pane_.reset();
    EXPECT_EQ(TraceWindow(), nullptr);
}

TEST_F(TracePane, SwitchingTheFilterClearsThePaneAndMovesTheMark) {
    // TraceLine writes only into a visible pane, so without this the information line would be
    // missing in every round.
    pane_->show();
    // Each round starts in the mode the round before left: ShowAll, then ShowError, then ShowInfo.
    // An error and an information line are both written, so at least one of them shows in each
    // mode and there is something to clear.
    for (const char* filter : {"ShowError", "ShowInfo", "ShowAll"}) {
        TraceLine(QStringLiteral("before"));
        Post(QStringLiteral("error before"), 240, true);
        EXPECT_FALSE(Text().isEmpty());
        Filter(filter);
        EXPECT_EQ(Text(), QString()) << filter;
        // Exactly one of the three items may carry the mark, the one just chosen.
        for (const char* item : {"ShowAll", "ShowError", "ShowInfo"})
            EXPECT_EQ(pane_->Item(item)->isChecked(), QByteArray(item) == filter) << item;
    }
}

TEST_F(TracePane, TheMenuOffersWhatThePaneHolds) {
    QStringList items;
    for (QAction* action : pane_->Menu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("Clear"), QStringLiteral("Select &All"),
                                  QStringLiteral("&Copy"), QStringLiteral("-"),
                                  QStringLiteral("Show all"), QStringLiteral("Show errors only"),
                                  QStringLiteral("Show information only"), QStringLiteral("-"),
                                  QStringLiteral("Hide")}));
    // The item is in the menu's action list but hidden from the user. The tests still reach its
    // mode, because trigger() works on an invisible action.
    EXPECT_FALSE(pane_->Item("ShowInfo")->isVisible());

    // The items' states are brought up to date by PrepareMenu, so it has to run before each look.
    // The order is Clear, SelectAll, Copy.
    const auto enabled = [this] {
        pane_->PrepareMenu();
        return std::vector<bool>{pane_->Item("Clear")->isEnabled(),
                                 pane_->Item("SelectAll")->isEnabled(),
                                 pane_->Item("Copy")->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    Post(QStringLiteral("some trace"), 240, false);
    // Text alone enables Clear and SelectAll, while Copy also needs a selection.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false}));
    pane_->Item("SelectAll")->trigger();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
    pane_->Item("Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("some trace"));
    pane_->Item("Clear")->trigger();
    EXPECT_EQ(Text(), QString());
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
}

TEST_F(TracePane, TheContextMenuOpensPrepared) {
    pane_->show();
    Post(QStringLiteral("some trace"), 240, false);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            pane_->mapToGlobal(QPoint(5, 5)));
    // A scroll area gets its context menu events on the viewport. sendEvent returns only when the
    // event is handled, so the menu must open without waiting for a choice, or the checks below
    // would not be reached.
    QApplication::sendEvent(pane_->viewport(), &event);
    EXPECT_TRUE(pane_->Menu()->isVisible());
    EXPECT_TRUE(pane_->Item("Clear")->isEnabled());
    EXPECT_FALSE(pane_->Item("Copy")->isEnabled());
    // Closes the popup, so that it is not still open when TearDown destroys the pane.
    pane_->Menu()->close();
}

TEST_F(TracePane, HideHidesThePaneAndTellsTheOwner) {
    pane_->show();
    int told = 0;
    // The pane must already be hidden when the owner is told, since the owner may read its state
    // from the sender.
    pane_->onVisibleChanged = [&](TXMLDebug* sender) {
        EXPECT_EQ(sender, pane_.get());
        EXPECT_FALSE(sender->isVisible());
        ++told;
    };
    pane_->Item("Hide")->trigger();
    EXPECT_FALSE(pane_->isVisible());
    EXPECT_EQ(told, 1);
}

// Read-only stops the user's keys but not the program's: the posted text arrives, while typing and
// Backspace change nothing. The pane can take the focus when asked, yet the Tab key passes it by.
TEST_F(TracePane, ThePaneIsReadOnlyAndNoTabStop) {
    pane_->show();
    Post(QStringLiteral("kept"), 240, false);
    pane_->setFocus();
    QTest::keyClicks(pane_.get(), QStringLiteral("typed"));
    QTest::keyClick(pane_.get(), Qt::Key_Backspace);
    EXPECT_EQ(Text(), QStringLiteral("kept"));
    EXPECT_TRUE(pane_->isReadOnly());
    EXPECT_FALSE(pane_->focusPolicy() & Qt::TabFocus);
}

// The real core, given the pane as its debug sink, posts its diagnostics there.
TEST_F(TracePane, TheCoresDiagnosticsReachThePane) {
    RegisterCore(BuiltCore());
    pane_->show();
    QWidget host;
    host.resize(300, 200);
    TXMLObject client;
    client.CreateApplication();
    // The sink is set before the document is opened and the view made, so a diagnostic from either
    // step has somewhere to go.
    CheckCoreCall(client.GetApplication()->put_DebugSink(pane_->Window()));
    // The negative maximum-repeats is there on purpose: it is what makes the core post the message
    // looked for below. The rest is the frame of a one-page form.
    const QString form = QStringLiteral(
        "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"><fo:layout-master-set>"
        "<fo:simple-page-master master-name=\"p\" page-width=\"100mm\" page-height=\"80mm\">"
        "<fo:region-body/></fo:simple-page-master>"
        "<fo:page-sequence-master master-name=\"s\"><fo:repeatable-page-master-reference "
        "master-reference=\"p\" maximum-repeats=\"-1\"/></fo:page-sequence-master>"
        "</fo:layout-master-set><fo:page-sequence master-reference=\"s\">"
        "<fo:flow flow-name=\"xsl-region-body\"><fo:block>Traced</fo:block></fo:flow>"
        "</fo:page-sequence></fo:root>");
    VARIANT source = TextVariant(form);
    ASSERT_TRUE(client.OpenDocument(source));
    // The caller owns the text in this VARIANT and frees it once the document is open.
    VariantClear(&source);
    client.CreateView(HwndFromWidget(&host));
    Pump(200);
    // Looks for the sentence inside the whole text, as the core may post other lines around it.
    EXPECT_TRUE(Text().contains(QStringLiteral("A negative maximum-repeats is read as no limit.")))
        << Text().toStdString();
    // Takes the pane away from the core before TearDown destroys it, so the core is not left with
    // the handle of a window that is gone.
    CheckCoreCall(client.GetApplication()->put_DebugSink(nullptr));
}

} // namespace
