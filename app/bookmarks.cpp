/*
 * Lists a document's bookmark ids in a dialog and makes the view jump to the chosen one. The base
 * class creates the list and the close button, and the derived class lays them out and adds the
 * jump. Each showing reads the ids anew from the core, and each jump asks the client for its
 * current mode again. Core errors are caught and reported here, so the dialog stays open after
 * one.
 */
#include "bookmarks.h"

#include "corecall.h"
#include "dialogparts.h"
#include "uistrings.h"
#include "xmlobject.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

constexpr QSize kClientSize(392, 280);
// The dialog is not made smaller than this.
constexpr int kSmallestSide = 201;

// The ids of the document's bookmarks, in their order ("|" between them).
QStringList BookmarkIds(TXMLObject& client) {
    // Without a mode the answer is an empty list, the same as for a document that has no
    // bookmarks.
    const _com_ptr_t<_XMLVrnMode> mode = client.GetMode();
    if (!mode) return {};
    BSTR list = nullptr;
    CheckCoreCall(mode->get_ElementIdList(&list));
    // Empty parts are dropped: "a||b" gives two ids and an empty text none.
    return TakeBstr(list).split(u'|', Qt::SkipEmptyParts);
}

} // namespace

// The widgets are only created here; the derived class must put them into a layout.
TBookmarks::TBookmarks(TXMLObject& client, QWidget* parent) : QDialog(parent), client_(client) {
    setWindowTitle(QStringLiteral("sBookmarksCaption"));
    idListBox_ = Named<QListWidget>("IDListBox");
    close_ = Named<QPushButton>("Close", QStringLiteral("sClose"));
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    resize(kClientSize);
}

TGoToBookmark::TGoToBookmark(TXMLObject& client, QWidget* parent) : TBookmarks(client, parent) {
    setWindowTitle(QStringLiteral("sGoToBookmarkCaption"));
    goTo_ = Named<QPushButton>("GoTo", QStringLiteral("sGoToButton"));
    goTo_->setDefault(true);
    statusBar_ = Named<QStatusBar>("StatusBar");
    statusBar_->setSizeGripEnabled(true);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(goTo_);
    buttons->addWidget(close_);
    buttons->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(idListBox_, 1); // follows the dialog's size on every side
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addLayout(row, 1);
    layout->addWidget(statusBar_);
    setMinimumSize(kSmallestSide, kSmallestSide);
    // This follows the layout, which has made the widgets children of the dialog by now.
    TranslateDialog(this);

    connect(idListBox_, &QListWidget::itemSelectionChanged, this,
            [this] { goTo_->setEnabled(!idListBox_->selectedItems().isEmpty()); });
    connect(idListBox_, &QListWidget::itemDoubleClicked, this, [this] { GoTo(); });
    connect(goTo_, &QPushButton::clicked, this, [this] { GoTo(); });
    // Centres the dialog on its owner: at 392 by 280 its own centre is (195, 139), so an owner
    // centred at (600, 400) puts it at (405, 261).
    if (parent) move(parent->geometry().center() - rect().center());
}

void TGoToBookmark::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TGoToBookmark::FormActivate() {
    idListBox_->clear();
    QStringList ids;
    try {
        ids = BookmarkIds(client_);
    } catch (const _com_error& error) {
        // After a reported error the ids are still empty, so the code below disables the button as
        // for an empty list.
        ReportCoreError(error);
    }
    idListBox_->addItems(ids);
    if (ids.isEmpty()) {
        goTo_->setEnabled(false);
        return;
    }
    // With a row selected from the start, Enter on the default button jumps at once.
    idListBox_->setCurrentRow(0);
    goTo_->setEnabled(true);
}

void TGoToBookmark::GoTo() {
    const QList<QListWidgetItem*> selected = idListBox_->selectedItems();
    if (selected.isEmpty()) return;
    const _com_ptr_t<_XMLVrnMode> mode = client_.GetMode();
    if (!mode) return;
    const QString id = selected.front()->text();
    BSTR target = NewBstr(id);
    const HRESULT hr = mode->JumpToTarget(target);
    // Freed before the result is checked, because the check may throw.
    SysFreeString(target);
    try {
        CheckCoreCall(hr);
    } catch (const _com_error& error) {
        ReportCoreError(error);
    }
}

int ShowBookmarks(QWidget* owner, TXMLObject& client) {
    TGoToBookmark dialog(client, owner);
    return dialog.exec();
}
