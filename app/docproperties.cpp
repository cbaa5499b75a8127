/*
 * Shows a document's properties and signatures, in a dialog with two pages and in a small box that
 * can hide itself after a time. Both read the core's document through the helpers at the top,
 * which turn a failing call into an empty text, 0 or false, so that one missing value does not
 * stop the rest. The dialogs' public members must be set before showing, since the show events do
 * the filling. The state box is one shared object that ShowDocumentState sets up anew and shows
 * again, and the page last open is remembered for the whole process.
 */
#include "docproperties.h"

#include "dialogparts.h"
#include "imagelists.h"
#include "uistrings.h"
#include "utilities.h"

#include "platform/com/comutil.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kXmlIcon = 8;
constexpr int kFoIcon = 9;
// The first of four pictures in a row, one for each state from 0 to 3.
constexpr int kFirstStateIcon = 10;
constexpr int kStateBoxMilliseconds = 10000;
// Certificate properties: kind 0 the subject (value -1 whole, 0 its name), kind 3 the end
// of validity, kind 6 the signature block's flag.
constexpr LONG kSubject = 0;
constexpr LONG kValidTo = 3;
constexpr LONG kBlockFlag = 6;

// Takes the property's getter as a member pointer, so one function serves all text properties. A
// failure or a null text reads as empty; SysFreeString accepts null, so the text is freed on every
// path.
QString Text(HRESULT (STDMETHODCALLTYPE _XMLVrnDocument::*getter)(BSTR*), _XMLVrnDocument* doc) {
    BSTR text = nullptr;
    QString result;
    if (SUCCEEDED((doc->*getter)(&text)) && text) result = QString::fromUtf16(text);
    SysFreeString(text);
    return result;
}

// A failing call reads as 0, which callers cannot tell from a real 0.
LONG Number(HRESULT (STDMETHODCALLTYPE _XMLVrnDocument::*getter)(LONG*), _XMLVrnDocument* doc) {
    LONG value = 0;
    return SUCCEEDED((doc->*getter)(&value)) ? value : 0;
}

// The caller owns the returned VARIANT and must clear it; after a failure it is empty, so a test
// of its type simply finds nothing.
VARIANT Certificate(_XMLVrnDocument* doc, int index, LONG kind, LONG value) {
    VARIANT property;
    VariantInit(&property);
    if (FAILED(doc->get_CertificateProperty(index, kind, value, &property)))
        VariantClear(&property);
    return property;
}

QString CertificateText(_XMLVrnDocument* doc, int index, LONG kind, LONG value) {
    VARIANT property = Certificate(doc, index, kind, value);
    QString text;
    if (property.vt == VT_BSTR && property.bstrVal) text = QString::fromUtf16(property.bstrVal);
    VariantClear(&property);
    return text;
}

// The flag counts when it comes as a true boolean or a non-zero 32-bit integer; any other type
// reads as not set.
bool CertificateFlag(_XMLVrnDocument* doc, int index, LONG kind, LONG value) {
    VARIANT property = Certificate(doc, index, kind, value);
    const bool set = (property.vt == VT_BOOL && property.boolVal != VARIANT_FALSE) ||
                     (property.vt == VT_I4 && property.lVal != 0);
    VariantClear(&property);
    return set;
}

// The state as it is shown: 0 with signatures reads as signed and unchanged.
int EffectiveState(_XMLVrnDocument* doc) {
    // A number outside 0 to 3 is first taken as 0, so it too becomes 3 when the document has
    // signatures: 7 with two signatures gives 3, with none 0.
    int state = Number(&_XMLVrnDocument::get_SignatureState, doc);
    if (state < 0 || state > 3) state = 0;
    if (state == 0 && Number(&_XMLVrnDocument::get_SignatureCount, doc) > 0) state = 3;
    return state;
}

QString TranslatedCaption(const char* key) {
    return GetLangString(QString::fromLatin1(key));
}

} // namespace

// States outside 0 to 3 get the picture of state 0: 3 gives picture 13, 7 gives 10.
int SignatureStateIcon(int state) {
    return kFirstStateIcon + (state >= 0 && state <= 3 ? state : 0);
}

namespace {
// The function's static keeps the page index across dialogs; -1 means that none has been kept yet.
int& Remembered() {
    static int page = -1;
    return page;
}
} // namespace

