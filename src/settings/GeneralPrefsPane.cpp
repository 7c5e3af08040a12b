#include "settings/GeneralPrefsPane.h"

#include "app/PreferencesPageFrame.h"
#include "app/PreferencesViewModel.h"
#include "design/ThemeController.h"
#include "settings/ChatDisplaySection.h"
#include "settings/CouncilModeSection.h"
#include "settings/DebugLoggingSection.h"
#include "settings/DownloadsSavesSection.h"
#include "settings/GeneralAppearanceSection.h"
#include "settings/GroundingSection.h"
#include "settings/QuickPromptShortcutSection.h"
#include "settings/ResultsSwitchingSection.h"
#include "settings/SetupResetSection.h"

#include <QVBoxLayout>

GeneralPrefsPane::GeneralPrefsPane(
    PreferencesViewModel* viewModel, HotkeyManager* hotkeyManager, const PreferencesEnvironment& environment, QWidget* parent)
    : PreferencesPage(PreferencesPane::General, parent), m_viewModel(viewModel), m_hotkeyManager(hotkeyManager)
{
    setObjectName(QStringLiteral("GeneralPrefsPane"));
    const auto [scroll, content, column] = makePreferencesPageFrame(this);

    ThemeController* themes = environment.themeController ? environment.themeController.data() : ThemeController::current();
    m_appearance = new GeneralAppearanceSection(viewModel, themes, content);
    m_shortcut = new QuickPromptShortcutSection(hotkeyManager, content);
    m_results = new ResultsSwitchingSection(content);
    m_downloadsSlot = new QVBoxLayout;
    m_downloadsSlot->addWidget(new DownloadsSavesSection(viewModel, content));
    m_council = new CouncilModeSection(viewModel, content);
    m_grounding = new GroundingSection(viewModel, content);
    m_chat = new ChatDisplaySection(viewModel, content);
    m_debug = new DebugLoggingSection(viewModel, content);
    m_setup = new SetupResetSection(viewModel, content);
    column->addWidget(m_appearance);
    column->addWidget(m_shortcut);
    column->addWidget(m_results);
    column->addLayout(m_downloadsSlot);
    column->addWidget(m_council);
    column->addWidget(m_grounding);
    column->addWidget(m_chat);
    column->addWidget(m_debug);
    column->addWidget(m_setup);
    column->addStretch(1);

    reloadFrom(m_viewModel);
    if (m_viewModel)
        connect(m_viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this, &GeneralPrefsPane::loadFromPreferences);
    loadFromPreferences();
}

void GeneralPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_shortcut->checkRegistration();
}

void GeneralPrefsPane::loadFromPreferences()
{
    // Until the store holds the backend's values, the sections' controls wait for it.
    PreferencesViewModel* model = m_viewModel;
    if (!model || model->preferencesLoadToken() == 0)
        return;
    m_appearance->load();
    m_debug->load();
    m_council->load();
    m_grounding->load();
    m_chat->load();
}
