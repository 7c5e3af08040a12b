#pragma once

#include <QWidget>

class BackendEndpoint;
class InlineSpinner;
class PreferencesViewModel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class XApiConnectModel;

// "X account": the sign-in block the plug-ins pane shows under the "x_api" plug-in's settings
// form. It reads the account's state from the backend each time it comes on screen.
class XApiConnectSection : public QWidget
{
    Q_OBJECT
public:
    // The backend is the settings window's (the view model's endpoint).
    explicit XApiConnectSection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);
    explicit XApiConnectSection(BackendEndpoint* backend, QWidget* parent = nullptr);

    XApiConnectModel* model() const { return m_model; }

    QPushButton* connectButton() const { return m_connect; }
    QPushButton* disconnectButton() const { return m_disconnect; }
    QPushButton* copySignInLinkButton() const { return m_copyLink; }
    QWidget* callbackPanel() const { return m_callbackPanel; }
    QLabel* callbackLabel() const { return m_callbackURL; }
    QLabel* statusLine() const { return m_statusLine; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* expiryLabel() const { return m_expiry; }
    QLabel* outcomeLabel() const { return m_outcome; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void refresh();

    XApiConnectModel* m_model = nullptr;
    QWidget* m_callbackPanel = nullptr;
    QLabel* m_callbackURL = nullptr;
    QWidget* m_loadingRow = nullptr;
    QWidget* m_connectedBox = nullptr;
    QWidget* m_notConnectedBox = nullptr;
    QLabel* m_statusLine = nullptr;
    QLabel* m_expiry = nullptr;
    QPushButton* m_disconnect = nullptr;
    QLabel* m_notConnected = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_copyLink = nullptr;
    QLabel* m_outcome = nullptr;
    QWidget* m_waitingRow = nullptr;
    QWidget* m_logPanel = nullptr;
    QLabel* m_logTitle = nullptr;
    QVBoxLayout* m_logLines = nullptr;
    QList<QLabel*> m_secondary;
};
