#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "platform/OwnedTask.h"
#include "trust/BackgroundRunLedger.h"
#include "trust/DoctorReport.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class BackendEndpoint;
class DiagnosticsLedgerSection;
class PreferencesViewModel;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TrustDiagnosticsSection;

// Settings pane of the "diagnostics" entry: the backend's doctor report with its checks, notes,
// autonomy posture and surfaces, the trust section, the memory layout, the inspector switch, the
// backend build and the ledger of recent background runs. It refreshes when it comes on screen,
// on "Run Diagnostics" (Ctrl+Shift+R) and when the backend's address or token changes.
class DiagnosticsPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    DiagnosticsPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

    static constexpr const char* showInspectorKey = "kavo_show_memory_turn_inspector";
    static constexpr const char* scrollToTrustKey = "kavo_diagnostics_scroll_to_trust";
    static constexpr const char* memoryInspectorLastKey = "kavo_memory_inspector_last_sse_at";
    static constexpr const char* knowledgeInspectorLastKey = "kavo_knowledge_inspector_last_sse_at";

    // The doctor, then the ledger, then the memory layout.
    void refreshAll();
    void loadLedgerNow();
    void setLedgerKindFilter(LedgerKindFilter filter);
    void setLedgerStatusFilter(LedgerStatusFilter filter);
    // Handles "kavo_diagnostics_scroll_to_trust": resets it and scrolls to the trust section.
    void scrollToTrustIfRequested();

    // --- state --------------------------------------------------------------------------------
    bool isLoading() const { return m_isLoading; }
    std::optional<bool> overallOk() const { return m_overallOk; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    const std::optional<QString>& fetchError() const { return m_fetchError; }
    const QList<QJsonObject>& checks() const { return m_checks; }
    const QStringList& warnings() const { return m_warnings; }
    const std::optional<AutonomyPosture>& autonomy() const { return m_autonomy; }
    const QString& knowledgeSurfaceSummary() const { return m_knowledgeSurfaceSummary; }
    const QString& downloadsSurfaceSummary() const { return m_downloadsSurfaceSummary; }
    std::optional<bool> downloadsSurfaceReady() const { return m_downloadsSurfaceReady; }
    const QString& groundingSummary() const { return m_groundingSummary; }
    const QString& memoryHealthSummary() const { return m_memoryHealthSummary; }
    const QList<LedgerEntry>& ledgerEntries() const { return m_ledgerEntries; }
    bool ledgerLoading() const { return m_ledgerLoading; }
    const std::optional<QString>& ledgerError() const { return m_ledgerError; }
    LedgerKindFilter ledgerKindFilter() const { return m_ledgerKindFilter; }
    LedgerStatusFilter ledgerStatusFilter() const { return m_ledgerStatusFilter; }
    const QMap<QString, SkipReasonHint>& skipReasonCatalog() const { return m_skipReasonCatalog; }

    // The backend's modification time as the pane shows it: a number of seconds since 1970 (as the
    // backend reports its file's time) in the desktop's short date and time, other text as written.
    static QString backendModifiedText(const QString& mtime);

    // The status banner's title and whether it is the warning kind.
    QString statusBannerTitle() const;
    bool statusBannerWarns() const;

    TrustDiagnosticsSection* trustSection() const { return m_trustSection; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* runButton() const { return m_runButton; }
    QWidget* errorBanner() const { return m_errorBanner; }
    QWidget* statusBanner() const { return m_statusBanner; }
    QWidget* placeholder() const { return m_placeholder; }
    DiagnosticsLedgerSection* ledgerSection() const { return m_ledgerSection; }

signals:
    void stateChanged();
    void refreshFinished();
    void ledgerLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QCoro::Task<> runRefreshAll(CancelToken token);
    QCoro::Task<> runDoctor(CancelToken token);
    QCoro::Task<> loadLedger(CancelToken token);
    QCoro::Task<> loadMemoryLayout(CancelToken token);
    void applyDoctorFailure(const QString& message);
    void failLedger(const QString& message);
    BackendEndpoint* endpoint() const;
    void connectionChanged();

    void buildLayout();
    void render();
    // Tab follows the column's reading order, though sections are rebuilt after the rest.
    void chainTabOrder();
    void renderDoctor();
    void renderSurfaces();
    void renderBackendSection();
    void renderInspectorTimes();

    PreferencesViewModel* m_viewModel;
    PreferencesEnvironment m_environment;
    QString m_seenBaseURL;
    QString m_seenToken;

    bool m_isLoading = false;
    std::optional<bool> m_overallOk;
    qint64 m_elapsedMs = 0;
    std::optional<QString> m_fetchError;
    QList<QJsonObject> m_checks;
    QStringList m_warnings;
    std::optional<AutonomyPosture> m_autonomy;
    QString m_knowledgeSurfaceSummary;
    QString m_downloadsSurfaceSummary;
    std::optional<bool> m_downloadsSurfaceReady;
    QString m_groundingSummary;
    QString m_memoryHealthSummary;
    bool m_memoryHealthLoading = false;
    QList<LedgerEntry> m_ledgerEntries;
    bool m_ledgerLoading = false;
    bool m_ledgerReloadPending = false;
    std::optional<QString> m_ledgerError;
    LedgerKindFilter m_ledgerKindFilter = LedgerKindFilter::all;
    LedgerStatusFilter m_ledgerStatusFilter = LedgerStatusFilter::all;
    QMap<QString, SkipReasonHint> m_skipReasonCatalog;

    QScrollArea* m_scroll = nullptr;
    QPushButton* m_runButton = nullptr;
    QProgressBar* m_headerSpinner = nullptr;
    QWidget* m_errorBanner = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_statusBanner = nullptr;
    QWidget* m_doctorArea = nullptr;
    QVBoxLayout* m_doctorLayout = nullptr;
    QWidget* m_placeholder = nullptr;
    TrustDiagnosticsSection* m_trustSection = nullptr;
    QWidget* m_surfaceArea = nullptr;
    QVBoxLayout* m_surfaceLayout = nullptr;
    QCheckBox* m_inspectorSwitch = nullptr;
    QLabel* m_memoryInspectorTime = nullptr;
    QLabel* m_knowledgeInspectorTime = nullptr;
    QWidget* m_backendArea = nullptr;
    QVBoxLayout* m_backendLayout = nullptr;
    DiagnosticsLedgerSection* m_ledgerSection = nullptr;

    // Last: cancelled before the state above goes away.
    OwnedTask m_refreshTask;
    OwnedTask m_ledgerTask;
};
