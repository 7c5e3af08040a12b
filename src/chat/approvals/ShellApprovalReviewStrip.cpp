#include "chat/approvals/ShellApprovalReviewStrip.h"

#include "chat/approvals/ApprovalTextRules.h"
#include "chat/approvals/ApprovalTextStyles.h"
#include "chat/approvals/ShownCommand.h"
#include "design/SymbolIcon.h"
#include "text/GraphemeText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace ApprovalTextStyles;

namespace {

// A chip: a rounded rectangle in the secondary colour at 10 % behind its contents.
class ChoiceChip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = secondary(this);
        fill.setAlphaF(0.10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// One line, cut at the end with "…" when it does not fit.
class TailElidedLabel : public QLabel
{
public:
    TailElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()); }
    QSize minimumSizeHint() const override { return QSize(24, QLabel::sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};

// The chips' row, scrolled sideways once it is wider than the strip: as high as the chips, and the
// scroll bar's height more while the bar shows.
class ChipScroller : public QScrollArea
{
public:
    explicit ChipScroller(QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("approvalChipArea"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override
    {
        const QSize body = widget() ? widget()->sizeHint() : QSize();
        return QSize(body.width(), body.height() + barHeight());
    }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

private:
    int barHeight() const
    {
        const QScrollBar* bar = horizontalScrollBar();
        return bar->maximum() > bar->minimum() ? bar->sizeHint().height() : 0;
    }
};

} // namespace

ShellApprovalReviewStrip::ShellApprovalReviewStrip(ShellConfirmPoller* poller, QWidget* parent)
    : QWidget(parent)
    , m_poller(poller)
{
    setObjectName(QStringLiteral("shellApprovalReviewStrip"));
    setAccessibleName(QStringLiteral("Recent shell and decision approvals"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 0, 4, 0);
    m_layout->setSpacing(8);
    m_chipArea = new ChipScroller(this);
    auto* chipBody = new QWidget(m_chipArea);
    m_chipRow = new QHBoxLayout(chipBody);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(8);
    m_chipArea->setWidget(chipBody);
    // After setWidget, which turns the body's fill on: the strip's background shows through.
    chipBody->setAutoFillBackground(false);
    if (poller)
        connect(poller, &ShellConfirmPoller::recentChoicesChanged, this, &ShellApprovalReviewStrip::rebuild);
    rebuild();
}

QList<ShellConfirmPoller::RecentChoice>
ShellApprovalReviewStrip::visibleChoices(const QList<ShellConfirmPoller::RecentChoice>& choices)
{
    return choices.mid(0, kVisibleChips);
}

QColor ShellApprovalReviewStrip::choiceColor(const QString& choice, const QColor& accent)
{
    const QString word = choice.toLower();
    static const QStringList approving = {"approve", "accept", "allow", "yes", "confirm"};
    static const QStringList refusing = {"deny", "reject", "cancel", "no"};
    if (approving.contains(word))
        return QColor(52, 168, 83);
    if (refusing.contains(word))
        return QColor(215, 58, 50);
    return accent;
}

QString ShellApprovalReviewStrip::timeText(const QDateTime& timestamp)
{
    return QLocale::system().toString(timestamp.toLocalTime(), QStringLiteral("HH:mm:ss"));
}

QString ShellApprovalReviewStrip::capitalized(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool startOfWord = true;
    for (const QString& character : GraphemeText::characters(text)) {
        const bool separator = character == u" " || character == u"\t" || character == u"\n" || character == u"\r"
            || character == u"\r\n";
        if (separator) {
            out += character;
            startOfWord = true;
            continue;
        }
        out += startOfWord ? character.toUpper() : character.toLower();
        startOfWord = false;
    }
    return out;
}

QString ShellApprovalReviewStrip::shownSummary(const ShellConfirmPoller::RecentChoice& choice)
{
    // A command reads as its question showed it; another summary loses what would reorder or
    // hide its text.
    if (choice.type.compare(QLatin1String("shell"), Qt::CaseInsensitive) == 0)
        return shownCommand(choice.summary).oneLineText();
    return cleanedDetailText(choice.summary);
}

QString ShellApprovalReviewStrip::menuLine(const ShellConfirmPoller::RecentChoice& choice)
{
    return timeText(choice.timestamp) + QStringLiteral("  ") + capitalized(choice.choice) + QStringLiteral(" \u2014 ")
        + GraphemeText::left(shownSummary(choice), kMenuSummaryLength);
}

QString ShellApprovalReviewStrip::chipToolTip(const ShellConfirmPoller::RecentChoice& choice)
{
    return capitalized(choice.type) + QStringLiteral(" \u00B7 ") + capitalized(choice.choice) + QLatin1Char('\n')
        + shownSummary(choice);
}

QString ShellApprovalReviewStrip::chipAccessibilityLabel(const ShellConfirmPoller::RecentChoice& choice)
{
    return choice.choice + QLatin1Char(' ') + choice.type + QStringLiteral(" at ") + timeText(choice.timestamp)
        + QStringLiteral(": ") + choice.summary;
}

QWidget* ShellApprovalReviewStrip::makeChip(const ShellConfirmPoller::RecentChoice& choice)
{
    auto* chip = new ChoiceChip(m_chipArea->widget());
    chip->setObjectName(QStringLiteral("approvalChip"));
    chip->setToolTip(chipToolTip(choice));
    chip->setAccessibleName(chipAccessibilityLabel(choice));
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(4);
    auto* time = plainLabel(timeText(choice.timestamp), caption2(QFont::Normal, true), chip);
    time->setWordWrap(false);
    setTextColor(time, secondary(this));
    auto* word = plainLabel(capitalized(choice.choice), caption2(QFont::DemiBold), chip);
    word->setWordWrap(false);
    word->setObjectName(QStringLiteral("approvalChipChoice"));
    setTextColor(word, choiceColor(choice.choice, palette().color(QPalette::Highlight)));
    auto* summary = new TailElidedLabel(GraphemeText::left(shownSummary(choice), kChipSummaryLength), chip);
    summary->setObjectName(QStringLiteral("approvalChipSummary"));
    summary->setFont(caption2());
    layout->addWidget(time);
    layout->addWidget(word);
    layout->addWidget(summary, 1);
    return chip;
}

void ShellApprovalReviewStrip::rebuild()
{
    // Rebuilt from the poller's signal, never from a chip's own event: safe to delete now. The
    // chips' scroll area stays, taken out of the row until it is placed again.
    for (QHBoxLayout* row : {m_layout, m_chipRow}) {
        while (QLayoutItem* item = row->takeAt(0)) {
            if (item->widget() != m_chipArea)
                delete item->widget();
            delete item;
        }
    }
    m_more = nullptr;
    const QList<ShellConfirmPoller::RecentChoice> choices = m_poller ? m_poller->recentChoices() : QList<ShellConfirmPoller::RecentChoice>{};
    // Nothing recorded: the strip takes no space.
    setVisible(!choices.isEmpty());
    if (choices.isEmpty())
        return;

    auto* shield = symbolLabel(QStringLiteral("checkmark.shield"), QStringLiteral("\u2713"), secondary(this), caption(), this);
    m_layout->addWidget(shield);
    for (const ShellConfirmPoller::RecentChoice& choice : visibleChoices(choices)) {
        QWidget* chip = makeChip(choice);
        // Shown now, not a turn later as a layout shows what it takes into a shown window: the
        // chips' height is measured at once, and a row holding only hidden chips measures nothing.
        chip->show();
        m_chipRow->addWidget(chip, 0);
    }
    m_chipRow->addStretch(1);
    m_layout->addWidget(m_chipArea, 1);
    if (choices.size() > kVisibleChips) {
        m_more = new QToolButton(this);
        m_more->setObjectName(QStringLiteral("approvalMore"));
        m_more->setText(QStringLiteral("More\u2026"));
        m_more->setFont(caption2());
        m_more->setAutoRaise(true);
        m_more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(m_more);
        for (const ShellConfirmPoller::RecentChoice& choice : choices)
            menu->addAction(menuLine(choice));
        m_more->setMenu(menu);
        m_layout->addWidget(m_more);
    }
    m_chipArea->updateGeometry();
}
