#pragma once

#include <QGroupBox>
#include <QString>

class DeclaredPreferences;
class PreferencesViewModel;
class QCheckBox;
class QComboBox;

// The General pane's "Chat" section: the model's reasoning level ("reasoning_effort" with
// "enable_model_thinking", put back when the save fails) and three display switches that live in
// user defaults.
class ChatDisplaySection : public QGroupBox
{
    Q_OBJECT
public:
    explicit ChatDisplaySection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);

    // One of "off", "low", "medium", "xhigh" for the stored text and flag.
    static QString normalizedReasoningEffort(const QString& stored, bool thinkingEnabled, bool hasStoredSetting);

    // Shows the stored level without saving; the picker works only once the store has loaded.
    void load();

    QComboBox* effortPicker() const { return m_effort; }
    QCheckBox* thinkBubblesSwitch() const { return m_thinkBubbles; }
    QCheckBox* verticalTabsSwitch() const { return m_verticalTabs; }
    bool isSaving() const;

signals:
    void saveFinished();

private:
    QString m_shownEffort;
    DeclaredPreferences* m_preferences = nullptr;
    QComboBox* m_effort = nullptr;
    QCheckBox* m_thinkBubbles = nullptr;
    QCheckBox* m_verticalTabs = nullptr;
};
