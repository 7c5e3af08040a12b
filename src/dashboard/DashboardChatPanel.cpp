#include "dashboard/DashboardChatPanel.h"

#include "app/BackendEndpointCalls.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/transcript/AgentActivityRow.h"
#include "dashboard/DashboardChatViewModel.h"
#include "dashboard/DashboardViewModel.h"
#include "design/ColorAlpha.h"
#include "design/FlowLayout.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/MotionAnimation.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/StreamingReveal.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "text/GraphemeText.h"
#include "text/SelectableTextHost.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kDashboardChatCompactRows = 6;
constexpr qreal kDashboardChatRadius = 16;

QLabel* dashboardChatLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

// A table's delimiter row: cells of dashes with optional colons, e.g. "| --- | :-: |".
bool dashboardChatIsTableDelimiter(const QString& trimmed)
{
    if (!trimmed.contains(QLatin1Char('-')))
        return false;
    for (const QChar c : trimmed) {
        if (c != QLatin1Char('|') && c != QLatin1Char('-') && c != QLatin1Char(':') && !c.isSpace())
            return false;
    }
    return trimmed.contains(QLatin1Char('|'));
}

// A bubble: the message on a rounded fill, user messages on the trailing side; a reply stored
// as cut off says so under its text.
class DashboardChatBubble : public QWidget
{
public:
    DashboardChatBubble(const DashboardChatMessage& message, QWidget* parent)
        : QWidget(parent)
        , m_isUser(message.isUser)
    {
        setObjectName(QStringLiteral("DashboardChatBubble"));
        const KavoTheme theme = ThemeLookup::currentTheme();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        const QFont subheadline = KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1);
        if (message.isUser) {
            QLabel* text = dashboardChatLabel(message.text, subheadline, theme.ink.primary, this);
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addWidget(text);
        } else if (message.text.isEmpty() && message.isStreaming) {
            layout->addWidget(dashboardChatLabel(QStringLiteral("…"), subheadline, theme.ink.primary, this));
        } else if (!message.text.isEmpty() || !message.isInterrupted) {
            m_markdown = new MarkdownMessageText(this);
            m_markdown->setContent(markdownContent(message));
            layout->addWidget(m_markdown);
        }
        if (message.isInterrupted && !message.isUser) {
            QLabel* mark = dashboardChatLabel(DashboardChatPanel::tr("This reply was interrupted."),
                                              KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize),
                                              theme.ink.secondary, this);
            mark->setObjectName(QStringLiteral("DashboardChatInterruptedMark"));
            mark->setWordWrap(true);
            layout->addWidget(mark);
        }
        m_shape = shapeOf(message);
    }

    // Takes a changed text of the same kind of message in place (a streaming reply's next
    // words), so the row keeps its height while the new text is laid out; false when the
    // bubble must be made again.
    bool takeText(const DashboardChatMessage& message)
    {
        if (!m_markdown || shapeOf(message) != m_shape)
            return false;
        m_markdown->setContent(markdownContent(message));
        return true;
    }

    // The widest the bubble may be. Its text is told the width it may take: a table takes all of
    // it, as it is laid out there (at its own unlimited width it would hug columns it does not get).
    void setWidthLimit(int width)
    {
        if (!m_markdown)
            return;
        const QMargins margins = layout()->contentsMargins();
        m_markdown->host()->setWidestWidth(std::max(0, width - margins.left() - margins.right()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KavoTheme theme = ThemeLookup::currentTheme();
        const QColor primary = KavoSystemColors::primaryLabel(ThemeLookup::currentAppearance());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, m_isUser ? withScaledAlpha(theme.accent.base, 0.14) : withScaledAlpha(primary, 0.05));
    }

private:
    // What decides which parts the bubble has.
    static int shapeOf(const DashboardChatMessage& message)
    {
        if (message.isUser)
            return 0;
        if (message.text.isEmpty() && message.isStreaming)
            return 1;
        return message.isInterrupted ? (message.text.isEmpty() ? 2 : 3) : 4;
    }

    static MarkdownMessageText::Content markdownContent(const DashboardChatMessage& message)
    {
        const KavoTheme theme = ThemeLookup::currentTheme();
        MarkdownMessageText::Content content;
        // Single line breaks stay breaks, as the agent wrote them.
        content.markdown = DashboardChatPanel::markdownKeepingLineBreaks(message.text);
        content.textColor = theme.ink.primary;
        content.isStreaming = message.isStreaming;
        content.linkColor = theme.accent.base;
        content.typeScale = MarkdownTypeScale{14, 3.5};
        content.messageID = message.id;
        return content;
    }

    bool m_isUser;
    int m_shape = 0;
    MarkdownMessageText* m_markdown = nullptr;
};

