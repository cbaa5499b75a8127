// The open and save dialogs: the record in and the answer out through the hook, buffers never
// overrun, filters as the callers write them, the 8-bit record, and the Qt dialog.
#include "commdlg_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstring>

using namespace commdlgtest;

namespace {

// Calls the open and save dialogs in both character widths and compares what the dialog was given
// with what the caller's record holds afterwards. A test puts a function into State().answer; the
// call passes it the PLATFORM_COMMDLG built from the record, and State().seen keeps that for
// checking. The answer's files then come back through the caller's buffer, offsets and filter
// index. The last test sets no hook and works the real Qt dialog instead.
std::u16string Str(const WCHAR* s) {
    return s ? std::u16string(s) : std::u16string();
}

// An answer of the given files (and filter index when not 0).
std::function<BOOL(PLATFORM_COMMDLG*)> Choose(std::vector<std::u16string> files, DWORD filter = 0) {
    // Captured by value, because the function runs long after Choose has returned and its
    // arguments are gone.
    return [files, filter](PLATFORM_COMMDLG* d) {
        d->files = files;
        if (filter) d->filterIndex = filter;
        return TRUE;
    };
}

TEST(FileDialogs, RecordInAnswerOut) {
    HookScope hook;
    State().answer = Choose({u"/home/user/form"}, 1);
    HWND owner = CreateWindowExW(0, usertest::RecordingClass(), u"o", WS_OVERLAPPEDWINDOW, 0, 0, 10,
                                 10, nullptr, nullptr, nullptr, nullptr);
    WCHAR file[260] = u"/tmp/forms/start.txt";
    WCHAR title[64] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // The list is pairs of display text and patterns, ended by an empty string; the literal's own
    // terminator supplies that last null. The blanks around the second pattern must be gone in the
    // result.
    ofn.lpstrFilter = u"Text files\0*.txt; *.text\0All\0 *.* \0";
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = 64;
    // The folder in lpstrFile wins over this one: "/tmp/forms/start.txt" is split into the folder
    // "/tmp/forms/" and the name "start.txt".
    ofn.lpstrInitialDir = u"/not/used/when/the/name/has/a/folder";
    ofn.lpstrTitle = u"Pick";
    ofn.lpstrDefExt = u"xml";
    ofn.Flags = OFN_OVERWRITEPROMPT;
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    const PLATFORM_COMMDLG& seen = State().seen;
    EXPECT_EQ(seen.kind, UINT(PLATFORM_COMMDLG_SAVE));
    EXPECT_EQ(seen.owner, owner);
    ASSERT_EQ(seen.filters.size(), 2u);
    EXPECT_EQ(seen.filters[0].text, u"Text files");
    EXPECT_EQ(seen.filters[0].patterns, (std::vector<std::u16string>{u"*.txt", u"*.text"}));
    EXPECT_EQ(seen.filters[1].patterns, (std::vector<std::u16string>{u"*.*"}));
    EXPECT_EQ(seen.filterIndex, 2u);
    EXPECT_EQ(seen.initialDir, u"/tmp/forms/");
    EXPECT_EQ(seen.initialName, u"start.txt");
    EXPECT_EQ(seen.title, u"Pick");
    // The default extension is added to a name typed without one.
    EXPECT_EQ(Str(file), u"/home/user/form.xml");
    // "/home/user/" takes 11 characters, so the name starts at 11, and "form." takes five more, so
    // the extension starts at 16.
    EXPECT_EQ(ofn.nFileOffset, 11);
    EXPECT_EQ(ofn.nFileExtension, 16);
    // The answer's filter index replaces the 2 the caller passed in.
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_EQ(Str(title), u"form.xml");
    DestroyWindow(owner);
}

TEST(FileDialogs, FiltersAsThePartsWriteThem) {
    HookScope hook;
    // Cancelling is enough here, since the filters are parsed before the answer is asked and stay
    // readable in State().seen.
    State().answer = [](PLATFORM_COMMDLG*) { return FALSE; };
    struct Case {
        const char* what;
        const WCHAR* filter;
        std::vector<std::pair<std::u16string, std::vector<std::u16string>>> want;
    };
    // A zero-filled buffer holding one display text (the form functions' initial filter).
    WCHAR initial[260] = u"*.fo";
    // A display text left without a pattern serves as its own when it looks like one ("*.fo"), and
    // otherwise gets "*" ("Everything"). Blanks are trimmed from patterns only: the text "*.fo "
    // keeps its blank.
    const Case cases[] = {
        {"a display text without pattern that looks like one", initial, {{u"*.fo", {u"*.fo"}}}},
        {"blanks around display texts and patterns", u"*.fo \0 *.*\0", {{u"*.fo ", {u"*.*"}}}},
        {"a last display text without pattern shows every file",
         u"Forms\0*.fo\0Everything\0",
         {{u"Forms", {u"*.fo"}}, {u"Everything", {u"*"}}}},
        {"several patterns",
         u"HTML Documents (*.html; *.htm)\0*.html;*.htm\0",
         {{u"HTML Documents (*.html; *.htm)", {u"*.html", u"*.htm"}}}},
        {"no filter", nullptr, {}},
    };
    for (const Case& c : cases) {
        WCHAR file[260] = {};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = 76; // the 32-bit record's size is accepted
        ofn.lpstrFilter = c.filter;
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        EXPECT_FALSE(GetOpenFileNameW(&ofn)) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), 0u) << c.what; // cancelled
        std::vector<std::pair<std::u16string, std::vector<std::u16string>>> got;
        for (auto& f : State().seen.filters)
            got.emplace_back(f.text, f.patterns);
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(FileDialogs, NeverWritesPastTheBuffer) {
    HookScope hook;
    std::u16string longPath = u"/tmp/" + std::u16string(295, u'x') + u".fo"; // 303 characters
    State().answer = Choose({longPath});
    // Ten characters more than nMaxFile admits; they stay '#' as long as nothing is written past
    // the announced length.
    WCHAR file[270];
    std::fill(std::begin(file), std::end(file), u'#');
    // An empty name on entry; without it the run of '#' would be taken as the initial name.
    file[0] = 0;
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
    // When the buffer is too small, its first WORD receives the length needed with the terminator,
    // here 303 + 1 = 304.
    WORD needed = 0;
    std::memcpy(&needed, file, sizeof needed);
    EXPECT_EQ(needed, longPath.size() + 1);
    for (int i = 260; i < 270; ++i)
        EXPECT_EQ(file[i], u'#') << i;
    // A path that just fits.
    std::u16string fits = u"/" + std::u16string(258, u'y');
    State().answer = Choose({fits});
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(Str(file), fits);
    EXPECT_EQ(ofn.nFileExtension, 259); // no extension: the terminator
    EXPECT_EQ(file[260], u'#');
    // Several files: the folder, the names, a final terminator.
    State().answer = Choose({u"/a/b/x.txt", u"/a/b/y.txt"});
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    // "/a/b" and its null take 0 to 4, "x.txt" starts at 5 and "y.txt" at 11, whose null is at 16.
    // The null at 17 ends the list, and nFileOffset points to the first name.
    EXPECT_EQ(std::u16string(file, 17), std::u16string(u"/a/b\0x.txt\0y.txt\0", 17));
    EXPECT_EQ(file[17], 0);
    EXPECT_EQ(ofn.nFileOffset, 5);
}

TEST(FileDialogs, EightBitRecordsAreUtf8WithByteOffsets) {
    HookScope hook;
    State().answer = Choose({u"/tmp/d\u00edr/Spl___cz.dat"});
    char file[500] = "/home/old.dat";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Verbaxa *.dat\0Spl___??.dat\0ISpell *.hash\0*.hash;*.hsh\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = "Main Spelling Dictionary:";
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON | OFN_EXPLORER |
                OFN_ENABLESIZING;
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(file, "/tmp/d\xc3\xadr/Spl___cz.dat");
    EXPECT_EQ(ofn.nFileOffset, 10); // bytes
    EXPECT_EQ(ofn.nFileExtension, 19);
    const PLATFORM_COMMDLG& seen = State().seen;
    EXPECT_EQ(seen.title, u"Main Spelling Dictionary:");
    ASSERT_EQ(seen.filters.size(), 2u);
    EXPECT_EQ(seen.filters[1].patterns, (std::vector<std::u16string>{u"*.hash", u"*.hsh"}));
    EXPECT_EQ(seen.initialName, u"old.dat");
    // Ten characters but more bytes than the buffer holds.
    State().answer = Choose({u"/\u00e1\u00e1\u00e1\u00e1\u00e1\u00e1\u00e1\u00e1\u00e1"});
    char small[12];
    std::memset(small, '#', sizeof small);
    small[0] = 0;
    ofn.lpstrFile = small;
    // One less than the array holds, which leaves small[11] as the guard.
    ofn.nMaxFile = 11;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
    EXPECT_EQ(small[11], '#');
}

TEST(FileDialogs, BadRecords) {
    HookScope hook;
    State().answer = Choose({u"/x"});
    EXPECT_FALSE(GetOpenFileNameW(nullptr));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
    WCHAR file[10] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = 12;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 10;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
    // Each fault is put right before the next is tried, so that every error code belongs to one
    // cause.
    ofn.lStructSize = sizeof ofn;
    ofn.nMaxFile = 0;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
    ofn.nMaxFile = 10;
    ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    // The scripted answer would have accepted a file, so a count of 0 shows that the records were
    // refused before the hook was asked.
    EXPECT_EQ(State().calls, 0); // no dialog for a bad record
    // An empty answer is no choice.
    ofn.lpstrFile = file;
    // The function returns TRUE but names no file; the call treats that as a cancel, with extended
    // error 0.
    State().answer = Choose({});
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST(FileDialogs, TheQtDialogDrivenThroughItsWidgets) {
    QTemporaryDir dir;
    // The files really exist because OFN_FILEMUSTEXIST is set below; b.txt lies outside the "*.fo"
    // filter.
    for (const char* name : {"a.fo", "b.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    std::u16string folder = dir.path().toStdU16String();
    QString seenTitle;
    // Arranged before the call, because GetOpenFileNameW does not return until the dialog is
    // closed.
    WhenDialogShows([&seenTitle](QDialog* d) {
        seenTitle = d->windowTitle();
        // This is the object name Qt gives the name field of its own file dialog.
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        edit->setText(QStringLiteral("a.fo"));
        d->accept();
    });
    WCHAR file[260] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = u"Forms\0*.fo\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(QString::fromUtf16(file), QDir(dir.path()).filePath(QStringLiteral("a.fo")));
    // No lpstrTitle was given, so the dialog takes its default title.
    EXPECT_EQ(seenTitle, QStringLiteral("Open"));
    // The record came in with index 0 and leaves with 1, the first filter.
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    // Cancelled.
    WhenDialogShows([](QDialog* d) { d->reject(); });
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

} // namespace
