#include "chat/transcript/NoModelConfiguredOverlay.h"

#include "chat/transcript/ChatStripController.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

NoModelConfiguredOverlay::NoModelConfiguredOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NoModelConfiguredOverlay"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(16);
    stack->addStretch(1);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(QStringLiteral("No AI model configured"), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont headline = font();
    headline.setPointSizeF(font().pointSizeF() * 1.1);
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    // Our own fixed text: the settings path shows in bold.
    m_body = new QLabel(this);
    m_body->setTextFormat(Qt::RichText);
    m_body->setText(QStringLiteral("Configure your AI model in <b>Settings \u2192 Models</b> to get started."));
    m_body->setAccessibleName(QStringLiteral("Configure your AI model in Settings \u2192 Models to get started."));
    m_body->setWordWrap(true);
    m_body->setAlignment(Qt::AlignCenter);
    m_body->setContentsMargins(40, 0, 40, 0);
    QFont subheadline = font();
    subheadline.setPointSizeF(font().pointSizeF() * 0.92);
    m_body->setFont(subheadline);
    m_settings = new QPushButton(QStringLiteral("Open LLM Settings"), this);
    m_settings->setAutoDefault(false);
    stack->addWidget(m_symbol, 0, Qt::AlignHCenter);
    stack->addWidget(m_title, 0, Qt::AlignHCenter);
    stack->addWidget(m_body);
    stack->addWidget(m_settings, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    connect(m_settings, &QPushButton::clicked, this, [] { ChatStripController::openLLMSettings(); });
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) { restyle(theme); });
}

bool NoModelConfiguredOverlay::isShownFor(std::optional<bool> llmConfigured)
{
    return llmConfigured == false;
}

void NoModelConfiguredOverlay::restyle(const KavoTheme& theme)
{
    const ThemeController* controller = ThemeController::current();
    const KavoAppearance appearance = controller ? controller->appearance() : KavoAppearance::Light;
    m_background = KavoSystemColors::windowBackground(appearance);
    m_background.setAlphaF(0.92f);
    m_symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("brain.head.profile"), theme.ink.secondary, 40, devicePixelRatioF()));
    QPalette primary = m_title->palette();
    primary.setColor(QPalette::WindowText, theme.ink.primary);
    m_title->setPalette(primary);
    QPalette secondary = m_body->palette();
    secondary.setColor(QPalette::WindowText, theme.ink.secondary);
    m_body->setPalette(secondary);
    update();
}

void NoModelConfiguredOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}
