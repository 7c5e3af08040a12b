#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "platform/OwnedTask.h"

#include <QJsonValue>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class PaneAction;
class PreferencesViewModel;
class QLabel;
class QLineEdit;
class QPushButton;

// Settings pane of the "profile" entry: the assistant's name, creature, vibe and emoji from the
// backend's workspace profile, loaded each time the pane is shown and written back by "Save
// profile"; everything about the user lives in the About You window.
class ProfilePrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    ProfilePrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);
    ~ProfilePrefsPane() override;

    // A string as it is, a number as its text; anything else is empty.
    static QString profileText(const std::optional<QJsonValue>& value);

    bool isLoading() const { return m_isLoading; }
    bool isSaving() const { return m_isSaving; }
    bool isDirty() const { return m_dirty; }
    QString errorMessage() const { return m_errorMessage; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* creatureField() const { return m_creature; }
    QLineEdit* vibeField() const { return m_vibe; }
    QLineEdit* emojiField() const { return m_emoji; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* aboutYouButton() const { return m_aboutYou; }
    QLabel* errorLabel() const { return m_error; }

    void saveProfile();

signals:
    void loadFinished();
    void saveFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> loadProfile(CancelToken token);
    void markProfileDirty();
    void setErrorMessage(const QString& message);
    void showFields(const QJsonObject& assistant);
    void refreshControls();

    QPointer<PreferencesViewModel> m_viewModel;
    bool m_isLoading = false;
    bool m_isSaving = false;
    bool m_dirty = false;
    bool m_editedDuringSave = false;
    bool m_showingLoaded = false;
    bool m_savedForQuit = false;
    QString m_errorMessage;
    QLabel* m_error = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_creature = nullptr;
    QLineEdit* m_vibe = nullptr;
    QLineEdit* m_emoji = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_aboutYou = nullptr;
    // Declared last: cancelled before the rest goes.
    OwnedTask m_load;
    std::unique_ptr<PaneAction> m_saveAction;
};
