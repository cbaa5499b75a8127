// The proxy server that every transfer of the program goes through, and the network
// settings dialog. The flag and the address are kept with the main window's settings;
// the credentials only for the run.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

struct ProxySettings {
    bool proxySet = false;
    QString address; // a host, or a host and a port joined by ":"
    bool authentication = false;
    QString user;
    QString password;
};

// The run's settings, read and written by the send dialogs and the preferences.
ProxySettings& Proxy();
// The address every transfer uses: empty unless the proxy is set.
QString GetProxyURL();
void SetProxyAddress(const QString& address);
QString GetProxyAddress();

// An edit and its label usable or not: the edit takes the window colour while it can be
// used, the button face while not (the network and send dialogs' credentials).
void EnableEdit(QLineEdit* edit, QLabel* label, bool enabled);

class TNetSetDialog : public QDialog {
public:
    explicit TNetSetDialog(QWidget* parent = nullptr);

    // Ports are 1 to 65535; OK waits for a valid one (or none).
    QLineEdit* PortEdit() const { return port_; }

    // Stores the choices in the run's settings.
    void accept() override;

private:
    void ApplyEnabling();

    QRadioButton* systemSettings_;
    QRadioButton* useProxy_;
    QRadioButton* neverUse_;
    QLabel* addressLabel_;
    QLineEdit* address_;
    QLabel* portLabel_;
    QLineEdit* port_;
    QCheckBox* authentication_;
    QLabel* userLabel_;
    QLineEdit* user_;
    QLabel* passwordLabel_;
    QLineEdit* password_;
    QPushButton* ok_;
};
