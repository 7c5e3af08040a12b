#include "settings/BrowserExtensionSection.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "platform/SecretClipboard.h"
#include "settings/PrefsFormText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

const QString kExtensionSettingsPath = QStringLiteral("/browser_extension/settings");
const QString kExtensionStatusPath = QStringLiteral("/browser_extension/status");
constexpr int kCopiedConfirmationMs = 1500;
constexpr std::chrono::seconds kExtensionSettingsTimeout{20};

bool extensionReplyFlag(const QJsonValue& value, bool fallback)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    return fallback;
}

QString extensionPinnedID(const QJsonObject& reply)
{
    const QJsonValue pinned = reply.value(QStringLiteral("pinned_extension_id"));
    return pinned.isString() ? pinned.toString() : QString();
}

QString extensionCaptureStatus(bool enabled, bool afterChange)
{
    if (!enabled)
        return QStringLiteral("Agent browser capture is disabled.");
    if (afterChange)
        return QStringLiteral("Agent browser capture is enabled. The extension will still ask before opening each URL.");
    return QStringLiteral("Agent browser capture is enabled.");
}

// Two buttons side by side at the start of a line of `column`.
void addExtensionButtons(QVBoxLayout* column, QPushButton* first, QPushButton* second)
{
    auto* line = new QHBoxLayout();
    line->setSpacing(12);
    line->addWidget(first);
    line->addWidget(second);
    line->addStretch(1);
    column->addLayout(line);
}

// A change of the extension settings, sent once the backend is up.
PaneRequest extensionSettingsChange(const QJsonObject& body)
{
    return PaneRequest{.path = kExtensionSettingsPath, .body = body, .timeout = kExtensionSettingsTimeout};
}

// The settings the backend holds after a change; nothing when it did not take it.
std::optional<QJsonObject> extensionSettingsReply(const BackendReply& reply)
{
    const std::optional<QJsonValue> json = reply.json();
    if (reply.status != 200 || !json || !json->isObject())
        return std::nullopt;
    return json->toObject();
}

} // namespace

