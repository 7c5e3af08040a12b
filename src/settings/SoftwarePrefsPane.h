#pragma once

#include "app/PaneAlert.h"
#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"

#include <QWidget>

class InlineSpinner;
class PreferencesViewModel;
class QLabel;
class QMessageBox;
class QPushButton;
class SoftwarePrefsModel;

// Settings pane of the "software" entry: install, check and remove the Chatterbox speech runtime
// and the Hyperframes renderer that the backend manages. It shows SoftwarePrefsModel's state.
class SoftwarePrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    SoftwarePrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);
    ~SoftwarePrefsPane() override;

    SoftwarePrefsModel* model() const { return m_model; }

    // For tests.
    QPushButton* chatterboxInstallButton() const { return m_installButton; }
    QPushButton* chatterboxRemoveButton() const { return m_removeButton; }
    QPushButton* hyperframesInstallButton() const { return m_hfInstallButton; }
    QPushButton* hyperframesDiagnosticsButton() const { return m_hfDiagnosticsButton; }
    QPushButton* hyperframesRemoveButton() const { return m_hfRemoveButton; }
    QMessageBox* chatterboxAlert() const { return m_chatterboxAlert.box(); }
    QMessageBox* hyperframesAlert() const { return m_hfAlert.box(); }
    QMessageBox* removeConfirmation() const { return m_confirm.box(); }

    // Presents the removal confirmation of one half (as "Remove…" does).
    void confirmChatterboxRemoval();
    void confirmHyperframesRemoval();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildChatterbox(QWidget* parent);
    QWidget* buildHyperframes(QWidget* parent);
    void render();
    void presentAlerts();
    // Asks before `remove` runs, with a switch for also clearing the half's caches.
    void confirmRemoval(const QString& title, const QString& text, const QString& clearCacheText, bool clearCacheOn,
                        void (SoftwarePrefsModel::*remove)(bool clearCache));

    SoftwarePrefsModel* m_model;
    PaneAlertPresenter m_chatterboxAlert{QStringLiteral("ChatterboxSoftwareAlert")};
    PaneAlertPresenter m_hfAlert{QStringLiteral("HyperframesSoftwareAlert")};
    PaneAlertPresenter m_confirm{QStringLiteral("SoftwareRemoveConfirm")};

    QLabel* m_installedLabel = nullptr;
    QLabel* m_installingLabel = nullptr;
    InlineSpinner* m_spinner = nullptr;
    QLabel* m_voiceCount = nullptr;
    QLabel* m_statusMessage = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_installButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QLabel* m_logPath = nullptr;
    QLabel* m_howTo = nullptr;
    QLabel* m_hfInstalledLabel = nullptr;
    QLabel* m_hfVersion = nullptr;
    QLabel* m_hfInstallingLabel = nullptr;
    InlineSpinner* m_hfSpinner = nullptr;
    QWidget* m_hfPrerequisiteRow = nullptr;
    QLabel* m_hfNodeIcon = nullptr;
    QLabel* m_hfNodeText = nullptr;
    QLabel* m_hfFfmpegIcon = nullptr;
    QLabel* m_hfChromeIcon = nullptr;
    QLabel* m_hfStatusMessage = nullptr;
    QPushButton* m_hfRefreshButton = nullptr;
    QPushButton* m_hfInstallButton = nullptr;
    QPushButton* m_hfDiagnosticsButton = nullptr;
    QPushButton* m_hfRemoveButton = nullptr;
    QLabel* m_hfPrerequisites = nullptr;
    QLabel* m_hfLogPath = nullptr;
    QLabel* m_hfAbout = nullptr;
};
