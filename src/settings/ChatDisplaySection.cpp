#include "settings/ChatDisplaySection.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/PreferencesViewModel.h"
#include "settings/PrefsFormText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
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

    auto addSwitch = [this, layout](PreferenceDeclaration declaration, const DeclaredControlOptions& options,
                                    const QString& help) {
        QCheckBox* box = declaredCheckBox(m_preferences, std::move(declaration), this, options);
        layout->addWidget(box);
        layout->addWidget(PrefsFormText::help(help, this));
        return box;
    };
    const auto thinking = [this] { return m_shownEffort != QLatin1String("off"); };
    m_thinkBubbles = addSwitch(chatDisplaySwitch(QStringLiteral("kavo_show_think_bubbles"), false, tr("Show agent thinking")),
                               {.enabledWhen = thinking},
                               tr("When thinking is on, show the reasoning in separate bubbles with italic, light gray "
                                  "text."));
    addSwitch(chatDisplaySwitch(QStringLiteral("kavo_show_tool_bubbles_in_chat"), true, tr("Show tool details in chat")), {},
              tr("When off, tool calls appear in the live status line and Activity feed. Failed tools always "
                 "appear in chat."));
    m_verticalTabs = addSwitch(chatDisplaySwitch(QStringLiteral("kavo_vertical_tab_strip_v1"), false,
                                                 tr("Show tabs in a vertical strip")),
                               {},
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
