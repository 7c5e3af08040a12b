#include "chat/transcript/LocalModelStalledBanner.h"

#include "app/AppState.h"
#include "chat/approvals/OfferCardFrame.h"
#include "chat/transcript/ChatStripController.h"
#include "design/ThemeLookup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

LocalModelStalledBanner::LocalModelStalledBanner(ChatStripController* controller, QWidget* parent)
    : StatusStripFrame(10, 6, 8, parent)
    , m_controller(controller)
    , m_appState(controller->appState())
    , m_theme(ThemeLookup::currentTheme())
{
    setObjectName(QStringLiteral("LocalModelStalledBanner"));
    m_symbol = new QLabel(this);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true); // wraps onto more lines rather than being cut
    m_message->setFont(captionFont(font(), true));
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_retry = OfferCardFrame::smallButton(QStringLiteral("Retry"), false, this);
    m_settings = OfferCardFrame::smallButton(QStringLiteral("Open LLM Settings"), false, this);
    row()->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row()->addWidget(m_message, 1, Qt::AlignVCenter);
    row()->addSpacing(4);
    row()->addWidget(m_retry, 0, Qt::AlignVCenter);
    row()->addWidget(m_settings, 0, Qt::AlignVCenter);
    connect(m_retry, &QPushButton::clicked, controller, &ChatStripController::retryLocalModelStartup);
    connect(m_settings, &QPushButton::clicked, this, [] { ChatStripController::openLLMSettings(); });
    if (m_appState) {
        connect(m_appState, &AppState::mlxServerStalledChanged, this, &LocalModelStalledBanner::refresh);
        connect(m_appState, &AppState::mlxStallReasonChanged, this, &LocalModelStalledBanner::refresh);
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        m_theme = theme;
        restyle();
    });
    refresh();
}

void LocalModelStalledBanner::refresh()
{
    const QString reason = m_appState ? m_appState->mlxStallReason() : QString();
    m_message->setText(ChatStripController::localModelStalledText(reason));
    present(m_appState && m_appState->mlxServerStalled());
}

void LocalModelStalledBanner::restyle()
{
    setFill(m_theme.status.warn, 0.18);
    setSymbol(m_symbol, QStringLiteral("exclamationmark.triangle.fill"), m_theme.status.warn, captionFont(font(), true));
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, m_theme.ink.primary);
    m_message->setPalette(palette);
}
