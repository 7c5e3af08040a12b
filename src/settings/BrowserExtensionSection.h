#pragma once

#include "app/DeclaredPreferences.h"
#include "platform/OwnedTask.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class PaneAction;
class PreferencesViewModel;
class QCheckBox;
class QLabel;
class QPushButton;

// The Network pane's "Browser Extension" section: the two values the capture extension needs
// (copied to the clipboard), the agent-capture switch and the pinned extension binding.
class BrowserExtensionSection : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserExtensionSection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);
    ~BrowserExtensionSection() override;

    // Base URL the extension calls: the backend's scheme and port on 127.0.0.1, no path, no
    // trailing slash; nothing when `backendBaseURL` is not a usable URL.
    static std::optional<QString> extensionBaseURL(const QUrl& backendBaseURL);
    // How long a copied token may stay on the clipboard while it is unchanged.
    static constexpr int kTokenClipboardLifetimeMs = 60000;

    // Values from the store's "browser_extension" (the switch read by its declaration); sends nothing.
    void loadValues(const QString& pinnedID);
    // Shows the copy controls or the start-the-backend hint for the backend as it is now.
    void refreshConnection();

    void copyValue(const QString& value, const QString& label, bool secret);
    void refreshStatus();
    void forgetBinding();

    bool captureEnabled() const { return m_captureEnabled; }
    std::optional<QString> statusText() const { return m_status; }
    QCheckBox* captureSwitch() const { return m_capture; }
    QPushButton* copyTokenButton() const { return m_copyToken; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* forgetButton() const { return m_forget; }
    QLabel* baseURLLabel() const { return m_baseURL; }
    QLabel* startBackendHint() const { return m_startHint; }
    QLabel* pinnedLabel() const { return m_pinned; }
    QLabel* copiedLine() const { return m_copiedLine; }
    QLabel* statusLine() const { return m_statusLine; }

signals:
    void requestFinished();

private:
    void captureToggled();
    QCoro::Task<> sendCapture(CancelToken token, bool enabled);
    void setCaptureQuietly(bool enabled);
    void setPinnedID(const QString& id);
    void setStatus(const std::optional<QString>& text);
    void setCopied(const std::optional<QString>& label);

    QPointer<PreferencesViewModel> m_viewModel;
    bool m_hydrated = false;
    bool m_captureEnabled = false;
    // The capture switch, read from the store and sent to the extension settings' route.
    DeclaredPreferences m_preferences;
    std::optional<QString> m_copied;
    std::optional<QString> m_status;
    quint64 m_copyGeneration = 0;

    QWidget* m_connected = nullptr;
    QLabel* m_baseURL = nullptr;
    QPushButton* m_copyBaseURL = nullptr;
    QPushButton* m_copyToken = nullptr;
    QLabel* m_copiedLine = nullptr;
    QLabel* m_startHint = nullptr;
    QCheckBox* m_capture = nullptr;
    QLabel* m_pinned = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_forget = nullptr;
    QLabel* m_statusLine = nullptr;
    // Declared last: cancelled before the rest goes.
    std::unique_ptr<PaneAction> m_requests;
};
