// Edit > Go To Bookmarks...: the list of the form's bookmark ids, each a place the view
// can jump to. The dialog stays open for several jumps until it is closed.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class QStatusBar;
class TXMLObject;

// The list of ids of a client object's document with a "Close" button.
class TBookmarks : public QDialog {
public:
    // The client is the caller's and outlives the dialog.
    TBookmarks(TXMLObject& client, QWidget* parent = nullptr);

    QListWidget* IDListBox() const { return idListBox_; }
    QPushButton* ButtonClose() const { return close_; }

protected:
    TXMLObject& client_;
    QListWidget* idListBox_;
    QPushButton* close_;
};

class TGoToBookmark : public TBookmarks {
public:
    TGoToBookmark(TXMLObject& client, QWidget* parent = nullptr);

    QPushButton* ButtonGoTo() const { return goTo_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void GoTo();

    QPushButton* goTo_;
    QStatusBar* statusBar_;
};

// Shows the go-to-bookmark dialog modally for the client object; answers how it was
// closed (QDialog::Rejected by "Close").
int ShowBookmarks(QWidget* owner, TXMLObject& client);
