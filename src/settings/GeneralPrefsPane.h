#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"

#include <QPointer>
#include <QWidget>

class ChatDisplaySection;
class CouncilModeSection;
class DebugLoggingSection;
class GeneralAppearanceSection;
class GroundingSection;
class HotkeyManager;
class PreferencesViewModel;
class QVBoxLayout;
class QuickPromptShortcutSection;
class ResultsSwitchingSection;
class SetupResetSection;

// Settings pane of the "general" entry: appearance, the quick prompt shortcut, results switching,
// downloads, council, grounding, chat display, debug logging and the setup actions. Fills its
// sections from the store's copy of the preferences (never saving while it does) and keeps the
// controls that write backend preferences disabled until the store has loaded once.
class GeneralPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    GeneralPrefsPane(PreferencesViewModel* viewModel, HotkeyManager* hotkeyManager,
        const PreferencesEnvironment& environment, QWidget* parent = nullptr);

    HotkeyManager* hotkeyManager() const { return m_hotkeyManager; }

    // Reads the store's local copy into every section.
    void loadFromPreferences();

    GeneralAppearanceSection* appearance() const { return m_appearance; }
    QuickPromptShortcutSection* shortcut() const { return m_shortcut; }
    ResultsSwitchingSection* results() const { return m_results; }
    // Where the "Downloads & saves" section goes, between "Results" and "Council mode".
    CouncilModeSection* council() const { return m_council; }
    GroundingSection* grounding() const { return m_grounding; }
    ChatDisplaySection* chat() const { return m_chat; }
    DebugLoggingSection* debug() const { return m_debug; }
    SetupResetSection* setup() const { return m_setup; }

protected:
    void reload() override { loadFromPreferences(); }
    void showEvent(QShowEvent* event) override;

private:
    QPointer<PreferencesViewModel> m_viewModel;
    HotkeyManager* m_hotkeyManager;
    GeneralAppearanceSection* m_appearance = nullptr;
    QuickPromptShortcutSection* m_shortcut = nullptr;
    ResultsSwitchingSection* m_results = nullptr;
    QVBoxLayout* m_downloadsSlot = nullptr;
    CouncilModeSection* m_council = nullptr;
    GroundingSection* m_grounding = nullptr;
    ChatDisplaySection* m_chat = nullptr;
    DebugLoggingSection* m_debug = nullptr;
    SetupResetSection* m_setup = nullptr;
};
