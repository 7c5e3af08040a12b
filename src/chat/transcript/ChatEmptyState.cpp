#include "chat/transcript/ChatEmptyState.h"

#include "chat/transcript/ChatHintRotation.h"
#include "chat/transcript/StarterPromptChip.h"
#include "design/ColorAlpha.h"
#include "design/KavoLayout.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kSectionInset = 40;
constexpr int kSymbolSize = 48;
constexpr int kHintSymbolWidth = 20;

QLabel* emptyStateLabel(const QString& text, qreal pointSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    label->setFont(font);
    return label;
}

void retire(QWidget* widget)
{
    widget->hide();
    if (QLayout* layout = widget->parentWidget() ? widget->parentWidget()->layout() : nullptr)
        layout->removeWidget(widget);
    widget->deleteLater();
}

} // namespace

ChatEmptyState::ChatEmptyState(QWidget* parent) : QWidget(parent), m_theme(KavoTheme::standard())
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    stack->addSpacing(80);

    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_symbol->setFixedSize(kSymbolSize + 8, kSymbolSize + 8);
    stack->addWidget(m_symbol, 0, Qt::AlignHCenter);

    m_title = emptyStateLabel(tr("Start a conversation"), 17, this);
    m_title->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_title, 0, Qt::AlignHCenter);

    auto* starters = new QWidget(this);
    auto* startersLayout = new QVBoxLayout(starters);
    startersLayout->setContentsMargins(kSectionInset, 4, kSectionInset, 0);
    startersLayout->setSpacing(6);
    m_caption = emptyStateLabel(tr("Try one of these to get started"), 10, starters);
    startersLayout->addWidget(m_caption, 0, Qt::AlignLeft);
    m_grid = new QWidget(starters);
    m_grid->setAccessibleName(QStringLiteral("Starter prompts"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(8);
    m_gridLayout->setVerticalSpacing(8);
    for (int column = 0; column < 2; ++column) {
        m_gridLayout->setColumnStretch(column, 1);
        m_gridLayout->setColumnMinimumWidth(column, 10);
    }
    startersLayout->addWidget(m_grid);
    stack->addWidget(starters);

    auto* hints = new QWidget(this);
    m_hintsLayout = new QVBoxLayout(hints);
    m_hintsLayout->setContentsMargins(kSectionInset, 0, kSectionInset, 0);
    m_hintsLayout->setSpacing(8);
    stack->addWidget(hints);
    stack->addStretch(1);

    rebuild();
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) {
        const KavoAppearance appearance =
            ThemeController::current() ? ThemeController::current()->appearance() : KavoAppearance::Light;
        applyTheme(theme, appearance);
    });
}

void ChatEmptyState::setGeneration(qint64 generation)
{
    const qint64 normalized = ChatHintRotation::normalizedGeneration(generation);
    if (normalized == m_generation && !m_chips.isEmpty())
        return;
    m_generation = normalized;
    rebuild();
}

void ChatEmptyState::applyTheme(const KavoTheme& theme, KavoAppearance appearance)
{
    m_theme = theme;
    m_appearance = appearance;
    restyle();
}

QColor ChatEmptyState::accentColor() const
{
    if (KavoLayoutEnvironment::layout(this) == KavoLayout::Modern)
        return m_theme.accent.base;
    return KavoSystemColors::blue(m_appearance);
}

bool ChatEmptyState::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType())
        restyle();
    return QWidget::event(event);
}

void ChatEmptyState::rebuild()
{
    // Deleted later: a chip's own click may be what changed the selection.
    for (QWidget* old : std::as_const(m_chips))
        retire(old);
    m_chips.clear();
    for (QWidget* old : std::as_const(m_hintRows))
        retire(old);
    m_hintRows.clear();
    m_hintLabels.clear();
    m_hintIcons.clear();

    const QList<ChatStarterPrompt> prompts = ChatHintRotation::selectedPrompts(m_generation);
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        auto* chip = new StarterPromptChip(prompts.at(i), m_grid);
        const ChatStarterPrompt starter = prompts.at(i);
        connect(chip, &QAbstractButton::clicked, this, [this, starter] { emit starterTapped(starter); });
        m_gridLayout->addWidget(chip, int(i / 2), int(i % 2), Qt::AlignTop);
        m_chips.append(chip);
    }

    QWidget* hintsHost = m_hintsLayout->parentWidget();
    for (const ChatHint& hint : ChatHintRotation::selectedHints(m_generation)) {
        auto* row = new QWidget(hintsHost);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        auto* icon = new QLabel(row);
        icon->setFixedWidth(kHintSymbolWidth);
        icon->setAlignment(Qt::AlignCenter);
        rowLayout->addWidget(icon, 0, Qt::AlignVCenter);
        QLabel* text = emptyStateLabel(hint.text, 12, row);
        text->setWordWrap(true);
        rowLayout->addWidget(text, 1, Qt::AlignVCenter);
        m_hintsLayout->addWidget(row);
        m_hintRows.append(row);
        m_hintIcons.append(icon);
        m_hintLabels.append(text);
    }
    restyle();
}

void ChatEmptyState::restyle()
{
    const QColor primary = m_theme.ink.primary;
    const QColor secondary = m_theme.ink.secondary;
    const QColor accent = accentColor();
    const qreal ratio = devicePixelRatioF();
    m_symbol->setPixmap(
        SymbolIcon::pixmap(QStringLiteral("bubble.left.and.bubble.right"), withAlpha(primary, 0.36f), kSymbolSize, ratio));
    setTextColor(m_title, secondary);
    setTextColor(m_caption, secondary);
    for (StarterPromptChip* chip : std::as_const(m_chips))
        chip->setColors(accent, primary, secondary);
    const QList<ChatHint> hints = ChatHintRotation::selectedHints(m_generation);
    for (qsizetype i = 0; i < m_hintIcons.size() && i < hints.size(); ++i) {
        m_hintIcons.at(i)->setPixmap(SymbolIcon::pixmap(hints.at(i).icon, accent, 14, ratio));
        setTextColor(m_hintLabels.at(i), secondary);
    }
}
