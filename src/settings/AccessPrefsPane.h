#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AccessEmailModel;
class AccessEmailSection;
class AppControlSection;
class DeclaredPreferences;
class PaneAction;
class PreferencesViewModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Settings pane of the "access" entry: what the agent may reach outside the backend: the notice
// of folders that can never be allowed, the "Allowed Directories" list ("_config_allowed_dirs"),
// app control, the calendar, reminders and contacts access, and the mail accounts and watch;
// stored values are copied from the store when shown, when the store has loaded and after a
// capability preference changed.
class AccessPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    AccessPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

    // Copies the stored values into the pane and clears its error line.
    void loadFromPreferences();
    // Reloads the store from the backend, then copies.
    void refreshPreferences();

    // The folder picker's answer: a folder, nothing (cancelled) or an error text.
    void addPickedFolder(const std::optional<QString>& path, const std::optional<QString>& error = std::nullopt);
    void removeAllowedDir(int position);

    QStringList allowedDirs() const { return m_allowedDirs; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* emptyDirsLabel() const { return m_emptyDirs; }
    QPushButton* addDirectoryButton() const { return m_addDirectory; }
    AppControlSection* appControl() const { return m_appControl; }
    AccessEmailModel* email() const { return m_emailModel; }
    AccessEmailSection* emailSection() const { return m_emailSection; }
    QList<QPushButton*> removeButtons() const;

signals:
    void saveFinished(bool saved);

protected:
    void reload() override { loadFromPreferences(); }

private:
    void setAllowedDirs(const QStringList& dirs);
    void dirsSaveEnded(const QString& key, bool saved);
    void chooseFolder();
    void setErrorMessage(const std::optional<QString>& message);
    void refreshDirs();

    QPointer<PreferencesViewModel> m_viewModel;
    QStringList m_allowedDirs;
    std::optional<QString> m_errorMessage;
    QVBoxLayout* m_dirRows = nullptr;
    QLabel* m_emptyDirs = nullptr;
    QPushButton* m_addDirectory = nullptr;
    AppControlSection* m_appControl = nullptr;
    AccessEmailModel* m_emailModel = nullptr;
    AccessEmailSection* m_emailSection = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_error = nullptr;
    // The folder list, declared over m_allowedDirs: each change saves the whole list.
    DeclaredPreferences* m_preferences = nullptr;
    // A new refresh replaces the one under way.
    PaneAction* m_refresh = nullptr;
};
