// The preferences dialog: general settings, signature on save, the network's proxy and
// the automatic update check on tabbed pages. Each page is filled the first time it shows
// and applied on OK only when it was shown; the page last active is remembered for the
// run. The main window fills and reads the general page itself.
#pragma once

#include "core/automation/application.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TKTBImageList;

// The signature page and the remembering of the last page, shared with the form-security
// dialogs.
class TBaseSecurDialog : public QDialog {
public:
    explicit TBaseSecurDialog(QWidget* parent = nullptr);

    // The core's application (for the signing certificate) and the main window's dialog
    // icons; either may be null.
    _XMLVrnApplication* application = nullptr;
    TKTBImageList* imageList = nullptr;
    // The sign-on-save preference, shown and (after OK) read back.
    bool saveSigned = false;

    QTabWidget* Pages() const { return pages_; }
    QWidget* SignaturePage() const { return signaturePage_; }
    QCheckBox* AddSignatureBox() const { return addSignature_; }
    QLineEdit* CertificateEdit() const { return certificate_; }
    QPushButton* ChooseButton() const { return choose_; }
    QLabel* SignatureImage() const { return signatureImage_; }

    // The page index remembered for the run (-1 at first).
    static int RememberedPage();
    static void ForgetRememberedPage();

protected:
    // Fills a page the first time it shows (its tag marks it).
    virtual void FillPage(QWidget* page);
    bool WasShown(QWidget* page) const;
    void ShowPage(int index);
    void done(int result) override;
    // Applies the pages that were shown.
    virtual void ApplyPages();
    static int& Remembered();

private:
    void FillSignaturePage();
    void ApplySignatureEnabling();
    void ChooseCertificate();

    QTabWidget* pages_;
    QWidget* signaturePage_;
    QLabel* signatureImage_;
    QCheckBox* addSignature_;
    QLabel* certificateLabel_;
    QLineEdit* certificate_;
    QPushButton* choose_;
};

class TFPrefDialog : public TBaseSecurDialog {
public:
    explicit TFPrefDialog(QWidget* parent = nullptr);

    // Only the signature page, which gets the focus.
    bool signatureOnly = false;

    QWidget* SettingsPage() const { return settingsPage_; }
    QWidget* NetworkPage() const { return networkPage_; }
    QWidget* UpdatePage() const { return updatePage_; }
    QCheckBox* BackgroundSpellBox() const { return backgroundSpell_; }
    QComboBox* SendDataList() const { return sendDataList_; }
    QGroupBox* SendDataGroup() const { return sendDataGroup_; }
    QRadioButton* SystemProxyButton() const { return systemProxy_; }
    QRadioButton* SetProxyButton() const { return setProxy_; }
    QLineEdit* AddressEdit() const { return address_; }
    QLineEdit* PortEdit() const { return port_; }
    QComboBox* IntervalList() const { return interval_; }
    QCheckBox* ConfirmBox() const { return confirm_; }
    QLabel* LastCheckLabel() const { return lastCheck_; }
    QLabel* BuildLabel() const { return build_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void FillPage(QWidget* page) override;
    void ApplyPages() override;

private:
    void FillNetworkPage();
    void ApplyNetworkEnabling();
    void FillUpdatePage();
    void ApplyUpdateEnabling();

    QWidget* settingsPage_;
    QCheckBox* backgroundSpell_;
    QGroupBox* sendDataGroup_;
    QComboBox* sendDataList_;
    QWidget* networkPage_;
    QRadioButton* systemProxy_;
    QRadioButton* setProxy_;
    QLabel* addressLabel_;
    QLineEdit* address_;
    QLabel* portLabel_;
    QLineEdit* port_;
    QWidget* updatePage_;
    QLabel* lastCheck_;
    QLabel* build_;
    QComboBox* interval_;
    QCheckBox* confirm_;
    QPushButton* ok_;
    QString lastCheckFormat_;
    QString buildFormat_;
    bool activated_ = false;
};
