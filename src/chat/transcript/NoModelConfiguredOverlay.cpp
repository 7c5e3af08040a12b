#include "chat/transcript/NoModelConfiguredOverlay.h"

#include "chat/transcript/ChatStripController.h"
#include "design/CanvasInspectorCover.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The text's side padding where the room allows it.
constexpr int kNoModelBodyPadding = 40;

int noModelWidestWord(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

} // namespace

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
    m_title->setWordWrap(true);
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
    m_body->setContentsMargins(kNoModelBodyPadding, 0, kNoModelBodyPadding, 0);
    QFont subheadline = font();
    subheadline.setPointSizeF(font().pointSizeF() * 0.92);
    m_body->setFont(subheadline);
    m_settings = new QPushButton(QStringLiteral("Open LLM Settings"), this);
    m_settings->setAutoDefault(false);
    stack->addWidget(m_symbol, 0, Qt::AlignHCenter);
    stack->addWidget(m_title);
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

bool NoModelConfiguredOverlay::event(QEvent* event)
{
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize)
        keepClearOfInspector();
    return QWidget::event(event);
}

void NoModelConfiguredOverlay::keepClearOfInspector()
{
    // A pane floating over the chat's right part would hide the middle of the notice and its
    // button: the stack centres in the part left free (the cover itself still lies over the whole
    // chat), never narrower than the button or a word.
    const QMargins inner = layout()->contentsMargins();
    const int covered = std::clamp(CanvasInspectorCover::coveredRight(this), 0, width());
    QFont bold = m_body->font();
    bold.setBold(true);
    const int bodyWord = noModelWidestWord(m_body->accessibleName(), bold);
    const int word = std::max(noModelWidestWord(m_title->text(), m_title->font()), bodyWord);
    const int least = std::max(m_settings->sizeHint().width(), word) + inner.left() + inner.right();
    const int right = std::clamp(covered, 0, std::max(0, width() - least));
    if (contentsMargins().right() != right)
        setContentsMargins(0, 0, right, 0);
    // Where the free part is narrower still, the texts wrap in it all the same and only the
    // button reaches under the pane; the text's side padding gives way before a word breaks.
    const int column = width() - right - inner.left() - inner.right();
    const int overflow = std::clamp(covered - right, 0, std::max(0, column - word));
    const int textRoom = column - overflow;
    const int padding = std::clamp((textRoom - bodyWord) / 2, 0, kNoModelBodyPadding);
    m_title->setContentsMargins(0, 0, overflow, 0);
    m_body->setContentsMargins(padding, 0, padding + overflow, 0);
}