// A capsule holding one caption text (hints and suggestions).
QString dashboardChatCapsuleStyle(const QString& objectName, int horizontal, int vertical)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor primary = KavoSystemColors::primaryLabel(ThemeLookup::currentAppearance());
    return QStringLiteral("#%1 { background: %2; border: none; border-radius: 9px; padding: %3px %4px; color: %5; }")
        .arg(objectName, withScaledAlpha(primary, 0.05).name(QColor::HexArgb))
        .arg(vertical)
        .arg(horizontal)
        .arg(theme.ink.secondary.name(QColor::HexArgb));
}

} // namespace

QString DashboardChatPanel::markdownKeepingLineBreaks(const QString& text)
{
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    // A table's rows follow each other line by line: its header (the line above a delimiter row),
    // the delimiter and every row with a pipe after it.
    QList<bool> inTable(lines.size(), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (dashboardChatIsTableDelimiter(trimmed) && i > 0 && lines.at(i - 1).contains(QLatin1Char('|'))) {
            inTable[i - 1] = true;
            inTable[i] = true;
        } else if (i > 0 && inTable.at(i - 1) && trimmed.contains(QLatin1Char('|'))) {
            inTable[i] = true;
        }
    }
    QString out;
    bool inFence = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.trimmed().startsWith(QLatin1String("```")))
            inFence = !inFence;
        out += line;
        if (i + 1 == lines.size())
            break;
        const bool blankAround = line.trimmed().isEmpty() || lines.at(i + 1).trimmed().isEmpty();
        const bool tableRows = inTable.at(i) && inTable.at(i + 1);
        out += (inFence || blankAround || tableRows) ? QStringLiteral("\n") : QStringLiteral("\n\n");
    }
    return out;
}

