// What the open document is and who signed it: the properties dialog (a general page and
// a security page with the signers and, apart, the form's publisher) and the document-state
// box, which states the signature state for a few seconds after a signed document or a
// form opens (and modally before signed form data is loaded). Every fact comes from the
// core's document; what kind of document it is, and whether the form has a data model,
// the main window knows and passes in.
#pragma once

#include "core/automation/application.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TKTBImageList;

// Posted to the main window by the state box's "Details...": open the properties on the
// security page.
inline constexpr UINT WM_PENNET_SIGNATURE_PROPERTIES = 0x1510;

// The picture of a signature state (0 to 3) in the main window's dialog icons.
int SignatureStateIcon(int state);

class TBaseFilePropDialog : public QDialog {
public:
    explicit TBaseFilePropDialog(QWidget* parent = nullptr);

    bool generalPage = true;
    TKTBImageList* imageList = nullptr;
    _XMLVrnDocument* document = nullptr;
    // 0 plain XML, 1 XSL-FO without fields, 2 or more a form.
    int documentKind = 0;
    bool hasDataModel = false;
    // -1 the page remembered, 1 general, 2 security.
    int requestedPage = -1;

    int PublisherIndex() const { return publisher_; }
    QTabWidget* Pages() const { return pages_; }
    QWidget* GeneralPage() const { return general_; }
    QWidget* SecurityPage() const { return security_; }
    QLineEdit* FileNameEdit() const { return fileName_; }
    QLineEdit* PathEdit() const { return path_; }
    QLabel* PagesLabel() const { return pageCount_; }
    QLabel* EncodingLabel() const { return encoding_; }
    QLabel* IdLabel() const { return id_; }
    QLabel* DateLabel() const { return date_; }
    QLabel* GeneralImage() const { return generalImage_; }
    QLabel* StateLabel() const { return stateText_; }
    QLabel* StateImage() const { return stateImage_; }
    QTreeWidget* SignerList() const { return signers_; }
    QPushButton* SignerInfoButton() const { return signerInfo_; }
    QLabel* SignerLabel() const { return signerName_; }
    QGroupBox* PublisherGroup() const { return publisherGroup_; }
    QLabel* PublisherLabel() const { return publisherName_; }
    QPushButton* PublisherInfoButton() const { return publisherInfo_; }

    static int RememberedPage();
    static void ForgetRememberedPage();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FillGeneralPage();
    void FillSecurityPage();
    void SelectionChanged();
    void ShowCertificate(int index);

    int publisher_ = -1;
    bool filled_ = false;
    QTabWidget* pages_;
    QWidget* general_;
    QLabel* generalImage_;
    QLineEdit* fileName_;
    QLineEdit* path_;
    QLineEdit* template_;
    QLabel* pageCount_;
    QLabel* encoding_;
    QLineEdit* namespaces_;
    QLabel* id_;
    QLabel* date_;
    QWidget* security_;
    QLabel* stateImage_;
    QLabel* stateText_;
    QTreeWidget* signers_;
    QPushButton* signerInfo_;
    QLabel* signerName_;
    QGroupBox* publisherGroup_;
    QLabel* publisherName_;
    QPushButton* publisherInfo_;
    QString idCaption_, dateCaption_, pagesCaption_, encodingCaption_;
};

// The "Document state" box.
class TSignedInfoDialog : public QDialog {
public:
    explicit TSignedInfoDialog(QWidget* owner = nullptr);

    TKTBImageList* imageList = nullptr;
    _XMLVrnDocument* document = nullptr;
    int documentKind = 0;
    bool modal = false;
    bool detailsRequested = false;
    // The main window's handle, which "Details..." posts to when not modal.
    HWND ownerWindow = nullptr;

    QTimer* Timer() const { return timer_; }
    QLabel* StateLabel() const { return state_; }
    QPushButton* DetailsButton() const { return details_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Details();

    QLabel* image_;
    QLabel* state_;
    QPushButton* details_;
    QPushButton* ok_;
    QTimer* timer_;
};

// After a document opens: a form, or a signed document, gets the modeless state box (made
// once, owned by the main window, kept for the run); a form with a data model and exactly
// one signature gets nothing; any other document's view takes the focus. True when the box
// shows.
bool ShowDocumentState(QWidget* mainWindow, HWND mainWindowHandle, _XMLVrnDocument* document,
                       TKTBImageList* imageList, int documentKind, bool hasDataModel);
// Hides the modeless box when it shows (the main window's activation).
void HideDocumentState();
// The run's box; null before it was first needed.
TSignedInfoDialog* DocumentStateBox();
