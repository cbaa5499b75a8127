// The simple send dialogs: the address of a web server or SOAP service (typed, picked
// from the recent addresses, or fixed by the form), optional credentials and a look at
// the data, then the send behind the wait box.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFormSubmit;
class TRecentList;
class TXMLPanel;

class TSendDataToWeb : public QDialog {
public:
    // The recent addresses, kept in this many entries under the edition's key.
    static constexpr int kRecentAddresses = 10;

    // Reads from the submission whether its address is fixed (a failing core raises
    // _com_error here).
    TSendDataToWeb(QWidget* owner, TXMLPanel* panel, const TFormSubmit& submit, bool soap);
    ~TSendDataToWeb() override;

    // Given before the dialog shows: the submission's target and SOAP action.
    void SetTarget(const QString& url) { target_ = url; }
    void SetSoapAction(const QString& action) { soapAction_ = action; }
    // After OK: the address and the credentials.
    const QString& Target() const { return target_; }
    const QString& User() const { return user_; }
    const QString& Password() const { return password_; }
    const QString& SoapAction() const { return soapAction_; }

    // The address typed or fixed.
    QString AddressText() const;
    // "OK" can be pressed when there is an address beyond the bare scheme.
    virtual void UpdateOKButton();

    // The address last confirmed in this run of the program (not stored).
    static QString& LastAddress();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    QPushButton* ok_;
    QLineEdit* userEdit_;

private:
    void Activate();
    void AuthenticationChanged(bool on);
    void Confirm();
    void ShowData();

    TXMLPanel* panel_;
    bool soap_;
    // The form fixes the address: it is shown, not asked for.
    bool fixed_;
    QString target_, user_, password_, soapAction_;
    std::unique_ptr<TRecentList> recent_;
    QComboBox* address_;
    QLineEdit* fixedAddress_;
    QLabel* actionLabel_;
    QLineEdit* action_;
    QCheckBox* authentication_;
    QLabel* userLabel_;
    QLabel* passwordLabel_;
    QLineEdit* passwordEdit_;
};

// The web send: the dialog with the submission's target; on OK the data goes behind the
// wait box ("sDataToWeb"). True when the person confirmed.
bool SendViaWebDialog(TXMLPanel* panel, QWidget* owner, const TFormSubmit& submit);
// The SOAP send likewise ("sSendSOAPData"), with the submission's SOAP action.
bool SendViaSoapDialog(TXMLPanel* panel, QWidget* owner, const TFormSubmit& submit);
