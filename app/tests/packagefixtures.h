// What the tests of form packages and downloads share: files in the test's own folder,
// packages made with the command-line tools, and the package password dialog answered
// as a person would answer it.
#pragma once

#include "../formpackage.h"
#include "../passworddialog.h"
#include "../tempfolder.h"
#include "../uistrings.h"
#include "corestore.h"
#include "platform/testing/command.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QString>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

// The program's state as a test starts it: the test's temporary folder, the program's
// string set, the core registered from the build (whose folder holds the zip library
// and Hopwire), and no zip library loaded yet.
inline void StartProgramState() {
    ResetTempFolder();
    ResetStringSetState();
    SetStringSetName(QStringLiteral("xmlPennet"));
    RegisterCore(BuiltCore());
    ReleaseZipUnzip();
}

inline void EndProgramState() {
    ReleaseZipUnzip();
    ResetStringSetState();
    ResetTempFolder();
}

// The test's own folder (a fresh one for every test).
inline QString TestFolder() {
    return QString::fromLocal8Bit(std::getenv("TMPDIR"));
}

inline QString WriteBytes(const QString& path, const QByteArray& content) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline std::string Quote(const QString& path) {
    return "'" + path.toStdString() + "'";
}

// Runs a shell command in the folder; its exit status.
inline int ShellIn(const QString& folder, const std::string& command,
                   std::string* output = nullptr) {
    return testing_support::RunCommand("cd " + Quote(folder) + " && " + command, output);
}

inline const QByteArray& SmallForm() {
    static const QByteArray form =
        "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"><fo:layout-master-set>"
        "<fo:simple-page-master master-name=\"p\" page-width=\"100mm\" page-height=\"80mm\">"
        "<fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
        "<fo:page-sequence master-reference=\"p\"><fo:flow flow-name=\"xsl-region-body\">"
        "<fo:block>Packed form</fo:block></fo:flow></fo:page-sequence></fo:root>\n";
    return form;
}

// Answers the package password dialog each time it comes up, with the next answer (no
// answer: Cancel), and counts the times it was asked.
class PasswordAnswers {
public:
    explicit PasswordAnswers(std::deque<std::optional<QString>> answers)
        : answers_(std::move(answers)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(10);
    }
    int Asked() const { return asked_; }

private:
    void Answer() {
        auto* dialog = dynamic_cast<TSetPasswordDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        ++asked_;
        std::optional<QString> answer;
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        if (!answer) {
            dialog->reject();
            return;
        }
        dialog->EditPassword()->setText(*answer);
        dialog->EditConfirm()->setText(*answer);
        dialog->accept();
    }

    std::deque<std::optional<QString>> answers_;
    QTimer timer_;
    int asked_ = 0;
};
