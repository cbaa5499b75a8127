/*
 * Asks for a file name and has the core write the form's data there. The signing options are held
 * by a local object from before the dialog until the function returns, so they cover the write and
 * end on every way out, exceptions included.
 */
#include "savedata.h"

#include "coretext.h"
#include "formsubmit.h"
#include "savedialog.h"
#include "submitoptions.h"
#include "uistrings.h"
#include "xmlpanel.h"

#include <QFileInfo>

bool SaveFormData(TXMLPanel* panel, QWidget* owner, TXMLSaveDialog& dialog,
                  const TFormSubmit& submit, bool signOnSave) {
    _com_ptr_t<_XMLVrnDocument> document = panel != nullptr ? panel->GetDocument() : nullptr;
    if (!document) return false;
    SubmitOptionsScope options(panel, submit, signOnSave);
    dialog.title = GetLangString(QStringLiteral("sTitleSaveData"));
    dialog.filter = GetLangString(QStringLiteral("sXMLTypes"));
    dialog.defaultExt = QStringLiteral("xml");
    QString name = submit.GetAction();
    if (name.isEmpty()) {
        VARIANT documentName;
        VariantInit(&documentName);
        CheckCoreCall(document->get_Name(&documentName));
        // Only the last extension is removed: a document "order.v2.xml" adds "order.v2" to the
        // prefix.
        name = GetLangString(QStringLiteral("sDataFrom")) +
               QFileInfo(TakeVariantText(documentName)).completeBaseName();
    }
    dialog.fileName = name;
    const bool chosen = dialog.Execute(owner);
    // The dialog belongs to the caller, so the title is cleared whether or not a file was chosen;
    // the other fields stay set.
    dialog.title.clear();
    if (!chosen) return false;
    VARIANT path = TextVariant(dialog.fileName);
    BSTR user = SysAllocString(u"");
    BSTR password = SysAllocString(u"");
    // The result is held back until the path and both strings are freed, because CheckCoreCall may
    // throw and would skip that.
    const HRESULT hr = document->SendToUrl(&path, user, password);
    VariantClear(&path);
    SysFreeString(user);
    SysFreeString(password);
    CheckCoreCall(hr);
    return true;
}
