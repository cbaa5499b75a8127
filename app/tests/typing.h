// Typing into a dialog's edits as a person would, in the dialogs' tests.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

// The text key by key with its characters, as a keyboard of any layout gives them.
inline void TypeText(QWidget* edit, const QString& text) {
    edit->setFocus();
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Selects what the edit holds (Ctrl+A) and types the text over it.
inline void TypeOver(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        TypeText(edit, text);
}
