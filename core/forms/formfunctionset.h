// The form functions by theme, each theme in a file of its own; the dispatch table of
// formfunctions.cpp and the data-model table of dataexpressions.cpp name them. Every
// function reads its arguments from the call and leaves its value there.
#pragma once

#include "core/forms/formfunctions.h"

// The document LoadXMLFragment reads: an XML text (beginning with '<'), an http(s)
// location, or a regular file in the form's own folder or below (a relative path is taken
// from there), read within the XML layer's limits; null for anything else or what does not
// load.
IXMLDOMDocument2Ptr LoadFragmentSource(DOC* doc, const std::u16string& source);

namespace formfn {

// ----- texts, dates, numbers and counts (formfunctions_texts.cpp)
void CurrentUserName(FORMCALL& call);
void CurrentFileName(FORMCALL& call);
void CurrentDate(FORMCALL& call);
void CurrentTime(FORMCALL& call);
void FormID(FORMCALL& call);
void FormCreationDate(FORMCALL& call);
void GetTmpFileName(FORMCALL& call);
void GetEnvVariable(FORMCALL& call);
void CmdLineParam(FORMCALL& call);
void Round(FORMCALL& call);
void SectionNo(FORMCALL& call);
void RowNo(FORMCALL& call);
void CellNo(FORMCALL& call);
void GetNumSigns(FORMCALL& call);
void GetSignProperty(FORMCALL& call);

// ----- reading and changing the form (formfunctions_form.cpp)
void GetAttribute(FORMCALL& call);
void SetAttribute(FORMCALL& call);
void ReplaceElementContent(FORMCALL& call);
void LoadXMLFragment(FORMCALL& call);
void CleanFields(FORMCALL& call);
void CleanForm(FORMCALL& call);
void Recalc(FORMCALL& call);
void RefreshElements(FORMCALL& call);
void GetListItemData(FORMCALL& call);
void InsertSection(FORMCALL& call);
void RemoveSection(FORMCALL& call);
void ActivateField(FORMCALL& call);
void Transform(FORMCALL& call);
void XpathExpr(FORMCALL& call);

// ----- saving, dialogs and the host (formfunctions_host.cpp)
void Save(FORMCALL& call);
void SaveSigned(FORMCALL& call);
void SaveAs(FORMCALL& call);
void SaveAsSigned(FORMCALL& call);
void GetOpenFileNameDialog(FORMCALL& call);
void GetSaveFileNameDialog(FORMCALL& call);
void SaveBase64data(FORMCALL& call);
void MessageBoxFunction(FORMCALL& call);
void QueryTextDialog(FORMCALL& call);
void Print(FORMCALL& call);
void CheckData(FORMCALL& call);
void LoadFormData(FORMCALL& call);
void SaveData(FORMCALL& call);
void SendAppEvent(FORMCALL& call);
void CloseApp(FORMCALL& call);
void GetFormDataXML(FORMCALL& call);
void GetFormXML(FORMCALL& call);

// ----- plug-ins (formplugins.cpp)
void CallDll(FORMCALL& call);
void CallInterface(FORMCALL& call);

} // namespace formfn
