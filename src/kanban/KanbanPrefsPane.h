#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "platform/OwnedTask.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <list>
#include <memory>
#include <optional>

class NamedJobsPrefsSection;
class PreferencesViewModel;
class DeclaredPreferences;
class QCheckBox;
class QLabel;
class QSpinBox;
class QVBoxLayout;

// Settings pane of the "kanban" entry: the dispatcher's switch, the mesh flags, the limits and
// the workers per profile, all in the backend's "_config_kanban" section. Every change writes the
// whole section at once; the status line says "Saved." only once the backend has taken it, and
// the controls stay disabled until the first load so no early change writes defaults over it.
class KanbanPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    struct LimitSetting
    {
        QString key;
        QString label;
        qint64 minimum;
        qint64 maximum;
        qint64 defaultValue;
        QString help;
    };

    KanbanPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

    static const QList<LimitSetting>& limitSettings();
    static const QList<QPair<QString, qint64>>& concurrencyProfiles();
    // Lenient integer reading of one stored value: integer, number (cut towards zero), or text.
    static std::optional<qint64> integerValue(const QJsonValue& value);

    QJsonObject section() const;
    bool boolSetting(const QString& key, bool fallback) const;
    qint64 intSetting(const QString& key, qint64 fallback) const;
    qint64 concurrencyValue(const QString& profile) const;
    void saveLimit(const QString& key, qint64 minimum, qint64 maximum, qint64 value);
    void saveConcurrency(const QString& profile, qint64 count);

    QString localStatus() const { return m_localStatus; }
    QCheckBox* enabledSwitch() const { return m_enabled; }
    QLabel* offCaption() const { return m_offCaption; }
    QSpinBox* limitStepper(const QString& key) const { return m_limitSteppers.value(key); }
    QSpinBox* concurrencyStepper(const QString& profile) const { return m_concurrencySteppers.value(profile); }
    QCheckBox* meshSwitch(const QString& key) const { return m_meshSwitches.value(key); }
    // The named-jobs section's place at the pane's foot.
    QVBoxLayout* extraSections() const { return m_extraSections; }
    NamedJobsPrefsSection* namedJobs() const { return m_namedJobs; }
    void setLocalStatus(const QString& status);

private:
    void refresh();
    void saveSection(const QJsonObject& section, const QString& status);

    QPointer<PreferencesViewModel> m_viewModel;
    PreferencesEnvironment m_environment;
    QString m_localStatus;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_offCaption = nullptr;
    // The switches; the steppers write the section themselves.
    DeclaredPreferences* m_preferences = nullptr;
    QHash<QString, QCheckBox*> m_meshSwitches;
    QHash<QString, QSpinBox*> m_limitSteppers;
    QHash<QString, QSpinBox*> m_concurrencySteppers;
    QVBoxLayout* m_extraSections = nullptr;
    NamedJobsPrefsSection* m_namedJobs = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_controls = nullptr;
    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_saves;
};
