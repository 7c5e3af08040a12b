#include "chat/transcript/ChatActivityRow.h"

#include "app/AppCommands.h"
#include "chat/bubbles/SymbolPulseView.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/transcript/AgentActivityRow.h"
#include "chat/transcript/BackgroundWorkRow.h"
#include "design/AccessibleNameFallback.h"
#include "design/ThemeLookup.h"
#include "platform/UserDefaults.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

namespace {
const QString kIndicatorKey = QStringLiteral("kavo_motion_subagent_indicators");
}

ChatActivityRow::ChatActivityRow(ChatViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(12, 0, 12, 0);
    m_layout->setSpacing(8);
    m_indicatorEnabled = UserDefaults::standard().boolValue(kIndicatorKey, true);
    UserDefaults::standard().observe(kIndicatorKey, this, [this] {
        if (m_indicatorExplicit)
            return;
        m_indicatorEnabled = UserDefaults::standard().boolValue(kIndicatorKey, true);
        refresh();
    });
    if (m_viewModel) {
        for (auto signal : {&ChatViewModel::sendButtonStateChanged, &ChatViewModel::backgroundWorkChanged,
                            &ChatViewModel::spinnerTextChanged, &ChatViewModel::coordinatorModeChanged,
                            &ChatViewModel::councilActiveChanged, &ChatViewModel::councilSeatInProgressChanged})
            connect(m_viewModel, signal, this, &ChatActivityRow::refresh);
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        m_shownKey.clear();
        refresh();
    });
}

void ChatActivityRow::setThreadID(const QString& threadID)
{
    m_threadID = threadID;
}

void ChatActivityRow::setCommands(AppCommands* commands)
{
    m_commands = commands;
}

void ChatActivityRow::setSubagentIndicatorEnabled(bool enabled)
{
    m_indicatorExplicit = true;
    if (m_indicatorEnabled == enabled)
        return;
    m_indicatorEnabled = enabled;
    refresh();
}

void ChatActivityRow::setThreadSubagentIDs(const QStringList& ids)
{
    if (m_subagentIDs == ids)
        return;
    m_subagentIDs = ids;
    refresh();
}

void ChatActivityRow::setFactCheckAdvisorIDs(const QStringList& ids)
{
    if (m_advisorIDs == ids)
        return;
    m_advisorIDs = ids;
    refresh();
}

ChatActivityRow::Mode ChatActivityRow::modeFor(bool replyRunning, bool hasAdvisors, bool hasBackgroundWork)
{
    if (replyRunning)
        return Mode::Working;
    if (hasAdvisors)
        return Mode::Checking;
    if (hasBackgroundWork)
        return Mode::BackgroundJob;
    return Mode::Blank;
}

QList<ChatViewModel::BackgroundWorkItem> ChatActivityRow::newestFirst(QList<ChatViewModel::BackgroundWorkItem> items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
    return items;
}

void ChatActivityRow::clear()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_activity = nullptr;
    m_indicator = nullptr;
    m_jobButton = nullptr;
    m_jobRow = nullptr;
}

void ChatActivityRow::refresh()
{
    const bool running = m_viewModel && m_viewModel->sendButtonState() == QStringLiteral("stop");
    const QList<ChatViewModel::BackgroundWorkItem> work = m_viewModel ? m_viewModel->threadActivity()->backgroundWork()
                                                                      : QList<ChatViewModel::BackgroundWorkItem>();
    // Advisors are looked up only while indicators are on.
    const QStringList advisors = m_indicatorEnabled ? m_advisorIDs : QStringList();
    const Mode mode = modeFor(running, !advisors.isEmpty(), !work.isEmpty());
    const KavoTheme theme = ThemeLookup::currentTheme();

    switch (mode) {
    case Mode::Working: {
        const bool showIndicator = m_indicatorEnabled && !m_subagentIDs.isEmpty();
        const QString key = QStringLiteral("working:") + (showIndicator ? m_subagentIDs.first() : QString());
        const QString line = m_viewModel->workingStatusLine();
        if (m_mode != mode || m_shownKey != key) {
            clear();
            QWidget* indicator = nullptr;
            if (showIndicator) {
                m_indicator = new SymbolPulseView(10);
                m_indicator->setSymbol(QStringLiteral("circle.fill"), theme.accent.base);
                m_indicator->setPulsing(true);
                indicator = m_indicator;
            }
            m_activity = new AgentActivityRow(line, true, indicator, this);
            m_layout->addWidget(m_activity);
            m_layout->addStretch(1);
        } else if (m_activity->text() != line) {
            m_activity->setText(line);
        }
        m_shownKey = key;
        break;
    }
    case Mode::Checking: {
        const QString key = QStringLiteral("checking:") + advisors.join(QLatin1Char(','));
        if (m_mode != mode || m_shownKey != key) {
            clear();
            m_indicator = new SymbolPulseView(11);
            m_indicator->setSymbol(QStringLiteral("magnifyingglass"), ToolViewStyle::colors().secondary);
            m_indicator->setPulsing(true);
            m_activity = new AgentActivityRow(QStringLiteral("Checking\u2026"), true, m_indicator, this);
            m_layout->addWidget(m_activity);
            m_layout->addStretch(1);
        }
        m_shownKey = key;
        break;
    }
    case Mode::BackgroundJob: {
        const QList<ChatViewModel::BackgroundWorkItem> sorted = newestFirst(work);
        const ChatViewModel::BackgroundWorkItem& newest = sorted.first();
        const QString key = QStringLiteral("job:") + newest.taskID + QLatin1Char('\n') + newest.note + QLatin1Char('\n')
                            + newest.notes.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::number(sorted.size() - 1)
                            + newest.updatedAt.toString(Qt::ISODateWithMs);
        if (m_mode != mode || m_shownKey != key) {
            clear();
            m_jobButton = new QPushButton(this);
            m_jobButton->setFlat(true);
            m_jobButton->setCursor(Qt::PointingHandCursor);
            m_jobButton->setToolTip(QStringLiteral("Open the board for this conversation"));
            m_jobButton->setAccessibleName(QStringLiteral("Open the board for this conversation"));
            m_jobButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
            auto* inside = new QHBoxLayout(m_jobButton);
            inside->setContentsMargins(0, 0, 0, 0);
            m_jobRow = new BackgroundWorkRow(newest, int(sorted.size()) - 1, m_jobButton);
            m_jobRow->setAttribute(Qt::WA_TransparentForMouseEvents);
            inside->addWidget(m_jobRow);
            m_jobButton->setMinimumHeight(m_jobRow->sizeHint().height());
            connect(m_jobButton, &QPushButton::clicked, this, &ChatActivityRow::openBoardForConversation);
            m_layout->addWidget(m_jobButton, 1);
        }
        m_shownKey = key;
        break;
    }
    case Mode::Blank:
        if (m_mode != mode)
            clear();
        m_shownKey.clear();
        break;
    }
    m_mode = mode;
    // A blank row is only a spacer for assistive technologies too.
    setAccessibleNameOnChange(this, mode == Mode::Blank ? QString() : (m_activity ? m_activity->text() : QString()));
}

void ChatActivityRow::openBoardForConversation()
{
    const QString id = m_threadID.trimmed();
    if (id.isEmpty() || !m_commands || !m_commands->onOpenKanbanForConversation)
        return;
    m_commands->onOpenKanbanForConversation(id, std::nullopt);
}
