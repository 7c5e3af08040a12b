#include "chat/bubbles/ArgsDisclosure.h"

#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/WorkPanelMotion.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

ArgsDisclosure::ArgsDisclosure(QWidget* parent)
    : QWidget(parent)
    , m_button(new QToolButton(this))
    , m_text(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setText(tr("Arguments"));
    m_button->setFont(ToolViewStyle::caption2(true));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    column->addWidget(m_button, 0, Qt::AlignLeft);

    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(ToolViewStyle::monospaced(11));
    // Long unbroken output (paths, tokens) must not widen the transcript: take the width given.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    m_text->setMinimumWidth(1);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int lineHeight = QFontMetrics(m_text->font()).lineSpacing();
    m_text->setMaximumHeight(lineHeight * kMaxLines + 16);
    m_text->setVisible(false);
    column->addWidget(m_text);

    connect(m_button, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded, true); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

void ArgsDisclosure::setArgs(const QString& args)
{
    m_args = args;
    m_text->setText(args);
}

void ArgsDisclosure::setExpanded(bool expanded, bool animated)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_text->setVisible(expanded);
    if (expanded && animated)
        WorkPanelMotion::fadeIn(m_text, WorkPanelMotion::disclosure(WorkPanelMotion::currentContext()));
    restyle();
    emit expandedChanged(expanded);
}

void ArgsDisclosure::restyle()
{
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    setTextColor(m_button, colors.secondary);
    const int glyph = QFontMetrics(m_button->font()).height() - 2;
    m_button->setIconSize(QSize(glyph, glyph));
    m_button->setIcon(QIcon(ToolViewStyle::chevron(colors.secondary, glyph, m_expanded, devicePixelRatioF())));
    m_button->setAccessibleName(m_expanded ? tr("Hide arguments") : tr("Show arguments"));
    QColor plate = colors.primary;
    plate.setAlphaF(0.04f);
    const QColor ink = colors.secondary;
    m_text->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); color: rgba(%5,%6,%7,%8); "
                                         "border-radius: 6px; padding: 8px; }")
                              .arg(plate.red())
                              .arg(plate.green())
                              .arg(plate.blue())
                              .arg(plate.alphaF())
                              .arg(ink.red())
                              .arg(ink.green())
                              .arg(ink.blue())
                              .arg(ink.alphaF()));
}
