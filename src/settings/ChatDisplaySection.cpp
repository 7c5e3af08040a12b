#include "settings/ChatDisplaySection.h"

#include "app/PreferencesViewModel.h"
#include "platform/UserDefaults.h"
#include "settings/PrefsFormText.h"

#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

ChatDisplaySection::ChatDisplaySection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Chat"), parent), m_viewModel(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_effort = new QComboBox(this);
    m_effort->addItem(tr("Off"), QStringLiteral("off"));
    m_effort->addItem(tr("Low"), QStringLiteral("low"));
    m_effort->addItem(tr("Medium"), QStringLiteral("medium"));
    m_effort->addItem(tr("High"), QStringLiteral("xhigh"));
    connect(m_effort, &QComboBox::activated, this, [this](int index) {
        const QString previous = m_shownEffort;
        const QString picked = m_effort->itemData(index).toString();
        if (picked == previous || !m_loaded)
            return;
        m_shownEffort = picked;
        save(previous);
    });
    form->addRow(tr("Think before answering"), m_effort);
    layout->addLayout(form);
    layout->addWidget(PrefsFormText::help(
        tr("Off (default) is faster. Low / Medium / High let the model reason first \u2014 Medium is the usual quality "
           "setting, with a short cap so a greeting does not stall. High is for hard problems. Voice, Quick Panel, and "
           "Dashboard stay off either way."),
        this));

    auto addSwitch = [this, layout](const QString& title, const QString& key, bool fallback, const QString& help) {
        auto* box = new QCheckBox(title, this);
        box->setChecked(UserDefaults::standard().boolValue(key, fallback));
        connect(box, &QCheckBox::toggled, this, [key](bool on) { UserDefaults::standard().setValue(key, on); });
        layout->addWidget(box);
        layout->addWidget(PrefsFormText::help(help, this));
        return box;
    };
    m_thinkBubbles = addSwitch(tr("Show agent thinking"), QStringLiteral("kavo_show_think_bubbles"), false,
                               tr("When thinking is on, show the reasoning in separate bubbles with italic, light gray text."));
    m_toolBubbles = addSwitch(tr("Show tool details in chat"), QStringLiteral("kavo_show_tool_bubbles_in_chat"), true,
                              tr("When off, tool calls appear in the live status line and Activity feed. Failed tools "
                                 "always appear in chat."));
    m_verticalTabs = addSwitch(tr("Show tabs in a vertical strip"), QStringLiteral("kavo_vertical_tab_strip_v1"), false,
                               tr("Lays out open branch tabs as a narrow rail on the left side of the chat rather than "
                                  "a horizontal row. Useful when a conversation has many branches."));
    showEffort(m_shownEffort);
    refreshEnabled();
}

QString ChatDisplaySection::normalizedReasoningEffort(const QString& stored, bool thinkingEnabled, bool hasStoredSetting)
{
    const QString effort = stored.trimmed().toLower();
    if (effort == QLatin1String("off") || effort == QLatin1String("low") || effort == QLatin1String("medium")
        || effort == QLatin1String("xhigh"))
        return effort;
    if (effort == QLatin1String("high") || effort == QLatin1String("max"))
        return QStringLiteral("xhigh");
    if (thinkingEnabled)
        return QStringLiteral("medium");
    return hasStoredSetting ? QStringLiteral("off") : QStringLiteral("medium");
}

void ChatDisplaySection::showEffort(const QString& effort)
{
    m_shownEffort = effort;
    const QSignalBlocker block(m_effort);
    m_effort->setCurrentIndex(m_effort->findData(effort));
}

void ChatDisplaySection::load(const QString& effort)
{
    showEffort(effort);
    m_loaded = true;
    refreshEnabled();
}

void ChatDisplaySection::setEditable(bool editable)
{
    m_editable = editable;
    refreshEnabled();
}

void ChatDisplaySection::refreshEnabled()
{
    m_effort->setEnabled(m_editable && m_loaded && !m_saving);
    m_thinkBubbles->setEnabled(m_shownEffort != QLatin1String("off"));
}

void ChatDisplaySection::save(const QString& revertEffort)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        return;
    m_saving = true;
    refreshEnabled();
    const QJsonObject changes{{QStringLiteral("reasoning_effort"), m_shownEffort},
                              {QStringLiteral("enable_model_thinking"), m_shownEffort != QLatin1String("off")}};
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    OwnedTask& task = *m_tasks.emplace_back(std::make_unique<OwnedTask>());
    task.start([this, model, changes, revertEffort](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> saving = model->saveAndWait(token, changes);
        const bool saved = co_await token.task(std::move(saving));
        m_saving = false;
        if (!saved)
            showEffort(revertEffort);
        refreshEnabled();
        emit saveFinished();
    });
}
