#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class DeclaredPreferences;
class PreferencesViewModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// Settings pane of the "knowledge" entry: how the agent draws on the libraries in chat, copies
// of originals, the Firecrawl extraction key and background automation. Every setting lives in
// the backend's preferences; the section "_config_knowledge" holds all but the outside-workspace
// switch. A typed key is sent once and never shown again.
class KnowledgePrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    static constexpr const char* sectionKey = "_config_knowledge";
    static constexpr const char* outsideWorkspaceKey = "allow_knowledge_digest_outside_workspace";
    static constexpr int defaultMaxOriginalMB = 200;

    KnowledgePrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

    // Reading rules of the section.
    static bool knowledgeFlag(const QJsonObject& section, const QString& key, bool fallback);
    static int knowledgeNumber(const QJsonObject& section);
    static bool firecrawlKeySet(const QJsonObject& section);
    static int clampedMaxOriginal(int value);
    // What a section write sends: the held section, this one key changed, never a key or its flag.
    static QJsonObject sectionForWrite(const QJsonObject& held, const QString& key, const QJsonValue& value);
    // What a key save sends: the trimmed key, or the clear command, or the section as held.
    static QJsonObject sectionForKeySave(const QJsonObject& held, const QString& draft, bool clear);

    // Actions, also for tests.
    void syncFromPreferences();
    void setKnowledgeNumber(int value);
    void saveFirecrawlKey();
    void clearFirecrawlKey();
    void openLibrary();
    void openConnectedTools();

    // View state.
    bool allowDigestOutsideWorkspace() const { return m_allowDigestOutsideWorkspace; }
    const QString& automationStatus() const { return m_automationStatus; }
    bool firecrawlApiKeySet() const { return m_firecrawlApiKeySet; }
    const std::optional<QString>& firecrawlKeyError() const { return m_firecrawlKeyError; }
    QLineEdit* keyField() const { return m_keyField; }
    QPushButton* clearButton() const { return m_clearButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QCheckBox* toggle(const QString& key) const;
    QSpinBox* maxOriginalStepper() const { return m_maxOriginal; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* keyErrorLabel() const { return m_keyErrorLabel; }

signals:
    // A key save ended (whatever its outcome).
    void firecrawlKeySaveFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QJsonObject heldSection() const;
    void build();
    void refreshControls();
    void finishKeySave(bool delivered, bool keySent, bool wasClear);
    void setAutomationStatus(const QString& text);
    void setKeyError(const std::optional<QString>& error);

    QPointer<PreferencesViewModel> m_viewModel;
    PreferencesEnvironment m_environment;
    DeclaredPreferences* m_preferences = nullptr;
    bool m_allowDigestOutsideWorkspace = false;
    bool m_automationEnabled = false;
    QString m_automationStatus;
    bool m_firecrawlApiKeySet = false;
    bool m_clearFirecrawlOnSave = false;
    std::optional<QString> m_firecrawlKeyError;
    bool m_syncing = false;

    QVBoxLayout* m_form = nullptr;
    QCheckBox* m_outsideWorkspace = nullptr;
    QList<QCheckBox*> m_sectionToggles;
    QSpinBox* m_maxOriginal = nullptr;
    QLineEdit* m_keyField = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_keyErrorLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_statusSection = nullptr;
};