int TBaseFilePropDialog::RememberedPage() {
    return Remembered();
}

void TBaseFilePropDialog::ForgetRememberedPage() {
    Remembered() = -1;
}

// Builds the widgets with untranslated captions and leaves all document data to the first show,
// because the document is set only after construction.
TBaseFilePropDialog::TBaseFilePropDialog(QWidget* parent) : QDialog(parent) {
    setMinimumSize(350, 460);
    pages_ = Named<QTabWidget>("PageControl");

    general_ = Named<QWidget>("TabSheetGeneral");
    generalImage_ = Named<QLabel>("ImageGeneral");
    fileName_ = Named<QLineEdit>("EditFileName");
    path_ = Named<QLineEdit>("EditPath");
    template_ = Named<QLineEdit>("EditTemplate");
    pageCount_ = Named<QLabel>("LabelPages", QStringLiteral("Pages:"));
    encoding_ = Named<QLabel>("LabelEncoding", QStringLiteral("Encoding:"));
    auto* namespaceLabel = Named<QLabel>("LabelNamespace", QStringLiteral("Namespace:"));
    namespaces_ = Named<QLineEdit>("EditNamespace");
    for (QLineEdit* edit : {fileName_, path_, template_, namespaces_})
        edit->setReadOnly(true);
    auto* identification =
        Named<QGroupBox>("GroupBoxIdentification", QStringLiteral("Identification"));
    id_ = Named<QLabel>("LabelId", QStringLiteral("ID:"));
    date_ = Named<QLabel>("LabelDate", QStringLiteral("Date:"));
    auto* more = Named<QPushButton>("ButtonMore", QStringLiteral("More ..."));
    more->hide();
    auto* ids = new QVBoxLayout(identification);
    ids->addWidget(id_);
    ids->addWidget(date_);
    ids->addWidget(more);
    auto* generalLayout = new QGridLayout(general_);
    generalLayout->addWidget(generalImage_, 0, 0);
    generalLayout->addWidget(fileName_, 0, 1);
    generalLayout->addWidget(path_, 1, 1);
    generalLayout->addWidget(template_, 2, 1);
    generalLayout->addWidget(pageCount_, 3, 1);
    generalLayout->addWidget(encoding_, 4, 1);
    generalLayout->addWidget(namespaceLabel, 5, 0);
    generalLayout->addWidget(namespaces_, 5, 1);
    generalLayout->addWidget(identification, 6, 0, 1, 2);
    generalLayout->setRowStretch(7, 1);

    security_ = Named<QWidget>("TabSheetSecurity");
    stateImage_ = Named<QLabel>("ImageState");
    stateText_ = Named<QLabel>("LabelState");
    auto* signatures = Named<QGroupBox>("GroupBoxSignature", QStringLiteral("Digital Signature"));
    signers_ = Named<QTreeWidget>("ListViewSigners");
    signers_->setRootIsDecorated(false);
    signers_->setHeaderLabels(
        {QStringLiteral("Certificate Subject"), QStringLiteral("Validity Date")});
    signers_->setColumnWidth(0, 224);
    signers_->setColumnWidth(1, 100);
    signers_->setSelectionBehavior(QAbstractItemView::SelectRows);
    signers_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    signerInfo_ = Named<QPushButton>("ButtonSignerInfo", QStringLiteral("Signer info"));
    signerName_ = Named<QLabel>("LabelSigner");
    auto* signatureLayout = new QGridLayout(signatures);
    signatureLayout->addWidget(signers_, 0, 0, 1, 2);
    signatureLayout->addWidget(signerInfo_, 1, 0);
    signatureLayout->addWidget(signerName_, 1, 1);
    publisherGroup_ = Named<QGroupBox>("GroupBoxPublisher", QStringLiteral("Publisher"));
    auto* publisherImage = Named<QLabel>("ImagePublisher");
    publisherName_ = Named<QLabel>("LabelPublisher");
    publisherInfo_ = Named<QPushButton>("ButtonPublisherInfo", QStringLiteral("Publisher info"));
    auto* publisherLayout = new QGridLayout(publisherGroup_);
    publisherLayout->addWidget(publisherImage, 0, 0);
    publisherLayout->addWidget(publisherName_, 0, 1);
    publisherLayout->addWidget(publisherInfo_, 1, 1);
    auto* securityLayout = new QGridLayout(security_);
    securityLayout->addWidget(stateImage_, 0, 0);
    securityLayout->addWidget(stateText_, 0, 1);
    securityLayout->addWidget(signatures, 1, 0, 1, 2);
    securityLayout->addWidget(publisherGroup_, 2, 0, 1, 2);

    pages_->addTab(general_, QStringLiteral("General"));
    pages_->addTab(security_, QStringLiteral("Security"));
    auto* buttons = new QDialogButtonBox;
    auto* ok = Named<QPushButton>("OK", QStringLiteral("sOK"));
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);

    connect(signers_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // The signature's index comes from the item's data, not from its row, since the publisher's
    // signature is skipped in the list and later rows would be off by one.
    connect(signers_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        ShowCertificate(item->data(0, Qt::UserRole).toInt());
    });
    connect(signerInfo_, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* item = signers_->currentItem())
            ShowCertificate(item->data(0, Qt::UserRole).toInt());
    });
    connect(publisherInfo_, &QPushButton::clicked, this, [this] {
        if (publisher_ >= 0) ShowCertificate(publisher_);
    });
}

void TBaseFilePropDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Filling once matters for the captions too: read again later, they would already contain the
    // values appended to them.
    if (filled_) return;
    filled_ = true;
    TranslateDialog(this);
    // Read after the translation and before the filling, so that each value is appended to the
    // translated caption.
    idCaption_ = id_->text();
    dateCaption_ = date_->text();
    pagesCaption_ = pageCount_->text();
    encodingCaption_ = encoding_->text();
    if (!document) return;
    if (generalPage) {
        pages_->setCurrentWidget(general_);
    } else {
        pages_->setCurrentWidget(security_);
        // The page is hidden rather than removed, so Security keeps index 1 and a remembered index
        // means the same page in both forms of the dialog.
        pages_->setTabVisible(pages_->indexOf(general_), false);
    }
    if (requestedPage == 2) pages_->setCurrentWidget(security_);
    const int remembered = Remembered();
    // The remembered page is used only when no page was requested (-1), and only if it is visible:
    // a remembered 0 is ignored while the general page is hidden.
    if (requestedPage == -1 && remembered >= 0 && remembered < pages_->count() &&
        pages_->isTabVisible(remembered))
        pages_->setCurrentIndex(remembered);
    // Filled in both forms of the dialog, also because it sets the window title.
    FillSecurityPage();
    if (generalPage) FillGeneralPage();
}

void TBaseFilePropDialog::done(int result) {
    // Without the general page Security is the only choice, so closing then does not overwrite the
    // page the person chose earlier.
    if (generalPage) Remembered() = pages_->currentIndex();
    QDialog::done(result);
}

void TBaseFilePropDialog::FillGeneralPage() {
    VARIANT fullName;
    VariantInit(&fullName);
    QString path;
    if (SUCCEEDED(document->get_FullName(&fullName)) && fullName.vt == VT_BSTR && fullName.bstrVal)
        path = QString::fromUtf16(fullName.bstrVal);
    VariantClear(&fullName);
    // Splits at the last "/": "forms/a.xml" gives the name "a.xml" and the path "forms". Without a
    // slash the position is -1, so the whole text is the name and the path stays empty.
    const qsizetype slash = path.lastIndexOf(u'/');
    fileName_->setText(path.mid(slash + 1));
    path_->setText(slash < 0 ? QString() : path.left(slash));
    template_->clear();
    pageCount_->setText(pagesCaption_ + u' ' +
                        QString::number(Number(&_XMLVrnDocument::get_PageCount, document)));
    encoding_->setText(encodingCaption_ + u' ' + Text(&_XMLVrnDocument::get_Encoding, document));
    namespaces_->setText(Text(&_XMLVrnDocument::get_RootNamespaceUri, document));
    ShowImageListIcon(generalImage_, imageList, documentKind <= 0 ? kXmlIcon : kFoIcon);
    id_->setText(idCaption_ + u' ' + Text(&_XMLVrnDocument::get_FormId, document));
    date_->setText(dateCaption_ + u' ' + Text(&_XMLVrnDocument::get_CreationDate, document));
}

