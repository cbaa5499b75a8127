/*
 * Turns the outcome of the last web send into what the person sees, and on request puts the
 * server's reply in place of the form's data or the form itself. ShowSendResult reads the code,
 * status text and reply from the panel's document, finds the code's row in kSendResults and
 * branches on its outcome and the replace value. Replies meant for reading go through
 * ShowSendResponse into the viewer; the others are loaded into the document or opened in the
 * panel.
 */
#include "sendresult.h"

#include "corecall.h"
#include "coretext.h"
#include "uistrings.h"
#include "utilities.h"
#include "xmlpanel.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Lines of the messages and questions are separated as the program always has.
const QString kBreak = QStringLiteral("\n\r");
// The default size of the reply viewer; a failure's reply is shown smaller.
constexpr int kFailureWidth = 500;
constexpr int kFailureHeight = 200;

// Null for a code that is not in the table; ShowSendResult then returns without a message.
const SendResultRow* RowOf(LONG code) {
    for (const SendResultRow& row : kSendResults)
        if (row.code == code) return &row;
    return nullptr;
}

// The status text of a signed send names the signer after its second space.
QString SigningNote(LONG code, const QString& status) {
    // These are the two PKCS7 codes whose rows count as success; other codes get an empty note.
    if (code != 5 && code != 7) return QString();
    const qsizetype first = status.indexOf(u' ');
    const qsizetype second = first < 0 ? -1 : status.indexOf(u' ', first + 1);
    // With "200 OK Signer A" the spaces are at 3 and 6, so the signer is the text from 7: "Signer
    // A". With fewer than two spaces the signer is empty and the label stands alone.
    const QString signer = second < 0 ? QString() : status.mid(second + 1);
    return GetLangString(QStringLiteral("sSignInfo:")) + signer + kBreak;
}

bool Asked(QWidget* owner, const QString& question) {
    const std::u16string text = question.toStdU16String();
    const std::u16string title = GetMsgTitle().toStdU16String();
    return MessageBoxW(owner != nullptr ? HwndFromWidget(owner) : nullptr, text.c_str(),
                       title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The reply becomes the document in the panel, in form-filling mode, named after the
// form it answers; the form stays when the reply is no document.
void OpenReplyInPanel(TXMLPanel* panel, _XMLVrnDocument* form, const QString& reply) {
    // The name is read before OpenDocument, because afterwards the panel shows the reply and no
    // longer the form.
    VARIANT name;
    VariantInit(&name);
    CheckCoreCall(form->get_Name(&name));
    const QString oldName = TakeVariantText(name);
    if (!panel->OpenDocument(reply)) return;
    _com_ptr_t<_XMLVrnDocument> answer = panel->GetDocument();
    if (!answer) return;
    CheckCoreCall(answer->put_FormFillMode(VARIANT_TRUE));
    const std::u16string path = (GetLangString(QStringLiteral("Re:")) + oldName).toStdU16String();
    BSTR text = SysAllocString(path.c_str());
    // The result is checked after the string is freed, since the check may throw.
    const HRESULT hr = answer->put_FullName(text);
    SysFreeString(text);
    CheckCoreCall(hr);
}

} // namespace

TSendResponseDialog::TSendResponseDialog(QWidget* parent) : TBrowserDialog(parent) {
    info1_ = new QLabel;
    info1_->setObjectName(QStringLiteral("LabelInfo1"));
    info2_ = new QLabel;
    info2_->setObjectName(QStringLiteral("LabelInfo2"));
    // This caption is a string-set key, while the two information labels stay empty until the
    // dialog is shown.
    auto* title = new QLabel(QStringLiteral("sServerResponse"));
    title->setObjectName(QStringLiteral("LabelServerResponse"));
    // Plain text: a server's words are never taken as markup.
    for (QLabel* label : {info1_, info2_})
        label->setTextFormat(Qt::PlainText);
    // The lines above the reply take its room, not the window's: a reply shown in a
    // small window keeps the size asked for.
    HtmlView()->setMinimumSize(1, 1);
    XmlView()->setMinimumSize(1, 1);
    // Inserting at 0, 1 and 2 puts the three labels above whatever the base dialog has already
    // laid out.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
        column->insertWidget(0, info1_);
        column->insertWidget(1, info2_);
        column->insertWidget(2, title);
    }
}

