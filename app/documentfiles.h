// Document operations that the main window's commands share: preparing and running the
// save dialog for the kind of file saved, naming the file, recalculating and cleaning
// the form, turning a link into a location that can be opened, and the index of the
// selected element. They work on a document panel and its active document; failures of
// the core raise _com_error.
#pragma once

#include <QString>

class QWidget;
class TXMLPanel;
class TXMLSaveDialog;

// How the proposed file name is made: the document's name, or with the "sFilled" text
// in front (once), or with the "sUpdated" text in front.
enum SaveNaming { kNameAsIs = 0, kNameFilled = 1, kNameUpdated = 2 };
// What is saved: 0 the form, as form or package at the user's choice; 1 XML data; 2 a
// form; 3 a package (the file kinds of the form packages).
enum SaveKind { kSaveFormRequest = 0, kSaveXmlData = 1, kSaveForm = 2, kSavePackage = 3 };

// Sets the dialog up for the save kind (types, extension, proposed name and folder),
// runs it and answers whether the user confirmed. Once confirmed, currentKind is the
// kind chosen: for kSaveFormRequest 2 or 3 by the type kept, else the save kind.
bool SetupSaveDialog(TXMLPanel* panel, TXMLSaveDialog& dialog, int& currentKind, int naming,
                     int saveKind);

// The file name (or, with keepFolder, the whole path) without its extension.
QString StripExtension(const QString& path, bool keepFolder);

// Recalculates the form's computed fields (when the view has a selection).
void RecalcForm(TXMLPanel* panel);
// Asks whether the form is to be emptied; true on Yes.
bool ConfirmCleanForm(QWidget* owner);
// Empties the form (one undo step), after asking when there is an owner to ask over.
void ConfirmAndCleanForm(TXMLPanel* panel, QWidget* owner);

// The location a link of the document leads to: "www." gets "http://" in front, the
// core resolves it against the document, a local file's "file://" is dropped, and
// escapes are decoded ("+" a blank, "%XX" bytes read as UTF-8).
QString ResolveDocumentURL(TXMLPanel* panel, const QString& link);

// The number between the first "[" and "]" of the selected element's path; 0 without a
// selection, without brackets, or when the text there is not a number.
int GetCurrentNodeIndex(TXMLPanel* panel);