BrowserExtensionSection::BrowserExtensionSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_preferences(viewModel),
      m_requests(std::make_unique<PaneAction>(PaneActionFields{},
                                              [this] { return m_viewModel ? m_viewModel->backend() : nullptr; }, nullptr,
                                              PaneAction::Overlap::Allowed))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(PrefsFormText::note(tr("Use the Kavo Capture browser extension to send visible text from "
                                             "logged-in browser pages to Kavo when normal webpage reading is blocked."),
                                          this));

    m_connected = new QWidget(this);
    auto* connected = new QVBoxLayout(m_connected);
    connected->setContentsMargins(0, 0, 0, 0);
    auto* baseRow = new QFormLayout();
    m_baseURL = PrefsFormText::selectable(PrefsFormText::note(QString(), m_connected));
    baseRow->addRow(tr("API base URL"), m_baseURL);
    connected->addLayout(baseRow);
    m_copyBaseURL = new QPushButton(tr("Copy API base URL"), m_connected);
    m_copyToken = new QPushButton(tr("Copy auth token"), m_connected);
    addExtensionButtons(connected, m_copyBaseURL, m_copyToken);
    m_copiedLine = PrefsFormText::help(QString(), m_connected);
    m_copiedLine->hide();
    connected->addWidget(m_copiedLine);
    column->addWidget(m_connected);
    m_startHint = PrefsFormText::note(tr("Start the backend to copy the extension setup values."), this);
    column->addWidget(m_startHint);

    column->addWidget(PrefsFormText::selectable(PrefsFormText::help(
        tr("Load the unpacked extension from browser_extension/kavo-capture, then paste the copied values into its "
           "options page."),
        this)));
    auto* divider = new QFrame(this);
    divider->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    column->addWidget(divider);

    PreferenceDeclaration capture{QStringLiteral("agent_capture_enabled"), false,
                                  tr("Allow agent to open URLs in my browser")};
    capture.section = QStringLiteral("browser_extension");
    capture.read = [](const QJsonValue& stored) { return QJsonValue(extensionReplyFlag(stored, false)); };
    // Sent to the extension settings' route, not saved as a preference.
    capture.savedBy = [this] { captureToggled(); };
    m_capture = declaredCheckBox(&m_preferences, m_preferences.add(capture, m_captureEnabled), this);
    // Until the store's values are in, the switch shows nothing the user could change.
    m_capture->setEnabled(false);
    column->addWidget(m_capture);
    column->addWidget(PrefsFormText::selectable(PrefsFormText::help(
        tr("High-trust feature: every agent-requested URL still requires confirmation in the extension. Sensitive "
           "domains are blocked. Treat this like granting browser autofill access."),
        this)));
    auto* pinnedRow = new QFormLayout();
    m_pinned = PrefsFormText::selectable(PrefsFormText::note(QString(), this));
    pinnedRow->addRow(tr("Pinned extension"), m_pinned);
    column->addLayout(pinnedRow);
    m_refresh = new QPushButton(tr("Refresh capture status"), this);
    m_forget = new QPushButton(tr("Forget extension binding"), this);
    addExtensionButtons(column, m_refresh, m_forget);
    m_statusLine = PrefsFormText::selectable(PrefsFormText::help(QString(), this));
    m_statusLine->hide();
    column->addWidget(m_statusLine);

    connect(m_copyBaseURL, &QPushButton::clicked, this,
            [this] { copyValue(m_baseURL->text(), QStringLiteral("base URL"), false); });
    connect(m_copyToken, &QPushButton::clicked, this, [this] {
        const auto connection = m_viewModel ? m_viewModel->backendConnection() : std::nullopt;
        copyValue(connection ? connection->second : QString(), QStringLiteral("auth token"), true);
    });
    connect(m_refresh, &QPushButton::clicked, this, &BrowserExtensionSection::refreshStatus);
    connect(m_forget, &QPushButton::clicked, this, &BrowserExtensionSection::forgetBinding);
    if (m_viewModel)
        connect(m_viewModel, &PreferencesViewModel::backendChanged, this, &BrowserExtensionSection::refreshConnection);
    setPinnedID(QString());
    refreshConnection();
}

BrowserExtensionSection::~BrowserExtensionSection() = default;

std::optional<QString> BrowserExtensionSection::extensionBaseURL(const QUrl& backendBaseURL)
{
    if (!backendBaseURL.isValid() || backendBaseURL.scheme().isEmpty())
        return std::nullopt;
    QUrl url = backendBaseURL;
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPath(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid())
        return std::nullopt;
    QString text = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    return text;
}

void BrowserExtensionSection::refreshConnection()
{
    const auto connection = m_viewModel ? m_viewModel->backendConnection() : std::nullopt;
    const std::optional<QString> base = connection ? extensionBaseURL(connection->first) : std::nullopt;
    m_connected->setVisible(base.has_value());
    m_startHint->setVisible(!base);
    m_baseURL->setText(base.value_or(QString()));
}

void BrowserExtensionSection::loadValues(const QString& pinnedID)
{
    m_preferences.load();
    setPinnedID(pinnedID);
    m_hydrated = true;
    m_capture->setEnabled(true);
    refreshConnection();
}

void BrowserExtensionSection::setCaptureQuietly(bool enabled)
{
    m_captureEnabled = enabled;
    const QSignalBlocker quiet(m_capture);
    m_capture->setChecked(enabled);
}

void BrowserExtensionSection::setPinnedID(const QString& id)
{
    m_pinned->setText(id.isEmpty() ? tr("Not pinned yet") : id);
    m_forget->setEnabled(!id.isEmpty());
}

void BrowserExtensionSection::setStatus(const std::optional<QString>& text)
{
    m_status = text;
    PrefsFormText::setMessage(m_statusLine, text.value_or(QString()));
}

