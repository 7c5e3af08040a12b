#include "chat/composer/HeroComposerLayout.h"

#include "design/FlowLayout.h"
#include "design/ThemeLookup.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLayout>
#include <QMargins>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kGreetingPixelSize = 30;
constexpr int kHeroSideInset = 24;
constexpr int kChipPaddingX = 12;
constexpr int kChipPaddingY = 7;

// A capsule around its text; the whole capsule is the click target.
class HeroSuggestionChip : public QAbstractButton
{
public:
    HeroSuggestionChip(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setToolTip(HeroComposerLayout::tr("Start with this"));
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    void setLook(const QColor& accent, qreal fontSize)
    {
        m_accent = accent;
        QFont f = font();
        f.setPixelSize(int(fontSize));
        setFont(f);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2 * kChipPaddingX, metrics.height() + 2 * kChipPaddingY};
    }
    // A chip in a column narrower than its text shows the start of it with "…".
    QSize minimumSizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(QStringLiteral("Wor…")) + 2 * kChipPaddingX, sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = bounds.height() / 2;
        QColor fill = m_accent;
        fill.setAlphaF(0.1f);
        QColor stroke = m_accent;
        stroke.setAlphaF(0.22f);
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, radius, radius);
        painter.fillPath(capsule, fill);
        // With the keyboard on it the chip is ringed in its full accent.
        if (hasFocus())
            painter.setPen(QPen(m_accent, 2));
        else
            painter.setPen(QPen(stroke, 1));
        painter.drawPath(capsule);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect textArea = rect().adjusted(kChipPaddingX, 0, -kChipPaddingX, 0);
        // Elided only when the chip is narrower than its text: elidedText alone may cut a text
        // that measures exactly the area's width.
        const bool fits = fontMetrics().horizontalAdvance(text()) <= textArea.width();
        painter.drawText(textArea, Qt::AlignCenter,
                         fits ? text() : fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width()));
    }

private:
    QColor m_accent = QColor(0, 122, 255);
};

} // namespace

QString HeroComposerLayout::heroGreeting(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16)
        return QStringLiteral("Good afternoon");
    if (hour >= 17 && hour <= 21)
        return QStringLiteral("Good evening");
    return QStringLiteral("Still up?");
}

QString HeroComposerLayout::heroGreeting(const QDateTime& date)
{
    return heroGreeting(date.time().hour());
}

HeroComposerLayout::HeroComposerLayout(const QString& greeting, const QStringList& suggestions,
                                       std::function<void(const QString&)> onSuggestion, QWidget* composer,
                                       QWidget* parent)
    : QWidget(parent), m_composer(composer)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kHeroSideInset, 0, kHeroSideInset, 0);
    layout->setSpacing(0);
    layout->addStretch(1);

    m_heading = new QWidget(this);
    auto* heading = new QVBoxLayout(m_heading);
    heading->setContentsMargins(0, 0, 0, 22);
    heading->setSpacing(6);
    m_greeting = new QLabel(greeting, m_heading);
    m_greeting->setTextFormat(Qt::PlainText);
    m_greeting->setAlignment(Qt::AlignHCenter);
    QFont greetingFont = m_greeting->font();
    greetingFont.setPixelSize(kGreetingPixelSize);
    greetingFont.setWeight(QFont::DemiBold);
    m_greeting->setFont(greetingFont);
    m_subtitle = new QLabel(tr("What's on your mind?"), m_heading);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    // Both wrap where a pane floating over the hero leaves it narrow.
    m_greeting->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    heading->addWidget(m_greeting);
    heading->addWidget(m_subtitle);
    // One accessibility element for both texts.
    m_heading->setAccessibleName(greeting + QStringLiteral(", ") + m_subtitle->text());
    // As wide as the column, the texts centred in it: a heading given only its hint's width
    // would take the height of that hint too, shorter than a wrapped greeting's lines there.
    layout->addWidget(m_heading);

    if (m_composer) {
        // Centred, as wide as offered up to the reading measure.
        auto* band = new QHBoxLayout;
        band->setContentsMargins(0, 0, 0, 0);
        band->addStretch(0);
        band->addWidget(m_composer, 1);
        band->addStretch(0);
        layout->addLayout(band);
    }

    // The chips wrap into centred rows in a narrow column instead of running past its edges.
    m_suggestionRow = new QWidget(this);
    auto* row = new FlowLayout(8, m_suggestionRow);
    row->setAlignment(Qt::AlignHCenter);
    row->setContentsMargins(0, 18, 0, 0);
    QSizePolicy rowPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rowPolicy.setHeightForWidth(true);
    m_suggestionRow->setSizePolicy(rowPolicy);
    for (const QString& suggestion : suggestions) {
        auto* chip = new HeroSuggestionChip(suggestion, m_suggestionRow);
        connect(chip, &QAbstractButton::clicked, this, [onSuggestion, suggestion] {
            if (onSuggestion)
                onSuggestion(suggestion);
        });
        row->addWidget(chip);
        m_chips.append(chip);
    }
    // An empty row keeps its 18 points above.
    m_suggestionRow->setMinimumHeight(18);
    layout->addWidget(m_suggestionRow);
    layout->addStretch(1);

    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
}

void HeroComposerLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitSuggestionRow();
}

int HeroComposerLayout::coveredRight() const
{
    return layout()->contentsMargins().right() - kHeroSideInset;
}

void HeroComposerLayout::setCoveredRight(int width)
{
    QLayout* column = layout();
    const QMargins margins = column->contentsMargins();
    const int right = kHeroSideInset + std::max(0, width);
    if (margins.right() == right)
        return;
    column->setContentsMargins(margins.left(), margins.top(), right, margins.bottom());
    fitSuggestionRow();
}

void HeroComposerLayout::fitSuggestionRow()
{
    const QMargins margins = layout()->contentsMargins();
    const int width = std::max(0, this->width() - margins.left() - margins.right());
    const int needed = std::max(18, m_suggestionRow->layout()->totalHeightForWidth(width));
    if (m_suggestionRow->minimumHeight() != needed)
        m_suggestionRow->setMinimumHeight(needed);
}

void HeroComposerLayout::applyTheme(const KavoTheme& theme)
{
    QFont subtitleFont = m_subtitle->font();
    subtitleFont.setPixelSize(int(theme.typography.bodySize));
    m_subtitle->setFont(subtitleFont);
    QPalette ink = m_greeting->palette();
    ink.setColor(QPalette::WindowText, theme.ink.primary);
    m_greeting->setPalette(ink);
    QPalette secondary = m_subtitle->palette();
    secondary.setColor(QPalette::WindowText, theme.ink.secondary);
    m_subtitle->setPalette(secondary);
    if (m_composer) {
        m_composer->setMaximumWidth(int(theme.spacing.readingMeasure));
        m_composer->setSizePolicy(QSizePolicy::Expanding, m_composer->sizePolicy().verticalPolicy());
    }
    for (QAbstractButton* button : std::as_const(m_chips)) {
        auto* chip = static_cast<HeroSuggestionChip*>(button);
        QPalette pal = chip->palette();
        pal.setColor(QPalette::WindowText, theme.ink.primary);
        chip->setPalette(pal);
        chip->setLook(theme.accent.base, theme.typography.secondarySize);
    }
    fitSuggestionRow();
}
