#include "chat/bubbles/ActiveToolFace.h"

#include "chat/approvals/ApprovalTextRules.h"
#include "chat/bubbles/ArgsDisclosure.h"
#include "chat/bubbles/SymbolPulseView.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/VerbSheenText.h"
#include "chat/bubbles/WorkingGlint.h"
#include "design/KeyboardFocusRing.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleRole.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

QString toolKindSymbol(const std::optional<QString>& toolName)
{
    if (!toolName)
        return QStringLiteral("wrench.and.screwdriver");
    struct Row
    {
        std::array<const char*, 3> parts;
        const char* symbol;
    };
    static const std::array<Row, 7> rows{{
        {{"download", nullptr, nullptr}, "arrow.down.circle"},
        {{"search", "query", nullptr}, "magnifyingglass"},
        {{"read", "webpage", nullptr}, "doc.text"},
        {{"write", "save", "append"}, "square.and.pencil"},
        {{"shell", "python", "run"}, "terminal"},
        {{"kanban", nullptr, nullptr}, "rectangle.3.group"},
        {{"ocr", "pdf", nullptr}, "doc.richtext"},
    }};
    const QString name = toolName->toLower();
    for (const Row& row : rows) {
        for (const char* part : row.parts) {
            if (part && name.contains(QLatin1String(part)))
                return QString::fromLatin1(row.symbol);
        }
    }
    return QStringLiteral("wrench.and.screwdriver");
}

ActiveToolFace::ActiveToolFace(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    KeyboardFocusRing::attach(this, 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);

    const int iconSize = QFontMetrics(ToolViewStyle::body(true)).height();
    m_icon = new SymbolPulseView(iconSize, this);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    m_title = new VerbSheenText(this);
    m_title->setTextFont(ToolViewStyle::subheadline(true));
    m_title->setLineLimit(1);
    m_title->setTruncation(VerbSheenText::Truncation::Tail);
    m_title->setSheenPeakOpacity(0.62);
    column->addWidget(m_title);

    m_detail = new VerbSheenText(this);
    m_detail->setTextFont(ToolViewStyle::monospaced(10));
    m_detail->setTruncation(VerbSheenText::Truncation::Middle);
    column->addWidget(m_detail);

    m_args = new ArgsDisclosure(this);
    column->addWidget(m_args);

    m_outputRow = new QWidget(this);
    auto* outputLayout = new QHBoxLayout(m_outputRow);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->setSpacing(4);
    m_outputChevron = new QLabel(m_outputRow);
    m_outputText = new QLabel(m_outputRow);
    m_outputText->setFont(ToolViewStyle::caption2(true));
    outputLayout->addWidget(m_outputChevron);
    outputLayout->addWidget(m_outputText);
    outputLayout->addStretch(1);
    m_outputRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_outputRow);
    row->addLayout(column, 1);

    WorkingGlint::Style glintStyle;
    glintStyle.cornerRadius = 8;
    m_glint = new WorkingGlint(glintStyle, this);

    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

void ActiveToolFace::setState(const WorkPanelToolItem& item, int handoffBeat, bool detailExpanded,
                              std::function<void()> onToggleDetail)
{
    m_item = item;
    m_handoffBeat = handoffBeat;
    m_detailExpanded = detailExpanded;
    m_onToggleDetail = std::move(onToggleDetail);
    restyle();
}

QString ActiveToolFace::iconSymbol() const
{
    if (!m_item)
        return {};
    const ChatMessage& message = m_item->message;
    if (m_item->isRunning()) {
        const QString custom = message.toolDisplayIcon.value_or(QString()).trimmed();
        return custom.isEmpty() ? toolKindSymbol(message.toolName) : custom;
    }
    return m_item->finishedSymbol();
}

QColor ActiveToolFace::iconColor() const
{
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    if (!m_item || m_item->isRunning())
        return colors.accent;
    return m_item->isFailed() ? colors.red : colors.secondary;
}

QString ActiveToolFace::titleText() const
{
    if (!m_item)
        return {};
    const QString title = m_item->title();
    return m_item->isFinished() ? WorkPanelToolItem::withoutEllipsis(title) : title;
}

QString ActiveToolFace::shownDetail(const ChatMessage& message)
{
    const QString detail = message.toolDisplayDetail.value_or(QString());
    if (!isShellCommandTool(message.toolName))
        return detail;
    // A command reads here as in its question: nothing hidden, reordered or passing for another
    // letter, a secret masked; on one line, a line break by its code.
    return shownCommandText(detail).replace(QLatin1Char('\n'), QStringLiteral("\u27E8U+000A\u27E9"));
}

