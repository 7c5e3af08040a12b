#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "design/KavoTheme.h"
#include "design/MotionAnimation.h"
#include "design/MotionContext.h"
#include "design/MotionEffectInputs.h"
#include "design/MotionSurfaceSwitch.h"

#include <QHash>
#include <QWidget>

#include <optional>

class ClaimedPulse;
class DeclaredPreferences;
class PreferencesViewModel;
class QAbstractButton;
class QLabel;
class QCheckBox;
class QPushButton;
class QStackedWidget;
class StatePillTransition;
class StreamingReveal;

// The Motion pane of the settings window: the motion level, the per-surface motion switches and
// a preview of four motion effects and a tool work panel under the current settings. Everything
// it sets is in the user defaults and applies at once everywhere; nothing goes to the backend.
class MotionPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    // One agent tool message of the work demo.
    struct WorkDemoMessage
    {
        QString text;
        bool isStreaming = false;
        int messageIndex = 0;
        QString toolCallID;
        QString toolName;
        std::optional<bool> toolSuccess; // unset while the tool runs
        QString toolDisplayVerb;
        QString toolDisplayDetail;
        bool operator==(const WorkDemoMessage&) const = default;
    };

    MotionPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
                    QWidget* parent = nullptr, const MotionEffectInputs& inputs = {});

    // The demo's messages for a phase 0 to 4.
    static QList<WorkDemoMessage> workDemoMessages(int phase);

    // The level the picker shows (the stored text read leniently).
    MotionPreference selectedPreference() const;
    // Writes the level's raw value, as choosing its segment does.
    void choosePreference(MotionPreference preference);

    bool previewActive() const { return m_previewActive; }
    int workDemoPhase() const { return m_workDemoPhase; }
    // The "Demo"/"Reset" and "Work demo"/"Work reset" actions.
    void togglePreview();
    void advanceWorkDemo();
    std::optional<MotionAnimation> lastPreviewAnimation() const { return m_lastPreviewAnimation; }
    std::optional<MotionAnimation> lastWorkAnimation() const { return m_lastWorkAnimation; }

    QAbstractButton* segment(MotionPreference preference) const { return m_segments.value(int(preference)); }
    QLabel* summaryLabel() const { return m_summary; }
    QWidget* reduceMotionNotice() const { return m_notice; }
    QCheckBox* surfaceSwitch(MotionSurfaceSwitch surface) const { return m_switches.value(int(surface)); }
    QPushButton* demoButton() const { return m_demoButton; }
    QPushButton* workButton() const { return m_workButton; }
    ClaimedPulse* pulseOutline() const { return m_pulse; }
    StreamingReveal* reveal() const { return m_reveal; }
    StatePillTransition* pillTransition() const { return m_pill; }
    QWidget* revealBar() const { return m_revealBar; }
    QLabel* pillSymbol() const { return m_pillLabel; }
    // The symbol the pill demo shows: filled while the preview is active.
    QString pillSymbolName() const;
    QWidget* workFrame() const { return m_workFrame; }
    bool workDemoIdle() const;
    // Whether the pulse symbol's own repeating pulse runs (preview active, reduce motion off).
    bool symbolPulsing() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    class Section;
    class PulseSymbol;
    class IdlePlaceholder;
    class WorkPanel;

    void buildMotionSection(QWidget* section);
    void restyle();
    void refreshFromDefaults();
    void refreshContext();
    void refreshPreview(const MotionAnimation& animation, bool animate);
    void refreshWorkDemo(const MotionAnimation& animation, bool animate);
    MotionContext context() const;
    KavoTheme theme() const;

    PreferencesViewModel* m_viewModel;
    PreferencesEnvironment m_environment;
    MotionEffectInputs m_inputs;
    DeclaredPreferences* m_preferences = nullptr;

    bool m_previewActive = false;
    int m_workDemoPhase = 0;
    std::optional<MotionAnimation> m_lastPreviewAnimation;
    std::optional<MotionAnimation> m_lastWorkAnimation;

    QHash<int, QAbstractButton*> m_segments;
    QHash<int, QCheckBox*> m_switches;
    QList<Section*> m_sections;
    QLabel* m_summary = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_noticeIcon = nullptr;
    QLabel* m_noticeText = nullptr;
    QList<QLabel*> m_secondaryLabels;
    PulseSymbol* m_pulseSymbol = nullptr;
    ClaimedPulse* m_pulse = nullptr;
    QWidget* m_revealBar = nullptr;
    StreamingReveal* m_reveal = nullptr;
    QLabel* m_pillLabel = nullptr;
    StatePillTransition* m_pill = nullptr;
    QWidget* m_workFrame = nullptr;
    QStackedWidget* m_workStack = nullptr;
    IdlePlaceholder* m_idle = nullptr;
    WorkPanel* m_workPanel = nullptr;
    QPushButton* m_demoButton = nullptr;
    QPushButton* m_workButton = nullptr;
};