void TBaseFilePropDialog::FillSecurityPage() {
    VARIANT fullName;
    VariantInit(&fullName);
    QString name;
    if (SUCCEEDED(document->get_FullName(&fullName)) && fullName.vt == VT_BSTR && fullName.bstrVal)
        name = QString::fromUtf16(fullName.bstrVal);
    VariantClear(&fullName);
    // Both parts go into a single arg call, so a "%2" within a file name is not taken for the
    // second placeholder.
    setWindowTitle(QStringLiteral("%1 - %2").arg(name.mid(name.lastIndexOf(u'/') + 1),
                                                 TranslatedCaption("sProperties")));

    // A negative count is treated as none, which keeps the loops below from running.
    const int count = std::max<LONG>(0, Number(&_XMLVrnDocument::get_SignatureCount, document));
    const int state = EffectiveState(document);
    ShowImageListIcon(stateImage_, imageList, SignatureStateIcon(state));
    stateText_->setText(GetDocStateCaption(state, count, documentKind));

    const bool form = documentKind >= 2;
    const QString blockText =
        form ? Text(&_XMLVrnDocument::get_SignatureText, document) : QString();
    // On forms with a data model the last signature, and every signature from the first
    // that the signature block flags, belong to the data and are not listed.
    int listedUpTo = count;
    // With four signatures the limit starts at 3; a flag on index 1 lowers it to 1, and only index
    // 0 can be listed.
    if (form && hasDataModel) {
        listedUpTo = count - 1;
        for (int i = 0; i < listedUpTo; ++i)
            if (CertificateFlag(document, i, kBlockFlag, -1)) {
                listedUpTo = i;
                break;
            }
    }
    signers_->clear();
    publisher_ = -1;
    for (int i = 0; i < count; ++i) {
        const QString subject = CertificateText(document, i, kSubject, -1);
        // The publisher is the signature whose whole subject equals the document's signature text,
        // looked for among the last two only; if both match, the later one stands. This comes
        // before the limit is tested, because the publisher's signature may lie beyond it.
        if (form && !blockText.isEmpty() && subject == blockText && i >= count - 2) {
            publisher_ = i;
            continue;
        }
        if (i >= listedUpTo) continue;
        auto* item = new QTreeWidgetItem(signers_, {CertificateText(document, i, kSubject, 0),
                                                    CertificateText(document, i, kValidTo, 0)});
        // Keeps the index the core knows the signature by, for ShowCertificate.
        item->setData(0, Qt::UserRole, i);
    }
    if (signers_->topLevelItemCount() > 0) {
        signers_->setCurrentItem(signers_->topLevelItem(0));
        signers_->setFocus();
    }
    publisherName_->setText(publisher_ >= 0 ? CertificateText(document, publisher_, kSubject, 0)
                                            : QString());
    publisherGroup_->setVisible(form);
    publisherInfo_->setEnabled(publisher_ >= 0);
    signers_->setEnabled(signers_->topLevelItemCount() > 0);
    // Called directly as well, so that the button and the signer's name are also right when the
    // list is empty and no row gets selected.
    SelectionChanged();
}

void TBaseFilePropDialog::SelectionChanged() {
    QTreeWidgetItem* item = signers_->currentItem();
    // An item can be current without being selected, so both are checked before its name is shown.
    const bool selected = item && item->isSelected();
    signerInfo_->setEnabled(selected);
    signerName_->setText(selected ? item->text(0) : QString());
}

void TBaseFilePropDialog::ShowCertificate(int index) {
    if (!document) return;
    document->ShowCertificate(reinterpret_cast<HWND>(winId()), index);
    // Brings the dialog back to the front with the focus once the core's call has returned.
    activateWindow();
    setFocus();
}