namespace {

constexpr QChar kCommandMarkOpen(0x27E8);
constexpr QChar kCommandMarkClose(0x27E9);

// Where a shown command may be cut: after a mark, after an ASCII character, or after any other
// character together with the code that follows it.
QList<qsizetype> commandCutPoints(const QString& shown)
{
    QList<qsizetype> cuts{0};
    const auto markEnd = [&shown](qsizetype open) {
        const qsizetype close = shown.indexOf(kCommandMarkClose, open + 1);
        return close < 0 ? shown.size() : close + 1;
    };
    qsizetype i = 0;
    while (i < shown.size()) {
        const QChar unit = shown.at(i);
        qsizetype next = i + 1;
        if (unit == kCommandMarkOpen) {
            // A bracket of the command itself shows as "⟨⟨U+27E8⟩": bracket and code together.
            next = markEnd(i);
        } else {
            if (unit.isHighSurrogate() && next < shown.size() && shown.at(next).isLowSurrogate())
                ++next;
            if (unit.unicode() >= 0x80 && next < shown.size() && shown.at(next) == kCommandMarkOpen)
                next = markEnd(next);
        }
        cuts << next;
        i = next;
    }
    return cuts;
}

} // namespace

QString ActiveToolFace::shortenedCommandLine(const QString& shown, const QFont& font, int width)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(shown) <= width)
        return shown;
    const QString ellipsis(QChar(0x2026));
    const qreal room = width - metrics.horizontalAdvance(ellipsis);
    const QList<qsizetype> cuts = commandCutPoints(shown);
    // The longest head that fits beside the ellipsis; heads only grow with the cut.
    qsizetype low = 0;
    qsizetype high = cuts.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(shown.left(cuts.at(middle))) <= room)
            low = middle;
        else
            high = middle - 1;
    }
    return shown.left(cuts.at(low)) + ellipsis;
}

QString ActiveToolFace::accessibilityLabel(const WorkPanelToolItem& item)
{
    QString title = WorkPanelToolItem::withoutEllipsis(item.title());
    if (title.isEmpty())
        title = item.title();
    QString state = QObject::tr("In progress");
    if (item.isFinished())
        state = item.finishedStateText();
    return title + QStringLiteral(", ") + state;
}

QString ActiveToolFace::accessibilityHint() const
{
    if (!m_onToggleDetail)
        return tr("Tool is working");
    return m_detailExpanded ? tr("Hides tool output") : tr("Shows tool output");
}

void ActiveToolFace::restyle()
{
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    m_fill = colors.controlBackground;
    m_fill.setAlphaF(0.65f);
    if (!m_item) {
        update();
        return;
    }
    const ChatMessage& message = m_item->message;
    const bool running = m_item->isRunning();

    m_icon->setSymbol(iconSymbol(), iconColor());
    m_icon->setPulsing(running);
    m_icon->setChangeValue(iconSymbol() + QLatin1Char('-') + QString::number(m_handoffBeat));

    m_title->setText(titleText());
    m_title->setActive(running);

    const QString detail = shownDetail(message);
    const bool command = isShellCommandTool(message.toolName);
    // A command is cut only at its end, so what shows is its start, as it runs.
    m_detail->setTruncation(command ? VerbSheenText::Truncation::Tail : VerbSheenText::Truncation::Middle);
    m_detail->setElider(command ? VerbSheenText::Elider(&ActiveToolFace::shortenedCommandLine) : VerbSheenText::Elider());
    m_detail->setText(detail);
    m_detail->setBaseColor(colors.secondary);
    m_detail->setVisible(!detail.isEmpty());

    const QString args = message.toolArgsSummary.value_or(QString());
    m_args->setArgs(args, command ? ArgsDisclosure::Shows::command : ArgsDisclosure::Shows::arguments);
    m_args->setVisible(running && !args.isEmpty());

    const bool showsOutputRow = !running && m_onToggleDetail;
    m_outputRow->setVisible(showsOutputRow);
    if (showsOutputRow) {
        setTextColor(m_outputText, colors.secondary);
        m_outputText->setText(m_detailExpanded ? tr("Hide output") : tr("Show output"));
        const int glyph = QFontMetrics(m_outputText->font()).height() - 2;
        m_outputChevron->setPixmap(ToolViewStyle::chevron(colors.secondary, glyph, m_detailExpanded, devicePixelRatioF()));
    }

    WorkingGlint::Style glintStyle = m_glint->style();
    glintStyle.strokeColor = colors.accent;
    m_glint->setStyle(glintStyle);
    m_glint->setActive(running);

    setCursor(m_onToggleDetail ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(accessibilityLabel(*m_item));
    setAccessibleDescription(accessibilityHint());
    // A finished face with its toggle is one button to a screen reader, pressed as a click
    // presses it; while it runs, its parts (the arguments' button among them) stay apart.
    if (showsOutputRow != m_heardAsButton) {
        m_heardAsButton = showsOutputRow;
        // As a button it is one for the keys too: a Tab stop that Space or Return presses.
        setFocusPolicy(showsOutputRow ? Qt::TabFocus : Qt::NoFocus);
        if (showsOutputRow)
            AccessibleRole::showAsButton(this, [this] { toggleDetail(); });
        else
            AccessibleRole::showAs(this, QAccessible::Client);
    }
    update();
}

void ActiveToolFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, m_fill);
}

void ActiveToolFace::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_onToggleDetail && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        toggleDetail();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ActiveToolFace::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool presses = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (m_onToggleDetail && presses && !event->isAutoRepeat()
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        toggleDetail();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ActiveToolFace::toggleDetail()
{
    if (!m_onToggleDetail)
        return;
    // The action may rebuild this face; call a copy.
    const std::function<void()> toggle = m_onToggleDetail;
    toggle();
}
