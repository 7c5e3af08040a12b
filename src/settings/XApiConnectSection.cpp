#include "settings/XApiConnectSection.h"

#include "app/PreferencesViewModel.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/MCPPaneText.h"
#include "settings/XApiConnectModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QWidget* xTintedPanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 8, 8, 8);
    return panel;
}

QWidget* xSpinnerRow(const QString& text, QWidget* parent, QList<QLabel*>& secondary)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* spinner = new InlineSpinner(row);
    spinner->setFixedSize(14, 14);
    layout->addWidget(spinner);
    QLabel* label = MCPPaneText::label(text, MCPPaneText::Style::Caption, row);
    secondary.append(label);
    layout->addWidget(label, 1);
    return row;
}

// The column of a connection state's box: its first line a named mark (drawn on each refresh)
// beside `status`.
QVBoxLayout* xStatusColumn(QWidget* box, const char* markName, QLabel* status)
{
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout();
    line->setSpacing(6);
    auto* mark = new QLabel(box);
    mark->setObjectName(QLatin1String(markName));
    line->addWidget(mark);
    line->addWidget(status, 1);
    column->addLayout(line);
    return column;
}

// Buttons at the start of a line of `column`.
void xButtonLine(QVBoxLayout* column, const QList<QPushButton*>& buttons)
{
    auto* line = new QHBoxLayout();
    for (QPushButton* button : buttons)
        line->addWidget(button);
    line->addStretch(1);
    column->addLayout(line);
}

} // namespace

XApiConnectSection::XApiConnectSection(PreferencesViewModel* viewModel, QWidget* parent)
    : XApiConnectSection(viewModel ? viewModel->backend() : static_cast<BackendEndpoint*>(nullptr), parent)
{
}

XApiConnectSection::XApiConnectSection(BackendEndpoint* backend, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("XApiConnectSection"));
    m_model = new XApiConnectModel(backend, this);
    m_model->setActivator([this] {
        // Best effort: window managers may refuse to move focus.
        if (QWidget* top = window()) {
            top->raise();
            top->activateWindow();
        }
    });
    build();
    connect(m_model, &XApiConnectModel::changed, this, &XApiConnectSection::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { refresh(); });
    refresh();
}

void XApiConnectSection::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);
    column->addWidget(MCPPaneText::label(tr("X account"), MCPPaneText::Style::Headline, this));

    m_callbackPanel = xTintedPanel(this, "callbackPanel");
    auto* panelColumn = static_cast<QVBoxLayout*>(m_callbackPanel->layout());
    panelColumn->setSpacing(4);
    panelColumn->addWidget(MCPPaneText::label(tr("Portal callback URL (register exactly)"), MCPPaneText::Style::CaptionSemibold,
                                              m_callbackPanel));
    m_callbackURL = MCPPaneText::label(QString(), MCPPaneText::Style::Caption2Mono, m_callbackPanel);
    m_callbackURL->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panelColumn->addWidget(m_callbackURL);
    auto* copyCallback = new QPushButton(tr("Copy callback URL"), m_callbackPanel);
    xButtonLine(panelColumn, {copyCallback});
    column->addWidget(m_callbackPanel);

    m_loadingRow = xSpinnerRow(tr("Checking connection…"), this, m_secondary);
    column->addWidget(m_loadingRow);

    m_connectedBox = new QWidget(this);
    m_statusLine = MCPPaneText::label(QString(), MCPPaneText::Style::Subheadline, m_connectedBox);
    QVBoxLayout* connectedColumn = xStatusColumn(m_connectedBox, "checkmark", m_statusLine);
    m_expiry = MCPPaneText::label(QString(), MCPPaneText::Style::Caption, m_connectedBox);
    m_secondary.append(m_expiry);
    connectedColumn->addWidget(m_expiry);
    m_disconnect = new QPushButton(tr("Disconnect"), m_connectedBox);
    xButtonLine(connectedColumn, {m_disconnect});
    column->addWidget(m_connectedBox);

    m_notConnectedBox = new QWidget(this);
    m_notConnected = MCPPaneText::label(tr("Not connected"), MCPPaneText::Style::Subheadline, m_notConnectedBox);
    QVBoxLayout* notColumn = xStatusColumn(m_notConnectedBox, "exclamation", m_notConnected);
    m_hint = MCPPaneText::label(QString(), MCPPaneText::Style::Caption, m_notConnectedBox);
    notColumn->addWidget(m_hint);
    m_connect = new QPushButton(m_notConnectedBox);
    m_copyLink = new QPushButton(tr("Copy sign-in link"), m_notConnectedBox);
    xButtonLine(notColumn, {m_connect, m_copyLink});
    column->addWidget(m_notConnectedBox);

    m_outcome = MCPPaneText::label(QString(), MCPPaneText::Style::Caption, this);
    column->addWidget(m_outcome);
    m_waitingRow = xSpinnerRow(tr("Waiting for sign-in in your browser…"), this, m_secondary);
    column->addWidget(m_waitingRow);

    m_logPanel = xTintedPanel(this, "connectionLog");
    auto* logColumn = static_cast<QVBoxLayout*>(m_logPanel->layout());
    logColumn->setSpacing(2);
    m_logTitle = MCPPaneText::label(tr("Connection log"), MCPPaneText::Style::CaptionSemibold, m_logPanel);
    m_secondary.append(m_logTitle);
    logColumn->addWidget(m_logTitle);
    auto* lines = new QWidget(m_logPanel);
    m_logLines = new QVBoxLayout(lines);
    m_logLines->setContentsMargins(0, 0, 0, 0);
    m_logLines->setSpacing(2);
    logColumn->addWidget(lines);
    column->addWidget(m_logPanel);
    column->addStretch(1);

    connect(copyCallback, &QPushButton::clicked, m_model, &XApiConnectModel::copyCallbackURL);
    connect(m_connect, &QPushButton::clicked, m_model, &XApiConnectModel::startOAuth);
    connect(m_disconnect, &QPushButton::clicked, m_model, &XApiConnectModel::disconnect);
    connect(m_copyLink, &QPushButton::clicked, m_model, &XApiConnectModel::copySignInLink);
}

void XApiConnectSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->loadStatus();
}

void XApiConnectSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->cancelStatusLoad();
}

void XApiConnectSection::refresh()
{
    const XApiConnectModel::State& state = m_model->state();
    const bool connected = state.isConnected();
    for (QLabel* label : std::as_const(m_secondary))
        MCPPaneText::setColor(label, MCPPaneText::secondary());
    setPaletteColor(m_callbackPanel, QPalette::Window, withAlpha(MCPPaneText::orange(), 0.08));
    setPaletteColor(m_logPanel, QPalette::Window, withAlpha(MCPPaneText::primary(), 0.04));

    m_callbackPanel->setVisible(!connected && !state.isLoading);
    m_callbackURL->setText(state.portalCallbackURL());
    m_loadingRow->setVisible(state.isLoading);
    m_connectedBox->setVisible(!state.isLoading && connected);
    m_notConnectedBox->setVisible(!state.isLoading && !connected);

    if (auto* check = m_connectedBox->findChild<QLabel*>(QStringLiteral("checkmark")))
        check->setPixmap(SymbolIcon::icon(QStringLiteral("checkmark.circle.fill")).pixmap(14, 14));
    if (auto* mark = m_notConnectedBox->findChild<QLabel*>(QStringLiteral("exclamation")))
        mark->setPixmap(SymbolIcon::icon(QStringLiteral("exclamationmark.circle.fill")).pixmap(14, 14));
    m_statusLine->setText(tr("Connected as @") + state.connectedUsername());
    MCPPaneText::setColor(m_statusLine, MCPPaneText::green());
    const QString expiry = state.tokenExpiryText();
    m_expiry->setText(expiry);
    m_expiry->setVisible(!expiry.isEmpty());
    m_disconnect->setEnabled(!state.isConnecting);

    MCPPaneText::setColor(m_notConnected, MCPPaneText::orange());
    const bool id = state.clientIDConfigured();
    const bool secret = state.clientSecretConfigured();
    if (id && secret) {
        m_hint->setText(tr("Sign in happens in your browser. After you approve access, X redirects to localhost and Kavo "
                           "finishes automatically."));
        MCPPaneText::setColor(m_hint, MCPPaneText::secondary());
    } else {
        if (id)
            m_hint->setText(tr("Enter OAuth 2.0 Client Secret, then Save Settings."));
        else if (secret)
            m_hint->setText(tr("Enter OAuth 2.0 Client ID, then Save Settings."));
        else
            m_hint->setText(tr("Enter OAuth 2.0 Client ID and Client Secret, then Save Settings."));
        MCPPaneText::setColor(m_hint, MCPPaneText::red());
    }
    m_connect->setText(state.isConnecting ? tr("Connecting…") : tr("Connect X account"));
    m_connect->setEnabled(!state.isConnecting && id && secret);
    m_copyLink->setVisible(state.isConnecting && state.lastAuthorizeURL.has_value());

    const bool hasOutcome = state.actionMessage && !state.actionMessage->isEmpty();
    m_outcome->setVisible(hasOutcome);
    m_outcome->setText(state.actionMessage.value_or(QString()));
    MCPPaneText::setColor(m_outcome, state.actionIsError ? MCPPaneText::red() : MCPPaneText::secondary());
    m_waitingRow->setVisible(state.isConnecting);

    m_logPanel->setVisible(!state.connectSteps.isEmpty());
    while (m_logLines->count() > state.connectSteps.size()) {
        QLayoutItem* item = m_logLines->takeAt(m_logLines->count() - 1);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < state.connectSteps.size(); ++i) {
        QLabel* line = nullptr;
        if (i < m_logLines->count()) {
            line = qobject_cast<QLabel*>(m_logLines->itemAt(i)->widget());
        } else {
            line = MCPPaneText::label(QString(), MCPPaneText::Style::Caption2Mono, m_logPanel);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_logLines->addWidget(line);
        }
        line->setText(state.connectSteps.at(i));
        MCPPaneText::setColor(line, MCPPaneText::secondary());
    }
}
