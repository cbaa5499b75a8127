// File > Open URL...: asks for the address of a document to open, offering the last ten
// addresses opened this way.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QComboBox;
class QPushButton;
class TRecentList;

class TOpenURLBox : public QDialog {
public:
    static constexpr int kRecentAddresses = 10;

    explicit TOpenURLBox(QWidget* parent = nullptr);
    ~TOpenURLBox() override;

    // The settings root (per user) under which "RecentURL" keeps the addresses; the
    // product family's designer root unless set.
    void SetSettingsRoot(const QString& root) { settingsRoot_ = root; }
    // The address shown when the box opens; the one chosen after OK.
    const QString& Address() const { return address_; }
    void SetAddress(const QString& address) { address_ = address; }

    QComboBox* ComboBoxURL() const { return comboBoxURL_; }
    QPushButton* ButtonOK() const { return ok_; }

    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString settingsRoot_;
    QString address_;
    std::unique_ptr<TRecentList> recent_; // while shown
    QComboBox* comboBoxURL_;
    QPushButton* ok_;
};

// The designer edition's settings root, the box's default.
QString DesignerSettingsRoot();

// Shows the box modally with the settings root; true with the chosen address, trimmed,
// when it was closed with OK.
bool AskOpenURL(QWidget* owner, const QString& settingsRoot, QString& address);
