#pragma once

#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class DeclaredPreferences;
class PreferencesViewModel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMessageBox;
class QVBoxLayout;

// One named job as the backend lists it.
struct NamedJobRow
{
    QString id;
    QString assignee;
    QString title;
    QString owns;
    QString never;
    QString baseProfile;
    QStringList denyTools;
    bool retired = false;
    qint64 compiledToolCount = 0;

    // Lenient reading; nothing when the record has no usable id.
    static std::optional<NamedJobRow> parse(const QJsonObject& object);
};

// The named-jobs part of the Kanban settings: the feature switch, the backend's jobs, and the
// actions chat may not take (widening, retiring, reinstating, deleting). Every change is a
// request followed by a fresh load; success texts go to the pane's status line.
class NamedJobsPrefsSection : public QWidget
{
    Q_OBJECT
public:
    using StatusSink = std::function<void(const QString&)>;

    NamedJobsPrefsSection(PreferencesViewModel* viewModel, StatusSink localStatus, QWidget* parent = nullptr);

    static const QStringList& jobBaseProfiles();
    // The list reply's jobs; `failed` tells whether the reply was unusable as a whole.
    static QList<NamedJobRow> jobsFromReply(const std::optional<QJsonValue>& reply, bool* failed);
    static std::optional<QString> errorText(const std::optional<QByteArray>& body);
    static std::optional<qint64> intField(const std::optional<QByteArray>& body, const QString& key);
    static QString retiredStatusText(const QString& title, qint64 stranded);

    bool jobsEnabled() const { return m_jobsEnabled; }
    void setJobsEnabled(bool enabled);
    QList<NamedJobRow> jobs() const { return m_jobs; }
    QList<NamedJobRow> activeJobs() const;
    QList<NamedJobRow> retiredJobs() const;
    QString loadError() const { return m_loadError; }
    bool showRetired() const { return m_showRetired; }
    void setShowRetired(bool show);
    std::optional<NamedJobRow> pendingDelete() const { return m_pendingDelete; }

    void loadJobs();
    void retireJob(const NamedJobRow& job);
    void reinstateJob(const NamedJobRow& job);
    void patchJob(const NamedJobRow& job, const std::optional<QString>& baseProfile, const std::optional<QString>& allowTool);
    // "Delete" on a retired job: asks first; the dialog's "Delete" runs deleteJob.
    void askToDelete(const NamedJobRow& job);
    void deleteJob(const NamedJobRow& job);

    QCheckBox* enabledSwitch() const { return m_enabledSwitch; }
    QCheckBox* showRetiredSwitch() const { return m_showRetiredSwitch; }
    QLabel* offNotice() const { return m_offNotice; }
    QLabel* errorLine() const { return m_errorLine; }
    QMessageBox* deleteDialog() const { return m_deleteDialog; }
    // The section drawn for a job, or null when it is not listed.
    QGroupBox* jobBox(const QString& id) const;

signals:
    void jobsChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class JobAction { Delete, Reinstate, Retire, Patch };

    void runJobAction(JobAction action, NamedJobRow job, std::optional<QJsonObject> body);
    void setLoadError(const QString& error);
    void refreshSwitches();
    void rebuildJobs();
    QGroupBox* makeJobBox(const NamedJobRow& job);
    void startOwned(std::function<QCoro::Task<>(CancelToken)> body);

    QPointer<PreferencesViewModel> m_viewModel;
    StatusSink m_localStatus;
    DeclaredPreferences* m_preferences = nullptr;
    bool m_jobsEnabled = true;
    QString m_enabledName;
    QList<NamedJobRow> m_jobs;
    QString m_loadError;
    bool m_showRetired = false;
    std::optional<NamedJobRow> m_pendingDelete;

    QCheckBox* m_enabledSwitch = nullptr;
    QLabel* m_offNotice = nullptr;
    QCheckBox* m_showRetiredSwitch = nullptr;
    QLabel* m_errorLine = nullptr;
    QVBoxLayout* m_jobsLayout = nullptr;
    QList<QGroupBox*> m_jobBoxes;
    QMessageBox* m_deleteDialog = nullptr;
    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_requests;
};
