// The transaction box: after a cancelled or failed exchange with the social-security
// service, the transaction's id (needed to ask for its state later), when the exchange
// began and ended, and a comment saying what to do next. The id can be copied to the
// clipboard.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TSendCSSZCanceledDialog : public QDialog {
public:
    explicit TSendCSSZCanceledDialog(QWidget* parent = nullptr);

    // Given before the box shows: its caption (the exchange's last message; the box's own
    // title when empty), the key of the comment, the times and the id.
    void SetCaption(const QString& caption) { caption_ = caption; }
    void SetCommentKey(const QString& key) { commentKey_ = key; }
    void SetTimes(const QString& start, const QString& end);
    void SetTransactionId(const QString& id) { transactionId_ = id; }

    QLabel* Comment() const { return comment_; }
    QLabel* TimeStart() const { return timeStart_; }
    QLabel* TimeEnd() const { return timeEnd_; }
    QLineEdit* TransactionIdEdit() const { return transactionIdEdit_; }
    QPushButton* CopyButton() const { return copy_; }

    // "ButtonCopyID": selects the whole id and copies it to the clipboard.
    void CopyId();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString caption_, commentKey_, start_, end_, transactionId_;
    bool shown_ = false;
    QLabel* comment_;
    QLabel* timeStart_;
    QLabel* timeEnd_;
    QLineEdit* transactionIdEdit_;
    QPushButton* copy_;
};
