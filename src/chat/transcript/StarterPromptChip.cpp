#include "chat/transcript/StarterPromptChip.h"

#include "chat/transcript/StarterTapHandler.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 10;
constexpr int kIconSize = 18;
constexpr qreal kChipCornerRadius = 8;

} // namespace

StarterPromptChip::StarterPromptChip(const ChatStarterPrompt& starter, QWidget* parent)
    : QAbstractButton(parent), m_starter(starter)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Starter prompt: ") + starter.title);
    setAccessibleDescription(StarterTapHandler::accessibilityHint(starter.action));
    setToolTip(StarterTapHandler::tooltip(starter.action));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(8);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new QLabel(starter.title, this);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(12);
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    // One line: a narrow chip clips the title instead of growing.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_title);

    m_prompt = new QLabel(starter.prompt, this);
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QFont promptFont = m_prompt->font();
    promptFont.setPointSizeF(10);
    m_prompt->setFont(promptFont);
    const int twoLines = QFontMetrics(promptFont).lineSpacing() * 2;
    m_prompt->setFixedHeight(std::max(34, twoLines));
    m_prompt->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_prompt);
    row->addLayout(column, 1);

    for (QLabel* label : {m_icon, m_title, m_prompt})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StarterPromptChip::setColors(const QColor& accent, const QColor& primary, const QColor& secondary)
{
    m_accent = accent;
    m_icon->setPixmap(SymbolIcon::pixmap(m_starter.icon, accent, kIconSize, devicePixelRatioF()));
    setTextColor(m_title, primary);
    setTextColor(m_prompt, secondary);
    update();
}

QColor StarterPromptChip::fillColor() const
{
    QColor color = m_accent;
    color.setAlphaF(0.08f);
    return color;
}

QColor StarterPromptChip::strokeColor() const
{
    QColor color = m_accent;
    color.setAlphaF(0.18f);
    return color;
}

void StarterPromptChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, kChipCornerRadius, kChipCornerRadius);
    painter.fillPath(path, fillColor());
    painter.setPen(QPen(strokeColor(), 1));
    painter.drawPath(path);
    if (hasFocus()) {
        QColor focus = m_accent;
        focus.setAlphaF(0.5f);
        painter.setPen(QPen(focus, 2));
        painter.drawPath(path);
    }
}