void BrowserExtensionSection::setCopied(const std::optional<QString>& label)
{
    m_copied = label;
    PrefsFormText::setMessage(m_copiedLine, label ? tr("Copied %1.").arg(*label) : QString());
}

void BrowserExtensionSection::copyValue(const QString& value, const QString& label, bool secret)
{
    copyTextToClipboard(value, secret, kTokenClipboardLifetimeMs);
    setCopied(label);
    const quint64 generation = ++m_copyGeneration;
    QTimer::singleShot(kCopiedConfirmationMs, this, [this, generation, label] {
        // A later copy of the same label starts its own full interval.
        if (generation == m_copyGeneration && m_copied == label)
            setCopied(std::nullopt);
    });
}

void BrowserExtensionSection::captureToggled()
{
    if (!m_hydrated)
        return;
    const bool enabled = m_captureEnabled;
    m_requests->run(PaneAction::quietly([this, enabled](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> sending = sendCapture(token, enabled);
        co_await token.task(std::move(sending));
        emit requestFinished();
    }));
}

QCoro::Task<> BrowserExtensionSection::sendCapture(CancelToken token, bool enabled)
{
    const PaneRequest change = extensionSettingsChange(QJsonObject{{QStringLiteral("agent_capture_enabled"), enabled}});
    QCoro::Task<BackendReply> posting = m_requests->send(token, change);
    const BackendReply sent = co_await token.task(std::move(posting));
    const std::optional<QJsonObject> reply = extensionSettingsReply(sent);
    if (!reply) {
        setStatus(QStringLiteral("Could not update agent browser capture."));
        // The switch goes back to the value it had before the user's change.
        setCaptureQuietly(!m_captureEnabled);
        co_return;
    }
    setCaptureQuietly(extensionReplyFlag(reply->value(QStringLiteral("agent_capture_enabled")), enabled));
    const QJsonValue pinned = reply->value(QStringLiteral("pinned_extension_id"));
    if (pinned.isString())
        setPinnedID(pinned.toString());
    setStatus(extensionCaptureStatus(m_captureEnabled, true));
}

void BrowserExtensionSection::refreshStatus()
{
    m_requests->run(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        PreferencesViewModel* model = m_viewModel;
        std::optional<QJsonValue> reply;
        if (model) {
            QCoro::Task<std::optional<QJsonValue>> request = model->requestJSON(token, kExtensionStatusPath);
            reply = co_await token.task(std::move(request));
        }
        if (!reply || !reply->isObject()) {
            setStatus(QStringLiteral("Could not read browser extension status."));
        } else {
            const QJsonObject object = reply->toObject();
            setPinnedID(extensionPinnedID(object));
            // Not quiet: a value that differs from the switch goes back to the backend as a change.
            const bool enabled = extensionReplyFlag(object.value(QStringLiteral("agent_capture_enabled")), false);
            if (enabled != m_capture->isChecked())
                m_capture->setChecked(enabled);
            m_captureEnabled = enabled;
            setStatus(extensionCaptureStatus(enabled, false));
        }
        emit requestFinished();
    }));
}

void BrowserExtensionSection::forgetBinding()
{
    m_requests->run(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        const QJsonObject forget{{QStringLiteral("forget_extension_binding"), true}};
        const PaneRequest change = extensionSettingsChange(forget);
        QCoro::Task<BackendReply> posting = m_requests->send(token, change);
        const BackendReply sent = co_await token.task(std::move(posting));
        const std::optional<QJsonObject> reply = extensionSettingsReply(sent);
        if (!reply) {
            setStatus(QStringLiteral("Could not forget extension binding."));
        } else {
            setPinnedID(extensionPinnedID(*reply));
            setStatus(QStringLiteral("Extension binding cleared. The next valid extension request will pin a new ID."));
        }
        emit requestFinished();
    }));
}
