// Edit > Go To...: asks for the page to show, from 1 to the document's page count.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class UpDownControl;

class TGoToPageBox : public QDialog {
public:
    explicit TGoToPageBox(QWidget* parent = nullptr);

    // Set by the caller before the box is shown; each at least 1.
    void SetPageCount(int count);
    void SetCurrentPage(int page);
    // The page chosen (after OK).
    int Page() const;

    QLineEdit* EditPage() const { return editPage_; }
    UpDownControl* UpDownPage() const { return upDownPage_; }
    QPushButton* ButtonOK() const { return ok_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EditPageChange();

    int pageCount_ = 1;
    int currentPage_ = 1;
    QLineEdit* editPage_;
    UpDownControl* upDownPage_;
    QPushButton* ok_;
};

// Shows the box modally; true with the chosen page when it was closed with OK.
bool AskGoToPage(QWidget* owner, int pageCount, int currentPage, int& page);
