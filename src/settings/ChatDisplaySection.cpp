#include "settings/ChatDisplaySection.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/PreferencesViewModel.h"
#include "settings/PrefsFormText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace {

const QString kEffortKey = QStringLiteral("reasoning_effort");
const QString kThinkingKey = QStringLiteral("enable_model_thinking");

// One of the application's own switches.
PreferenceDeclaration chatDisplaySwitch(const QString& key, bool fallback, const QString& title)
{
    PreferenceDeclaration declaration{key, fallback, title};
    declaration.storage = PreferenceDeclaration::Storage::UserDefaults;
    return declaration;
}

} // namespace

ChatDisplaySection::ChatDisplaySection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Chat"), parent), m_preferences(new DeclaredPreferences(viewModel, this))
{
    PreferenceDeclaration effort{kEffortKey, QStringLiteral("off"), tr("Think before answering"),
                                 PreferenceDeclaration::Saving::Awaited};
    effort.choices = QStringList{"off", "low", "medium", "xhigh"};
    effort.readStore = [](const PreferencesViewModel& store) -> QJsonValue {
        const bool present =
            store.preferenceRawValue(kEffortKey).has_value() || store.preferenceRawValue(kThinkingKey).has_value();
        const QString stored = store.preferenceString(kEffortKey, QString());
        return normalizedReasoningEffort(stored, store.preferenceBool(kThinkingKey, false), present);
    };
    m_preferences->add(std::move(effort), m_shownEffort);
    // The level and the thinking flag go in one save.
    m_preferences->saveTogether({kEffortKey}, [this] {
        return QJsonObject{{kEffortKey, m_shownEffort}, {kThinkingKey, m_shownEffort != QLatin1String("off")}};
    });
    const QString thinkKey = QStringLiteral("kavo_show_think_bubbles");
    const QString toolKey = QStringLiteral("kavo_show_tool_bubbles_in_chat");
    const QString verticalKey = QStringLiteral("kavo_vertical_tab_strip_v1");
    m_preferences->add(chatDisplaySwitch(thinkKey, false, tr("Show agent thinking")), m_thinkBubblesOn);
    m_preferences->add(chatDisplaySwitch(toolKey, true, tr("Show tool details in chat")), m_toolBubblesOn);
    m_preferences->add(chatDisplaySwitch(verticalKey, false, tr("Show tabs in a vertical strip")), m_verticalTabsOn);
    connect(m_preferences, &DeclaredPreferences::saveFinished, this, &ChatDisplaySection::saveFinished);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_effort = declaredComboBox(m_preferences, kEffortKey, this,
                                {.disabledUntilLoaded = true,
                                 .disabledWhileSaving = true,
                                 .choiceLabels = {tr("Off"), tr("Low"), tr("Medium"), tr("High")}});
    form->addRow(m_preferences->label(kEffortKey), m_effort);
    layout->addLayout(form);
    layout->addWidget(PrefsFormText::help(
        tr("Off (default) is faster. Low / Medium / High let the model reason first \u2014 Medium is the usual quality "
           "setting, with a short cap so a greeting does not stall. High is for hard problems. Voice, Quick Panel, and "
           "Dashboard stay off either way."),
        this));

    auto addSwitch = [this, layout](const QString& key, const DeclaredControlOptions& options, const QString& help) {
        QCheckBox* box = declaredCheckBox(m_preferences, key, this, options);
        layout->addWidget(box);
        layout->addWidget(PrefsFormText::help(help, this));
        return box;
    };
    m_thinkBubbles = addSwitch(thinkKey, {.enabledWhen = [this] { return m_shownEffort != QLatin1String("off"); }},
                               tr("When thinking is on, show the reasoning in separate bubbles with italic, light gray text."));
    m_toolBubbles = addSwitch(toolKey, {},
                              tr("When off, tool calls appear in the live status line and Activity feed. Failed tools "
                                 "always appear in chat."));
    m_verticalTabs = addSwitch(verticalKey, {},
                               tr("Lays out open branch tabs as a narrow rail on the left side of the chat rather than "
                                  "a horizontal row. Useful when a conversation has many branches."));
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

void ChatDisplaySection::load()
{
    m_preferences->load();
}

bool ChatDisplaySection::isSaving() const
{
    return m_preferences->isSaving(kEffortKey);
}
