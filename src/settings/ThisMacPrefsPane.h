#pragma once

#include "app/PaneAlert.h"
#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "platform/OwnedTask.h"
#include "settings/ThisMacChange.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DeclaredPreferences;
class PaneAction;
class PreferencesViewModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class ThisMacChangeRow;

// Settings pane of the "this_mac" entry: the backend's private diary of what changes on this
// computer ("_config_this_mac": remembering on or off, folders to include, forget everything),
// and the settings the agent changed, each with an Undo that asks the backend to put it back.
class ThisMacPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    ThisMacPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);
    ~ThisMacPrefsPane() override;

    // The diary's rows are made a few per turn of the event loop (and within a few milliseconds),
    // the first of them in the turn its list arrives.
    static constexpr int kChangeRowsPerTurn = 4;

    static const QStringList& standardFolderNames();
    static QString forgetConfirmMessage();
    static QString offConfirmMessage();

    // Reads the stored section into the pane (showing it saves nothing).
    void syncThisMacFromPrefs();
    // {"_config_this_mac": {"enabled", "folder_roots"[, "forget_all": true]}}, missing values
    // taken from the pane.
    QJsonObject thisMacConfigPayload(std::optional<bool> enabled, std::optional<QStringList> folderRoots,
                                     bool forgetAll) const;

    // The list reply read leniently: empty unless "changes" is an array of objects only.
    static QList<ThisMacChange> parseChanges(const QByteArray& body);
    // The note shown after an undo reply.
    static QString undoOutcomeText(const QByteArray& body, int status, const QString& what);

    // Actions of the pane's controls (each runs as a task of its own).
    void removeFolder(int position);
    void addStandardFolder(const QString& name);
    void addChosenFolder(const QString& path);
    void forgetEverything();
    void loadChanges();
    void undoChange(const ThisMacChange& change);

    // State, read by tests.
    bool thisMacEnabled() const { return m_thisMacEnabled; }
    QString thisMacStatusLabel() const { return m_statusLabel; }
    QString thisMacStatusSymbol() const { return m_statusSymbol; }
    QString thisMacOneLiner() const { return m_oneLiner; }
    QStringList thisMacFolderRoots() const { return m_folderRoots; }
    bool thisMacBusy() const;
    bool loadedOnce() const { return m_loadedOnce; }
    const QList<ThisMacChange>& changes() const { return m_changes; }
    bool changesLoaded() const { return m_changesLoaded; }
    std::optional<QString> undoingID() const { return m_undoingID; }
    QString changesNote() const { return m_changesNote; }
    std::optional<QString> saveFailure() const { return m_saveFailure; }

    QCheckBox* rememberToggle() const { return m_remember; }
    QLabel* statusLine() const { return m_statusText; }
    QLabel* changesEmptyLabel() const { return m_changesEmpty; }
    QList<QPushButton*> folderButtons() const { return m_folderButtons; }
    QPushButton* addFolderButton() const { return m_addFolder; }
    QPushButton* forgetButton() const { return m_forget; }
    QList<QPushButton*> removeButtons() const;
    QList<ThisMacChangeRow*> changeRows() const;
    QMessageBox* forgetConfirmDialog() const;
    QMessageBox* offConfirmDialog() const;

signals:
    // A save of the section ended (after its re-read); `saved` tells whether the backend took it.
    void saveFinished(bool saved);
    void forgetFinished(bool saved);
    void changesLoadFinished();
    void undoFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshOnAppear();
    void onStoreLoadingChanged();
    void saveFolders(const QStringList& roots);
    void chooseFolder();
    void showForgetConfirm();
    void showOffConfirm();
    // Asks before forgetting everything; `notNow` is the other answer.
    void confirmForgetting(PaneAlertPresenter& presenter, QMessageBox::Icon icon, const QString& title,
                           const QString& text, const PaneAlertButton& notNow, bool notNowByDefault);
    void setSaveFailure(const std::optional<QString>& failure);
    void updateControls();
    void updateStatus();
    void rebuildFolders();
    void rebuildChanges();
    // Asks for `count` more rows and builds them a slice per turn.
    void wantMoreChangeRows(int count);
    void buildChangeRowsSlice();
    void updateChangeRowsBusy();
    void updateChangesTexts();
    // Runs `body` under the pane's action, cancelled with the pane.
    void startTask(std::function<QCoro::Task<>(CancelToken)> body);
    QCoro::Task<> fetchChanges(CancelToken token);
    void sectionSaveFinished(const QString& key, bool saved);

    QPointer<PreferencesViewModel> m_viewModel;

    bool m_thisMacEnabled = true;
    QString m_statusLabel;
    QString m_statusSymbol;
    QString m_oneLiner;
    QStringList m_folderRoots;
    int m_busy = 0; // forgets running (the section's saves are the declared preferences')
    bool m_loadedOnce = false;
    QList<ThisMacChange> m_changes;
    bool m_changesLoaded = false;
    std::optional<QString> m_undoingID;
    QString m_changesNote;
    std::optional<QString> m_saveFailure;
    quint64 m_changesGeneration = 0; // the newest diary read; older ones write nothing
    int m_wantedChangeRows = 0;

    QScrollArea* m_scroll = nullptr;
    QCheckBox* m_remember = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_statusRow = nullptr;
    QLabel* m_oneLinerLabel = nullptr;
    QLabel* m_failure = nullptr;
    QVBoxLayout* m_folderRows = nullptr;
    QLabel* m_foldersEmpty = nullptr;
    QList<QPushButton*> m_folderButtons;
    QPushButton* m_addFolder = nullptr;
    QVBoxLayout* m_changeRows = nullptr;
    QTimer* m_changeRowsTurn = nullptr;
    QLabel* m_changesEmpty = nullptr;
    QLabel* m_changesNoteLabel = nullptr;
    QPushButton* m_forget = nullptr;
    PaneAlertPresenter m_forgetConfirm{QStringLiteral("thisMacForgetConfirm")};
    PaneAlertPresenter m_offConfirm{QStringLiteral("thisMacOffConfirm")};

    // Declared last: cancelled before the rest goes.
    std::unique_ptr<DeclaredPreferences> m_preferences;
    std::unique_ptr<PaneAction> m_requests;
    OwnedTask m_changesLoad;
};
