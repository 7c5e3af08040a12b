#pragma once

#include "platform/OwnedTask.h"

#include <QGroupBox>
#include <QJsonObject>
#include <QPointer>

#include <list>
#include <memory>
#include <optional>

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

    // Shows "_config_grounding" ("advisor" and off unless stored otherwise) without saving.
    void load(const QJsonObject& grounding);
    void setEditable(bool editable);

    QComboBox* modePicker() const { return m_mode; }
    QCheckBox* publicWebSwitch() const { return m_publicWeb; }
    bool isSaving() const { return m_saving; }

signals:
    void saveFinished();

private:
    void save(std::optional<QString> revertMode, std::optional<bool> revertPublicWeb);
    QString mode() const;
    void showMode(const QString& mode);
    void refreshEnabled();

    QPointer<PreferencesViewModel> m_viewModel;
    bool m_editable = true;
    bool m_saving = false;
    QString m_shownMode = QStringLiteral("advisor");
    QComboBox* m_mode = nullptr;
    QCheckBox* m_publicWeb = nullptr;
    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_tasks;
};
