#pragma once

#include <QGroupBox>
#include <QString>

class DeclaredPreferences;
class PreferencesViewModel;
class QCheckBox;
class QComboBox;

// The General pane's "Grounding / fact-checking" section: how the agent checks its own claims and
// whether those checks may use the public web; both saved whole in "_config_grounding" and put
// back when the save fails.
class GroundingSection : public QGroupBox
{
    Q_OBJECT
public:
    explicit GroundingSection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);

    // Shows "_config_grounding" ("advisor" and off unless stored otherwise) without saving; the
    // controls work only once the store has loaded.
    void load();

    QComboBox* modePicker() const { return m_mode; }
    QCheckBox* publicWebSwitch() const { return m_publicWeb; }
    bool isSaving() const;

signals:
    void saveFinished();

private:
    DeclaredPreferences* m_preferences = nullptr;
    QComboBox* m_mode = nullptr;
    QCheckBox* m_publicWeb = nullptr;
};