DashboardChatPanel::DashboardChatPanel(DashboardViewModel* dashboard, BackendEndpoint* backend, Style style,
                                       QStringList suggestions, QWidget* parent)
    : QWidget(parent)
    , m_dashboard(dashboard)
    , m_backend(backend)
    , m_style(style)
    , m_suggestions(std::move(suggestions))
    , m_chat(new DashboardChatViewModel(this))
{
    setObjectName(QStringLiteral("DashboardChatPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    const bool compact = style == Style::Compact;
    const int margin = compact ? 12 : 18;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(compact ? 10 : 14);
    if (compact) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        setMinimumWidth(280);
        setMaximumWidth(460);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    m_headline = new QLabel(tr("What should we do next?"), this);
    m_headline->setTextFormat(Qt::PlainText);
    column->addWidget(m_headline);

    m_hints = new QWidget(this);
    m_hintFlow = new FlowLayout(6, m_hints);
    m_hintFlow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_hints);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("DashboardChatScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("#DashboardChatScroll, #DashboardChatList { background: transparent; }"));
    m_list = new QWidget(m_scroll);
    m_list->setObjectName(QStringLiteral("DashboardChatList"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(compact ? 8 : 10);
    m_scroll->setWidget(m_list);
    // A Tab stop of its own while the replies run past it, so the keys scroll them: it shows
    // where they act. With nothing to scroll it is only a holder, and no stop.
    KeyboardFocusRing::attach(m_scroll, 8);
    m_scroll->setAccessibleName(tr("Messages"));
    m_scroll->setFocusPolicy(Qt::NoFocus);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        m_scroll->setFocusPolicy(maximum > 0 ? Qt::StrongFocus : Qt::NoFocus);
        if (!m_followBottom)
            return;
        // A scroll under way aims for the new end instead of jumping there.
        if (m_scrollAnimation && m_scrollAnimation->state() == QAbstractAnimation::Running)
            m_scrollAnimation->setEndValue(maximum);
        else
            setScrollValue(maximum);
    });
    // The wheel, the keys or the scroll bar: away from the end the list stays where it is put,
    // back at the end it follows again.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (m_settingScroll)
            return;
        m_followBottom = value >= bar->maximum();
        if (!m_followBottom && m_scrollAnimation)
            m_scrollAnimation->stop();
    });
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    column->addWidget(m_scroll, compact ? 1 : 0);

    auto* statusBox = new QHBoxLayout;
    const int reach = compact ? -8 : -12;
    statusBox->setContentsMargins(reach, 0, reach, 0);
    m_status = new AgentActivityRow(QString(), false, nullptr, this);
    statusBox->addWidget(m_status);
    column->addLayout(statusBox);

    auto* suggestionScroll = new QScrollArea(this);
    suggestionScroll->setObjectName(QStringLiteral("DashboardChatSuggestions"));
    suggestionScroll->setFrameShape(QFrame::NoFrame);
    suggestionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    suggestionScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    suggestionScroll->setWidgetResizable(true);
    // Its chips are the stops; the strip itself has nothing to show the keys.
    suggestionScroll->setFocusPolicy(Qt::NoFocus);
    suggestionScroll->setStyleSheet(QStringLiteral("#DashboardChatSuggestions, #DashboardChatSuggestionRow { background: transparent; }"));
    auto* suggestionRow = new QWidget(suggestionScroll);
    suggestionRow->setObjectName(QStringLiteral("DashboardChatSuggestionRow"));
    auto* chips = new QHBoxLayout(suggestionRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    for (const QString& suggestion : m_suggestions) {
        auto* chip = new QPushButton(suggestion, suggestionRow);
        chip->setObjectName(QStringLiteral("DashboardChatSuggestion"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(KavoFonts::withPixelSize(chip->font(), KavoFonts::kCaptionPixelSize));
        chip->setStyleSheet(dashboardChatCapsuleStyle(chip->objectName(), 10, 5));
        KeyboardFocusRing::attach(chip, 9);
        connect(chip, &QPushButton::clicked, this, [this, suggestion] { pickSuggestion(suggestion); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    suggestionScroll->setWidget(suggestionRow);
    suggestionScroll->setFixedHeight(suggestionRow->sizeHint().height() + 2);
    column->addWidget(suggestionScroll);

    auto* composerBox = new QWidget(this);
    composerBox->setObjectName(QStringLiteral("DashboardChatComposer"));
    auto* composerRow = new QHBoxLayout(composerBox);
    composerRow->setContentsMargins(10, 10, 10, 10);
    composerRow->setSpacing(8);
    m_composer = new QPlainTextEdit(composerBox);
    m_composer->setPlaceholderText(tr("Ask me anything…"));
    m_composer->setFrameShape(QFrame::NoFrame);
    m_composer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_composer->setTabChangesFocus(true);
    m_composer->installEventFilter(this);
    composerRow->addWidget(m_composer, 1, Qt::AlignBottom);
    m_send = new QPushButton(composerBox);
    m_send->setFlat(true);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setIconSize(QSize(24, 24));
    m_send->setFixedSize(28, 28);
    m_send->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_send, &QPushButton::clicked, this, &DashboardChatPanel::submit);
    composerRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addWidget(composerBox);
    connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
        if (m_updatingComposer)
            return;
        m_chat->setComposerText(m_composer->toPlainText());
        updateSendButton();
        fitComposerHeight();
    });

    connect(m_chat, &DashboardChatViewModel::messagesChanged, this, &DashboardChatPanel::rebuildMessages);
    connect(m_chat, &DashboardChatViewModel::statusLineChanged, this, &DashboardChatPanel::updateStatus);
    connect(m_chat, &DashboardChatViewModel::isWorkingChanged, this, &DashboardChatPanel::updateStatus);
    connect(m_chat, &DashboardChatViewModel::isSendingChanged, this, &DashboardChatPanel::updateSendButton);
    connect(m_chat, &DashboardChatViewModel::isWorkingChanged, this, &DashboardChatPanel::updateSendButton);
    connect(m_chat, &DashboardChatViewModel::composerTextChanged, this, &DashboardChatPanel::updateComposer);
    if (m_dashboard)
        connect(m_dashboard, &DashboardViewModel::tilesChanged, this, &DashboardChatPanel::rebuildHints);

    ThemeLookup::bindTheme(this, [this, composerBox, compact](const KavoTheme& theme) {
        m_background.invalidate();
        m_panelWash.invalidate();
        m_headline->setFont(KavoFonts::withPixelSize(font(), compact ? KavoFonts::kBodyPixelSize + 1 : 20, true));
        setTextColor(m_headline, theme.ink.primary);
        const QColor primary = KavoSystemColors::primaryLabel(ThemeLookup::currentAppearance());
        composerBox->setStyleSheet(QStringLiteral("#DashboardChatComposer { background: %1; border-radius: 12px; }")
                                       .arg(withScaledAlpha(primary, 0.04).name(QColor::HexArgb)));
        m_composer->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                                      .arg(theme.ink.primary.name(QColor::HexArgb)));
        // The suggestion chips carry their colours in a style sheet: the look's, not the first one's.
        for (QPushButton* chip : findChildren<QPushButton*>(QStringLiteral("DashboardChatSuggestion")))
            chip->setStyleSheet(dashboardChatCapsuleStyle(chip->objectName(), 10, 5));
        rebuildHints();
        refillAllMessages();
        updateSendButton();
        update();
    });
    m_composer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitComposerHeight();
    updateStatus();
}

QStringList DashboardChatPanel::contextLinesFor(const DashboardViewModel* dashboard)
{
    QStringList lines;
    if (!dashboard)
        return lines;
    if (const std::optional<DashboardTilePayload> weather = dashboard->weatherPayload();
        weather && weather->state == DashboardTileState::Ok) {
        const QString text = weather->summary.value_or(weather->location.value_or(QString())).trimmed();
        if (!text.isEmpty())
            lines << tr("Weather · ") + GraphemeText::left(text, 40);
    }
    if (const std::optional<DashboardTilePayload> calendar = dashboard->calendarPayload();
        calendar && calendar->events && !calendar->events->isEmpty()) {
        const DashboardCalendarEvent& event = calendar->events->first();
        QString text = event.title;
        if (event.relativeUntil)
            text += QLatin1Char(' ') + *event.relativeUntil;
        lines << tr("Calendar: ") + GraphemeText::left(text, 48);
    }
    if (const std::optional<DashboardTilePayload> reminders = dashboard->remindersPayload();
        reminders && reminders->reminderItems && !reminders->reminderItems->isEmpty())
        lines << tr("Reminder: ") + GraphemeText::left(reminders->reminderItems->first().text, 40);
    return lines.mid(0, 3);
}

QStringList DashboardChatPanel::contextLines() const
{
    return contextLinesFor(m_dashboard);
}

void DashboardChatPanel::rebuildHints()
{
    while (QLayoutItem* item = m_hintFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList lines = contextLines();
    for (const QString& line : lines) {
        QLabel* chip = dashboardChatLabel(line, KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize),
                                          ThemeLookup::currentTheme().ink.secondary, m_hints);
        chip->setObjectName(QStringLiteral("DashboardChatHint"));
        chip->setStyleSheet(dashboardChatCapsuleStyle(chip->objectName(), 8, 4));
        m_hintFlow->addWidget(chip);
        chip->show();
    }
    m_hints->setVisible(!lines.isEmpty());
}

int DashboardChatPanel::shownMessageCount() const
{
    const int count = int(m_chat->messages().size());
    return m_style == Style::Compact ? std::min(count, kDashboardChatCompactRows) : count;
}

void DashboardChatPanel::refillAllMessages()
{
    // Colours are taken when a row is filled, so a new theme fills every row again.
    for (MessageRow& row : m_messageRows)
        fillMessageRow(row.holder, row.message, false);
    rebuildMessages();
}

void DashboardChatPanel::fillMessageRow(QWidget* holder, const DashboardChatMessage& message, bool inPlace)
{
    // Wrapped text needs its height for the width it really gets.
    const int widthLimit = std::max(120, m_scroll->viewport()->width() - 24 - 4);
    if (auto* kept = inPlace ? holder->findChild<DashboardChatBubble*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        kept && kept->takeText(message)) {
        kept->setWidthLimit(widthLimit);
        kept->setFixedWidth(std::min(kept->sizeHint().width(), widthLimit));
        return;
    }
    qDeleteAll(holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete holder->layout();
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* bubble = new DashboardChatBubble(message, holder);
    bubble->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (message.isUser) {
        row->addStretch(1);
        row->addSpacing(24);
        row->addWidget(bubble, 0);
    } else {
        row->addWidget(bubble, 0);
        row->addSpacing(24);
        row->addStretch(1);
    }
    bubble->setWidthLimit(widthLimit);
    bubble->setFixedWidth(std::min(bubble->sizeHint().width(), widthLimit));
}

void DashboardChatPanel::rebuildMessages()
{
    const bool revealNewRows = m_rowsBuilt && m_style == Style::Standard;
    m_rowsBuilt = true;
    // The layout lets go of its items; rows that stay are put back in order below.
    while (QLayoutItem* item = m_rows->takeAt(0))
        delete item;
    if (m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    const QList<DashboardChatMessage>& messages = m_chat->messages();
    QHash<QUuid, MessageRow> kept;
    for (qsizetype i = messages.size() - std::min<qsizetype>(messages.size(), shownMessageCount()); i < messages.size(); ++i) {
        const DashboardChatMessage& message = messages.at(i);
        MessageRow entry;
        if (const auto found = m_messageRows.constFind(message.id); found != m_messageRows.constEnd()) {
            entry = *found;
            m_messageRows.remove(message.id);
            if (!(entry.message == message)) {
                entry.message = message;
                fillMessageRow(entry.holder, message, true);
            }
        } else {
            entry.holder = new QWidget(m_list);
            entry.holder->setObjectName(QStringLiteral("DashboardChatRow:") + message.id.toString(QUuid::WithoutBraces));
            entry.message = message;
            fillMessageRow(entry.holder, message, false);
            if (revealNewRows)
                streamingReveal(entry.holder, StreamingReveal::Edge::Bottom)->insert(MotionRule::springUnlessCalm());
        }
        m_rows->addWidget(entry.holder);
        entry.holder->show();
        kept.insert(message.id, entry);
    }
    for (const MessageRow& gone : std::as_const(m_messageRows)) {
        gone.holder->setObjectName(QString()); // gone from messageRow() before it is deleted
        gone.holder->hide();
        gone.holder->deleteLater();
    }
    m_messageRows = kept;
    if (messages.isEmpty()) {
        m_shownCount = 0;
        m_shownLastID = QUuid();
        const KavoTheme theme = ThemeLookup::currentTheme();
        // The secondary colour, not a fainter one: it reads on the panel in both looks.
        const QColor tertiary = theme.ink.secondary;
        if (m_style == Style::Compact) {
            m_empty = dashboardChatLabel(tr("Ask about your day, system, or files."),
                                         KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize), tertiary, m_list);
            m_empty->setAlignment(Qt::AlignTop | Qt::AlignLeading);
        } else {
            m_empty = dashboardChatLabel(tr("Send a message to start the conversation."),
                                         KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1), tertiary, m_list);
            m_empty->setAlignment(Qt::AlignCenter);
            m_empty->setContentsMargins(0, 32, 0, 32);
        }
        m_empty->setWordWrap(true);
        m_rows->addWidget(m_empty);
        m_empty->show();
        m_rows->addStretch(1);
        return;
    }
    m_rows->addStretch(1);
    // New rows bring the end into view; a reply growing in its row is followed by the range.
    const qsizetype shown = kept.size();
    const QUuid lastID = messages.last().id;
    if (shown != m_shownCount || lastID != m_shownLastID) {
        m_shownCount = shown;
        m_shownLastID = lastID;
        QTimer::singleShot(0, this, &DashboardChatPanel::scrollToBottom);
    }
}

void DashboardChatPanel::setScrollValue(int value)
{
    const QScopedValueRollback setting(m_settingScroll, true);
    m_scroll->verticalScrollBar()->setValue(value);
}

void DashboardChatPanel::scrollToBottom()
{
    if (m_chat->messages().isEmpty())
        return;
    // Rows are laid out after this; the end stays in view until the range settles.
    m_followBottom = true;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (MotionContextProvider::shared().isSuppressed()) {
        if (m_scrollAnimation)
            m_scrollAnimation->stop();
        setScrollValue(bar->maximum());
        return;
    }
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QVariantAnimation(this);
        connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setScrollValue(value.toInt()); });
    }
    m_scrollAnimation->stop();
    MotionSpring::smooth().apply(m_scrollAnimation);
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(bar->maximum());
    m_scrollAnimation->start();
}

