// The disk channel: the form's data saved to a file the person chooses, with the
// submission's signing options in force while the core writes it.
#pragma once

class QWidget;
class TFormSubmit;
class TXMLPanel;
class TXMLSaveDialog;

// Proposes the submission's target, else "sDataFrom" and the document's name without its
// extension, as an XML file; once the person confirms, the core writes the data there.
// True when a file was chosen and the save issued; a failing core raises _com_error.
// `signOnSave` is the person's preference for a form that leaves signing open.
bool SaveFormData(TXMLPanel* panel, QWidget* owner, TXMLSaveDialog& dialog,
                  const TFormSubmit& submit, bool signOnSave);