// Serves two uses: modal, where the buttons end the dialog with a result, and as a passing notice,
// which is hidden and kept for the next time.
TSignedInfoDialog::TSignedInfoDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SignedInfoDialog"));
    image_ = Named<QLabel>("ImageState");
    state_ = Named<QLabel>("LabelState");
    state_->setWordWrap(true);
    details_ = Named<QPushButton>("ButtonDetails", QStringLiteral("Detailes..."));
    ok_ = Named<QPushButton>("OK", QStringLiteral("sOK"));
    ok_->setDefault(true);
    timer_ = new QTimer(this);
    timer_->setInterval(kStateBoxMilliseconds);
    // Fires once per start, so each showing has to start it again.
    timer_->setSingleShot(true);
    auto* layout = new QGridLayout(this);
    layout->addWidget(image_, 0, 0);
    layout->addWidget(state_, 0, 1, 1, 2);
    layout->addWidget(details_, 1, 1);
    layout->addWidget(ok_, 1, 2);
    TranslateDialog(this);
    connect(timer_, &QTimer::timeout, this, [this] { hide(); });
    connect(details_, &QPushButton::clicked, this, [this] { Details(); });
    connect(ok_, &QPushButton::clicked, this, [this] {
        // Stopped first, so that a pending timeout cannot hide the box in a later showing.
        timer_->stop();
        if (modal)
            reject();
        else
            hide();
    });
}

// Reads the document anew at every showing, since the same box is used again for other documents
// and states. Without a document it shows state 0 with no signatures.
void TSignedInfoDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowTitle(TranslatedCaption("sAppTitlePennet"));
    const int count =
        document ? std::max<LONG>(0, Number(&_XMLVrnDocument::get_SignatureCount, document)) : 0;
    const int state = document ? EffectiveState(document) : 0;
    state_->setText(GetDocStateCaption(state, count, documentKind));
    ShowImageListIcon(image_, imageList, SignatureStateIcon(state));
    // A modal box waits for the person; only the notice hides after its ten seconds.
    if (!modal) timer_->start();
}

// A modal box reports the wish through detailsRequested and its accepted result. The notice has no
// waiting caller, so it posts a message to the owner window; posting returns at once, and the box
// is hidden without waiting for the properties to be shown.
void TSignedInfoDialog::Details() {
    detailsRequested = true;
    timer_->stop();
    if (modal) {
        accept();
        return;
    }
    if (ownerWindow) PostMessageW(ownerWindow, WM_PENNET_SIGNATURE_PROPERTIES, 0, 0);
    hide();
}

namespace {
// The box is a child of the main window and is deleted with it; the QPointer then turns null, so
// the next use makes a new box instead of touching a dead one.
QPointer<TSignedInfoDialog>& StateBox() {
    static QPointer<TSignedInfoDialog> box;
    return box;
}
} // namespace

TSignedInfoDialog* DocumentStateBox() {
    return StateBox().data();
}

// Returns true when the box was shown. Otherwise the result is false, and an unsigned document
// that is no form gets the focus in its view.
bool ShowDocumentState(QWidget* mainWindow, HWND mainWindowHandle, _XMLVrnDocument* document,
                       TKTBImageList* imageList, int documentKind, bool hasDataModel) {
    if (!document) return false;
    const bool form = documentKind >= 2;
    const LONG state = Number(&_XMLVrnDocument::get_SignatureState, document);
    // On a form with a data model the last signature belongs to the data, so a single one leaves
    // nothing to report: no box is shown and the focus is not moved.
    if (form && hasDataModel && Number(&_XMLVrnDocument::get_SignatureCount, document) == 1)
        return false;
    // Tests the state as the core gives it, not the effective one: a plain document with state 0
    // gets no box even if it has signatures, while a form gets one in any state.
    if (state != 0 || form) {
        if (!StateBox()) StateBox() = new TSignedInfoDialog(mainWindow);
        TSignedInfoDialog* box = StateBox();
        box->imageList = imageList;
        box->document = document;
        box->documentKind = documentKind;
        box->ownerWindow = mainWindowHandle;
        box->modal = false;
        box->detailsRequested = false;
        // Showing a visible window again raises no show event, so the box is hidden first; the
        // event then refreshes the texts and restarts the timer.
        box->hide();
        box->show();
        return true;
    }
    _XMLVrnView* view = nullptr;
    if (SUCCEEDED(document->get_View(&view)) && view) {
        view->SetFocus();
        // get_View hands over a reference, which is given back here.
        view->Release();
    }
    return false;
}

void HideDocumentState() {
    // Does nothing when no box exists or it is already hidden. The box itself is kept for the next
    // ShowDocumentState.
    if (TSignedInfoDialog* box = StateBox(); box && box->isVisible()) {
        box->Timer()->stop();
        box->hide();
    }
}