QVariantAnimation* DashboardChatPanel::scrollAnimation() const
{
    return m_scrollAnimation;
}

QWidget* DashboardChatPanel::messageRow(const QUuid& messageID) const
{
    return m_list->findChild<QWidget*>(QStringLiteral("DashboardChatRow:") + messageID.toString(QUuid::WithoutBraces),
                                       Qt::FindDirectChildrenOnly);
}

void DashboardChatPanel::updateStatus()
{
    const QString line = m_chat->statusLine();
    m_status->setVisible(!line.isEmpty());
    m_status->setText(line);
    m_status->setActive(m_chat->isWorking());
    if (m_style == Style::Standard && !line.isEmpty())
        QTimer::singleShot(0, this, &DashboardChatPanel::scrollToBottom);
}

void DashboardChatPanel::updateComposer()
{
    if (m_composer->toPlainText() == m_chat->composerText())
        return;
    m_updatingComposer = true;
    m_composer->setPlainText(m_chat->composerText());
    m_composer->moveCursor(QTextCursor::End);
    m_updatingComposer = false;
    updateSendButton();
}

void DashboardChatPanel::fitComposerHeight()
{
    // One to four lines; longer text scrolls inside the field.
    const int lines = int(m_composer->document()->size().height());
    const int shown = std::clamp(lines, 1, 4);
    m_composer->setVerticalScrollBarPolicy(lines > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int margin = int(2 * m_composer->document()->documentMargin()) + 2 * m_composer->frameWidth();
    m_composer->setFixedHeight(shown * m_composer->fontMetrics().lineSpacing() + margin);
}

void DashboardChatPanel::updateSendButton()
{
    const bool busy = m_chat->isSending() || m_chat->isWorking();
    const QString symbol = busy ? QStringLiteral("ellipsis.circle") : QStringLiteral("arrow.up.circle.fill");
    m_send->setIcon(SymbolIcon::tinted(symbol, ThemeLookup::currentTheme().accent.base));
    m_send->setAccessibleName(tr("Send"));
    m_send->setEnabled(!m_chat->composerText().trimmed().isEmpty() && !m_chat->isSending());
}

void DashboardChatPanel::pickSuggestion(const QString& suggestion)
{
    m_chat->setComposerText(suggestion);
    m_composer->setFocus(Qt::OtherFocusReason);
}

void DashboardChatPanel::submit()
{
    m_chat->send();
}

bool DashboardChatPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_composer && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            submit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardChatPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_chat->setBackend(m_backend);
    m_chat->connectStream();
    m_chat->scheduleReconcile(0);
    rebuildHints();
}

void DashboardChatPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_chat->stop();
}

void DashboardChatPanel::paintEvent(QPaintEvent*)
{
    // Each translucent fill is its own cached layer: blending the two layers one after the
    // other gives exactly the pixels of the two fills.
    QPainter painter(this);
    const bool surfaceTokens = ThemeLookup::currentTheme().usesSurfaceTokens;
    m_background.draw(painter, this, [this](QPainter& layer) { paintBackgroundLayer(layer, 0); });
    if (!surfaceTokens)
        m_panelWash.draw(painter, this, [this](QPainter& layer) { paintBackgroundLayer(layer, 1); });
}

void DashboardChatPanel::paintBackgroundLayer(QPainter& painter, int layer) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const KavoTheme theme = ThemeLookup::currentTheme();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), kDashboardChatRadius, kDashboardChatRadius);
    if (theme.usesSurfaceTokens)
        painter.fillPath(shape, theme.surface.raised);
    else if (layer == 0)
        painter.fillPath(shape, withScaledAlpha(KavoSystemColors::windowBackground(ThemeLookup::currentAppearance()), 0.35));
    else
        painter.fillPath(shape, withAlpha(theme.surface.panel, 0.6));
}