// Only stores the lines; showEvent writes them into the labels, so a call while the dialog is
// visible does not change what it shows until the next show event.
void TSendResponseDialog::SetLines(const QString& first, const QString& second) {
    first_ = first;
    second_ = second;
}

void TSendResponseDialog::showEvent(QShowEvent* event) {
    TBrowserDialog::showEvent(event);
    info1_->setText(first_);
    info2_->setText(second_);
}

void ShowSendResponse(QWidget* owner, const QString& firstLine, const QString& secondLine,
                      int width, int height, int mode, const QString& reply) {
    TSendResponseDialog dialog(owner);
    dialog.SetLines(firstLine, secondLine);
    dialog.SetText(reply);
    dialog.SetDisplayMode(mode);
    // A zero in either measure leaves the dialog at its own size, which is how the successful
    // replies are shown.
    if (width != 0 && height != 0) dialog.resize(width, height);
    dialog.exec();
}

void ShowSendResult(TXMLPanel* panel, QWidget* owner, const QString& replace, bool noQuestion) {
    _com_ptr_t<_XMLVrnDocument> document = panel != nullptr ? panel->GetDocument() : nullptr;
    if (!document) return;
    LONG code = 0;
    CheckCoreCall(document->get_LastSendStatus(&code));
    const SendResultRow* row = RowOf(code);
    // Codes 0 to 2 concern no web send, so they end here silently, as an unknown code does.
    if (row == nullptr ||
        (row->outcome != SendOutcome::Success && row->outcome != SendOutcome::Failure))
        return;
    const QString message = GetLangString(QString::fromLatin1(row->key));
    const QString note = SigningNote(
        code, CoreText(document.GetInterfacePtr(), &_XMLVrnDocument::get_LastSendStatusText));
    const QString reply =
        CoreText(document.GetInterfacePtr(), &_XMLVrnDocument::get_LastSendResponse);
    if (row->outcome == SendOutcome::Failure) {
        // A failure with a reply opens the small viewer, 500 by 200, with the message as its first
        // line; without a reply the message comes in a plain box. The replace value plays no part
        // in either case.
        if (!reply.isEmpty()) {
            ShowSendResponse(owner, message, note, kFailureWidth, kFailureHeight, kBrowseByContent,
                             reply);
            return;
        }
        const std::u16string text = message.toStdU16String();
        const std::u16string title = GetMsgTitle().toStdU16String();
        MessageBoxW(owner != nullptr ? HwndFromWidget(owner) : nullptr, text.c_str(), title.c_str(),
                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A success without a reply is not announced at all.
    if (reply.isEmpty()) return;
    if (replace.isEmpty() || replace == QStringLiteral("none")) {
        ShowSendResponse(owner, message, note, 0, 0, kBrowseByContent, reply);
        return;
    }
    const bool instance = replace == QStringLiteral("instance");
    // Any other replace value ends here, and the reply is not shown.
    if (!instance && replace != QStringLiteral("all")) return;
    const QString what =
        GetLangString(instance ? QStringLiteral("sFReplaceInstance") : QStringLiteral("sFReAll"));
    // Declining does not lose the reply: it is shown in the viewer and the form stays. With
    // noQuestion set, the message and the signer's note are not shown at all.
    if (!noQuestion && !Asked(owner, message + kBreak + note + kBreak + what + kBreak +
                                         GetLangString(QStringLiteral("sContinue")))) {
        ShowSendResponse(owner, message, note, 0, 0, kBrowseByContent, reply);
        return;
    }
    if (instance) {
        VARIANT data = TextVariant(reply);
        const HRESULT hr = document->LoadFormData(data);
        // The variant is cleared before the check, so a refused reply does not leak it when
        // CheckCoreCall throws.
        VariantClear(&data);
        CheckCoreCall(hr);
        return;
    }
    OpenReplyInPanel(panel, document, reply);
}
