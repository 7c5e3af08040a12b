#include "chat/bubbles/ArgsDisclosure.h"

#include "chat/approvals/ApprovalTextRules.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/WorkPanelMotion.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

bool isShellCommandTool(const std::optional<QString>& toolName)
{
    return toolName && toolName->trimmed().compare(QLatin1String("shell"), Qt::CaseInsensitive) == 0;
}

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

QTextEdit* ArgsDisclosure::commandPlate()
{
    if (m_command)
        return m_command;
    // Made for a shell call only: most tool calls never need it.
    m_command = new QTextEdit(this);
    // A command shows whole: no line cap, and a run without spaces breaks where it must rather
    // than running past the plate, which a label's word wrap would let it do.
    m_command->setReadOnly(true);
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_command->setTabChangesFocus(true);
    m_command->setUndoRedoEnabled(false);
    m_command->setFrameShape(QFrame::NoFrame);
    m_command->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_command->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_command->setLineWrapMode(QTextEdit::WidgetWidth);
    m_command->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_command->setFont(ToolViewStyle::monospaced(11));
    m_command->document()->setDocumentMargin(8);
    m_command->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_command->setMinimumWidth(1);
    // As tall as its wrapped text at the width it was given, so nothing needs scrolling.
    connect(m_command->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, m_command,
            [this](const QSizeF& size) { m_command->setFixedHeight(int(std::ceil(size.height())) + 2 * m_command->frameWidth()); });
    m_command->setVisible(false);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_command);

    restyle();
    return m_command;
}

void ArgsDisclosure::setArgs(const QString& args, Shows shows)
{
    if (m_args == args && m_shows == shows)
        return;
    m_args = args;
    m_shows = shows;
    if (shows == Shows::command) {
        // Read as the approval asked it: nothing hidden, reordered or passing for another letter.
        commandPlate()->setPlainText(shownCommandText(args));
        m_text->clear();
    } else {
        m_text->setText(visibleControlText(args));
        if (m_command)
            m_command->clear();
    }
    m_text->setVisible(m_expanded && shows == Shows::arguments);
    if (m_command)
        m_command->setVisible(m_expanded && shows == Shows::command);
}

QString ArgsDisclosure::shownText() const
{
    return m_shows == Shows::command && m_command ? m_command->toPlainText() : m_text->text();
}

QWidget* ArgsDisclosure::shownPlate() const
{
    if (m_shows == Shows::command && m_command)
        return m_command;
    return m_text;
}

void ArgsDisclosure::setExpanded(bool expanded, bool animated)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    shownPlate()->setVisible(expanded);
    if (expanded && animated)
        WorkPanelMotion::fadeIn(shownPlate(), WorkPanelMotion::disclosure(WorkPanelMotion::currentContext()));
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
    const QString colours = QStringLiteral("background: rgba(%1,%2,%3,%4); color: rgba(%5,%6,%7,%8); border-radius: 6px;")
                                .arg(plate.red())
                                .arg(plate.green())
                                .arg(plate.blue())
                                .arg(plate.alphaF())
                                .arg(ink.red())
                                .arg(ink.green())
                                .arg(ink.blue())
                                .arg(ink.alphaF());
    m_text->setStyleSheet(QStringLiteral("QLabel { %1 padding: 8px; }").arg(colours));
    // The document's own margin pads the command.
    if (m_command)
        m_command->setStyleSheet(QStringLiteral("QTextEdit { %1 border: none; }").arg(colours));
}
