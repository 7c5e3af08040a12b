#include "setup/SetupDoneScreen.h"

#include "app/BackendEndpointCalls.h"
#include "app/KavoNotifications.h"
#include "design/ColorAlpha.h"
#include "design/FirstRunMark.h"
#include "design/ThemeLookup.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "setup/SetupAlertPresenter.h"
#include "setup/SetupRequests.h"
#include "setup/SetupScreenParts.h"
#include "setup/SetupWizardSteps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SetupFinisher::SetupFinisher(BackendEndpoint* backend, SetupAlertPresenter* alerts, QObject* parent)
    : QObject(parent), m_backend(backend), m_alerts(alerts)
{
}

void SetupFinisher::finish()
{
    // Finished attempts are dropped; a running one keeps going beside the new one.
    m_attempts.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_attempts.emplace_back();
    m_attempts.back().start([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> finishing = finishSetup(token);
        const bool finished = co_await token.task(std::move(finishing));
        if (finished)
            emit completed();
    });
}

QCoro::Task<> SetupFinisher::showSetupError(CancelToken token, QString message)
{
    if (!m_alerts)
        co_return;
    SetupAlert alert;
    alert.title = message;
    alert.buttons = {tr("OK")};
    QCoro::Task<int> asking = m_alerts->ask(token, alert);
    co_await token.task(std::move(asking));
}

QCoro::Task<bool> SetupFinisher::finishSetup(CancelToken token)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("setup/complete"));
    if (!url) {
        QCoro::Task<> telling = showSetupError(
            token, tr("Kavo's engine isn't ready yet. Wait a few seconds and try again. If this persists, see %1.")
                       .arg(QStringLiteral("~/.kavo/logs/setup.log")));
        co_await token.task(std::move(telling));
        co_return false;
    }
    QCoro::Task<BackendReply> sending =
        sendSetupRequest(token, m_backend, *url, "POST", std::nullopt, std::chrono::seconds(60));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        QCoro::Task<> telling = showSetupError(token, tr("Could not finalize setup: ") + setupTransportError(reply));
        co_await token.task(std::move(telling));
        co_return false;
    }
    if (reply.isSuccess()) {
        SetupProgressFile::clear();
        UserDefaults& defaults = UserDefaults::standard();
        const QString layout = defaults.stringValue(QStringLiteral("kavo_layout_v1"));
        if (layout != QLatin1String("classic") && layout != QLatin1String("modern"))
            defaults.setValue(QStringLiteral("kavo_layout_v1"), QStringLiteral("modern"));
        // The engine the wizard saved is the one the window names from now on.
        Notifications::post(KavoNotification::activeModelChanged);
        co_return true;
    }
    const QJsonValue error = reply.jsonObject().value(QStringLiteral("error"));
    QString message = tr("Setup validation is still running.");
    if (error.isString())
        message = error.toString();
    QCoro::Task<> telling = showSetupError(token, message);
    co_await token.task(std::move(telling));
    co_return false;
}

SetupDoneScreen::SetupDoneScreen(SetupFinisher* finisher, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SetupDoneScreen"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(28);
    column->addStretch(1);
    column->addWidget(new FirstRunMark(200, this), 0, Qt::AlignHCenter);
    QLabel* title = makeSetupLabel(body, tr("You're all set"), "DoneTitle", SetupFontSize::largeTitle, true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* lead = makeSetupLabel(body, tr("Send your first message to begin."), "DoneLead", SetupFontSize::title3, false,
                                  SetupInk::secondary);
    lead->setAlignment(Qt::AlignCenter);
    column->addWidget(lead);
    QLabel* tip = makeSetupLabel(body,
                                 tr("Tip: use the Quick Panel (global shortcut in Settings \u2192 General) to prompt Kavo "
                                    "from any app."),
                                 "DoneTip", SetupFontSize::callout, false, SetupInk::tertiary);
    tip->setAlignment(Qt::AlignCenter);
    tip->setFixedWidth(480);
    pinSetupLabelHeight(tip, 480);
    column->addWidget(tip, 0, Qt::AlignHCenter);

    auto* card = new QWidget(body);
    card->setObjectName(QStringLiteral("ConnectToolsCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setFixedWidth(520);
    ThemeLookup::bindTheme(card, [card](const KavoTheme& theme) {
        card->setStyleSheet(QStringLiteral("#ConnectToolsCard { background: %1; border-radius: %2px; }")
                                .arg(withAlpha(theme.ink.secondary, 0.08).name(QColor::HexArgb))
                                .arg(theme.radius.md));
    });
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    cardColumn->setSpacing(8);
    cardColumn->addWidget(makeSetupLabel(card, tr("Connect tools (optional)"), "ConnectToolsTitle", SetupFontSize::headline, true));
    QLabel* cardText = makeSetupLabel(card,
                                      tr("You can import MCP server configs from other apps and run a health check "
                                         "before your first tool call."),
                                      "ConnectToolsText", SetupFontSize::caption, false, SetupInk::secondary);
    // The card's width less its margins: a wrapped label asks for its height at that width.
    pinSetupLabelHeight(cardText, 520 - 2 * 14);
    cardColumn->addWidget(cardText);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_openMCP = new QPushButton(tr("Open MCP Settings"), card);
    m_openMCP->setAccessibleName(tr("Open MCP Settings"));
    m_openMCP->setAutoDefault(false);
    m_importCursor = new QPushButton(tr("Import from Cursor"), card);
    m_importCursor->setAccessibleName(tr("Import MCP config from Cursor"));
    m_importCursor->setAutoDefault(false);
    row->addWidget(m_openMCP);
    row->addWidget(m_importCursor);
    row->addStretch(1);
    cardColumn->addLayout(row);
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addStretch(1);

    m_continue = new QPushButton(tr("Continue"), this);
    m_continue->setObjectName(QStringLiteral("DoneContinue"));
    m_continue->setDefault(true);
    makeSetupProminent(m_continue);
    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 40);
    bottom->addWidget(m_continue, 0, Qt::AlignHCenter);

    connect(m_openMCP, &QPushButton::clicked, this, [] { openSettingsPane(KavoNotification::openMCPSettings, false); });
    connect(m_importCursor, &QPushButton::clicked, this, [] { openSettingsPane(KavoNotification::openMCPSettings, true); });
    QPointer<SetupFinisher> guarded(finisher);
    connect(m_continue, &QPushButton::clicked, this, [guarded] {
        if (guarded)
            guarded->finish();
    });
    fillSetupScreenScrolling(this, body, bottom);
}
