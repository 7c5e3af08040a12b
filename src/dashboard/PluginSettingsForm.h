#pragma once

#include "dashboard/PluginSettingsSave.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// A plug-in's settings, edited through a form built from its settings schema ({"fields": [...]},
// each field with "key", "label", "type", "description", "default"). The host supplies the save.
// Secret fields never show a stored value: they start empty and are sent only when typed.
class PluginSettingsForm : public QWidget
{
    Q_OBJECT
public:
    using SaveOperation = std::function<QCoro::Task<PluginSettingsSaveResult>(CancelToken, QJsonObject)>;
    // Runs after an accepted save, with the backend's warning about it (empty when none).
    using SavedAction = std::function<QCoro::Task<>(CancelToken, QString)>;

    PluginSettingsForm(QString caption, QString saveButtonTitle, SaveOperation save, SavedAction onSaved,
                       QWidget* parent = nullptr);
    // The form every plug-in list shows: values kept in app_prefs.json and secret ones in
    // plugin_secrets.json, saved with "Save Settings".
    static PluginSettingsForm* forStoredPluginSettings(SaveOperation save, SavedAction onSaved, QWidget* parent);

    // Shows the plug-in's schema and, when `identity` differs from the one shown, seeds the
    // values again. Unsaved edits survive new inputs for the same identity.
    void setInputs(const QString& identity, const std::optional<QJsonObject>& schema, const QJsonObject& seedValues);

    QString identity() const { return m_identity; }
    bool isSaving() const { return m_saving; }
    std::optional<QString> saveError() const { return m_saveError; }
    QPushButton* saveButton() const { return m_saveButton; }
    // The editor of one key (a QCheckBox or a QLineEdit), for tests.
    QWidget* editor(const QString& key) const;

    static QJsonArray fieldDefinitions(const std::optional<QJsonObject>& schema);
    static QStringList fieldKeys(const QJsonArray& definitions);
    static QString numberFieldText(const std::optional<QJsonValue>& value);
    static bool isValidNumberText(const QString& text);
    static QString normalizedType(const QJsonObject& definition);

    bool numbersValid() const;
    QJsonObject collectValues() const;
    void seed(const QJsonObject& values);
    void submit();

private:
    void rebuild();
    void updateSaveRow();
    QCoro::Task<> runSave(CancelToken token, QJsonObject values);

    QString m_caption;
    QString m_saveButtonTitle;
    SaveOperation m_save;
    SavedAction m_onSaved;
    QString m_identity;
    bool m_hasIdentity = false;
    std::optional<QJsonObject> m_schema;
    QJsonArray m_definitions;
    QHash<QString, bool> m_boolVals;
    QHash<QString, QString> m_textVals;
    QHash<QString, bool> m_secretSet;
    bool m_saving = false;
    std::optional<QString> m_saveError;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    QHash<QString, QWidget*> m_editors;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_errorLabel = nullptr;
    OwnedTask m_saveTask;
};
