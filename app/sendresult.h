// What the person is told after the form's data went to a web server: the message of the
// core's result code, the server's reply in the reply viewer, and a reply that takes the
// place of the form's data or of the whole form when the submission asks for it.
#pragma once

#include "databrowser.h"

#include <QString>

#include <array>

class QLabel;
class QWidget;
class TXMLPanel;

enum class SendOutcome { NothingSent, Saved, SaveFailed, Success, Failure };

// The core's result codes of the last send, each with the string-set key of its message.
struct SendResultRow {
    int code;
    const char* key;
    SendOutcome outcome;
};

inline constexpr std::array<SendResultRow, 11> kSendResults = {{
    {0, "etNoSend", SendOutcome::NothingSent},
    {1, "etSaveToFile_OK", SendOutcome::Saved},
    {2, "etSaveToFile_Error", SendOutcome::SaveFailed},
    {3, "etHTTPSend_OK", SendOutcome::Success},
    {4, "etHTTPSend_Error", SendOutcome::Failure},
    {5, "etHTTPSend_PKCS7_OK", SendOutcome::Success},
    {6, "etHTTPSend_PKCS7_Error", SendOutcome::Failure},
    {7, "etHTTPSend_PKCS7_ResponseSigned_OK", SendOutcome::Success},
    {8, "etHTTPSend_PKCS7_ResponseSign_Error", SendOutcome::Failure},
    {9, "etSOAPSend_OK", SendOutcome::Success},
    {10, "etSOAPSend_Error", SendOutcome::Failure},
}};

// The reply viewer: two lines of information and the server's reply below them.
class TSendResponseDialog : public TBrowserDialog {
public:
    explicit TSendResponseDialog(QWidget* parent = nullptr);
    // The lines go in once the dialog's own texts are translated (they are no keys).
    void SetLines(const QString& first, const QString& second);
    QLabel* Info1() const { return info1_; }
    QLabel* Info2() const { return info2_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* info1_;
    QLabel* info2_;
    QString first_, second_;
};

// Shows the reply modally; the size only when both width and height are non-zero; the
// mode is the data browser's (by content, as HTML, as an XML document).
void ShowSendResponse(QWidget* owner, const QString& firstLine, const QString& secondLine,
                      int width, int height, int mode, const QString& reply);

// After a web send of the panel's document: the result code's message, the reply shown,
// or, on success, loaded as the form's data (replace "instance") or opened in the panel
// in place of the form (replace "all"), after a question unless `noQuestion`. A reply
// the core cannot take raises _com_error and leaves the form as it was.
void ShowSendResult(TXMLPanel* panel, QWidget* owner, const QString& replace, bool noQuestion);
