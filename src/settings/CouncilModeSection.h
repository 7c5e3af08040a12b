#pragma once

#include "app/PaneAlert.h"

#include <QGroupBox>
#include <QMessageBox>

#include <memory>

class DeclaredPreferences;
class PreferencesViewModel;
class QComboBox;
class QSpinBox;

// The General pane's "Council mode" section: when the council convenes ("Always" after a
// confirmation), its daily and hourly caps, the batch time limit and the transcript switch, all
// in the "_config_council" section. The mode and the caps are saved separately; the store
// merges each into the section, so neither save drops the other's keys.
class CouncilModeSection : public QGroupBox
{
    Q_OBJECT
public:
    explicit CouncilModeSection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);
    ~CouncilModeSection() override;

    struct Loaded
    {
        QString mode;
        int dailyCap = 10;
        int hourlyCap = 4;
        int deadlineMinutes = 60;
        bool showTranscript = false;
    };
    // Reads "_config_council" with the defaults, the allowed modes and the clamps.
    static Loaded read(const QJsonObject& council);

    // Shows the stored values without saving anything; the controls work only once the store
    // has loaded.
    void load();

    QString councilMode() const;
    QComboBox* modePicker() const { return m_mode; }
    QSpinBox* dailyCap() const { return m_daily; }
    QSpinBox* hourlyCap() const { return m_hourly; }
    QSpinBox* deadlineMinutes() const { return m_deadline; }
    // The "Always" confirmation while it is open.
    QMessageBox* alwaysConfirmation() const { return m_presenter.box(); }
    bool isSavingMode() const;
    bool isSavingCaps() const;

signals:
    void saveFinished();

private:
    void modePicked(const QString& mode);

    QString m_shownMode;
    QComboBox* m_mode = nullptr;
    QSpinBox* m_daily = nullptr;
    QSpinBox* m_hourly = nullptr;
    QSpinBox* m_deadline = nullptr;
    PaneAlert m_confirmation;
    PaneAlertPresenter m_presenter;
    // Declared last: cancelled before the rest goes.
    std::unique_ptr<DeclaredPreferences> m_preferences;
};
