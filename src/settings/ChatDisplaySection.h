#pragma once

#include "platform/OwnedTask.h"

#include <QGroupBox>
#include <QPointer>

#include <list>
#include <memory>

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

    // Shows the level without saving; the picker works only once this has run.
    void load(const QString& effort);
    void setEditable(bool editable);

    QComboBox* effortPicker() const { return m_effort; }
    QCheckBox* thinkBubblesSwitch() const { return m_thinkBubbles; }
    QCheckBox* toolBubblesSwitch() const { return m_toolBubbles; }
    QCheckBox* verticalTabsSwitch() const { return m_verticalTabs; }
    bool isSaving() const { return m_saving; }

signals:
    void saveFinished();

private:
    void showEffort(const QString& effort);
    void save(const QString& revertEffort);
    void refreshEnabled();

    QPointer<PreferencesViewModel> m_viewModel;
    bool m_loaded = false;
    bool m_editable = true;
    bool m_saving = false;
    QString m_shownEffort = QStringLiteral("off");
    QComboBox* m_effort = nullptr;
    QCheckBox* m_thinkBubbles = nullptr;
    QCheckBox* m_toolBubbles = nullptr;
    QCheckBox* m_verticalTabs = nullptr;
    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_tasks;
};
