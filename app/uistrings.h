// The program's user-interface texts by language. Every visible text is a key looked up
// in the program's string set ("xmlPennet.us" beside the program), read through the
// 8-bit string-set library BabelsetA found in the core's folder. Without the library
// every text is its key. A set whose "sTestLangMode" text is not the key itself puts
// that text in front of every text ("KEYS": every text shows as "KEY" and its key), so
// that a tester sees which texts come from the set.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The base name ("xmlPennet" unless set) and language ("us" unless set) of the set file;
// both are read only when the first text is asked for (the set is opened once per
// process). An empty language is ignored.
void SetStringSetName(const QString& name);
void SetUILanguage(const QString& language);
QString GetUILanguage();
// Where the set file (the program's folder) and the library (the core's folder) are
// looked for, each with a trailing separator; both default to the running program's
// folder.
void SetStringSetFolders(const QString& programFolder, const QString& libraryFolder);

// The text of a key; the key itself when no set can be read, the empty text when the
// set lacks the key. Failures are never raised.
QString GetLangString(const QString& key);
// Every line replaced by its text.
void TranslateStrings(QStringList& lines);

// The form's caption, then its components.
void TranslateDialog(QWidget* form);
// The design-time keys of the components of a dialog, by kind: the texts of labels,
// buttons, edits, check and radio buttons and group boxes, every item of combo and list
// boxes, every tab's caption, every header caption of an item view (a caption of one
// blank stays), the titles of toolbars and their items, the items of menus.
void TranslateDialogComponents(QWidget* form);
// The same for a main window, with its dock windows' titles, its status bar and the
// captions and hints of the actions it owns.
void TranslateFormComponents(QWidget* form);

// Releases the set and the library; nothing is loaded again afterwards.
void FreeStringSetLibrary();
// Back to the state before the first lookup, with the default name, language and
// folders (for tests, which open several sets in one process).
void ResetStringSetState();
