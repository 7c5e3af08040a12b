#include "chat/transcript/BackgroundWorkRow.h"

#include "chat/bubbles/SymbolPulseView.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/WorkingEffectTicker.h"
#include "chat/transcript/AgentActivityRow.h"
#include "design/ThemeLookup.h"

#include <QHBoxLayout>

#include <cmath>

QString backgroundWorkStatusLine(const QString& detail, int extraCount, double elapsed)
{
    QString line;
    if (elapsed > 90) {
        const qint64 minutes = std::max<qint64>(1, qint64(std::floor(elapsed / 60.0)));
        line = QStringLiteral("Still working \u2014 ") + QString::number(minutes) + QStringLiteral(" min since the last update");
    } else {
        QString text = detail.trimmed();
        if (text.isEmpty())
            text = QStringLiteral("Working\u2026");
        const qint64 seconds = std::max<qint64>(0, qint64(std::floor(elapsed)));
        line = text + QStringLiteral(" \u00B7 ") + QString::number(seconds) + QStringLiteral("s");
    }
    if (extraCount >= 1)
        line += QStringLiteral("  +") + QString::number(extraCount) + QStringLiteral(" more");
    return line;
}

BackgroundWorkRow::BackgroundWorkRow(const ChatViewModel::BackgroundWorkItem& item, int extraCount, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_extraCount(extraCount)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QFont dotFont = font();
    dotFont.setPointSizeF(7);
    m_dot = new SymbolPulseView(QFontMetrics(dotFont).ascent());
    m_dot->setPulsing(true);
    m_row = new AgentActivityRow(statusLine(), true, m_dot, this);
    layout->addWidget(m_row, 1);
    setAccessibleDescription(tr("Open the board for this conversation"));
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        m_dot->setSymbol(QStringLiteral("circle.fill"), ToolViewStyle::colors().secondary);
    });
    connect(&WorkingEffectTicker::everySecond(), &WorkingEffectTicker::ticked, this, [this] {
        if (isVisible())
            refresh();
    });
}

QString BackgroundWorkRow::detailText(const ChatViewModel::BackgroundWorkItem& item)
{
    const QString notes = item.notes.mid(std::max<qsizetype>(0, item.notes.size() - 2)).join(QLatin1Char('\n'));
    return notes.isEmpty() ? item.note : notes;
}

QString BackgroundWorkRow::statusLine() const
{
    const double elapsed = double(m_item.updatedAt.msecsTo(m_clock())) / 1000.0;
    return backgroundWorkStatusLine(detailText(m_item), m_extraCount, elapsed);
}

void BackgroundWorkRow::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    refresh();
}

void BackgroundWorkRow::refresh()
{
    m_row->setText(statusLine());
}

void BackgroundWorkRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    WorkingEffectTicker::everySecond().subscribe(this);
}

void BackgroundWorkRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    WorkingEffectTicker::everySecond().unsubscribe(this);
}
