#pragma once

#include "platform/OwnedTask.h"
#include "settings/OperationalPrefs.h"

#include <QGroupBox>
#include <QMap>
#include <QPointer>

#include <memory>
#include <utility>
#include <optional>

class PaneAction;
struct PaneActionEnd;
class PreferencesViewModel;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The General pane's "Downloads & saves" section: the backend's operational download settings,
// read when shown, shown as a summary and changed in an inline editor that writes them back as
// one object. Every load and save mirrors the downloads folder into the cards' allowed roots.
class DownloadsSavesSection : public QGroupBox
{
    Q_OBJECT
public:
    explicit DownloadsSavesSection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);
    ~DownloadsSavesSection() override;

    const OperationalPrefs& saved() const { return m_saved; }
    const OperationalPrefs& editing() const { return m_editing; }
    bool isEditing() const { return m_isEditing; }
    bool isLoading() const { return m_isLoading; }
    QString saveError() const { return m_saveError; }
    QMap<QString, QString> fieldErrors() const { return m_fieldErrors; }

    void load();
    void save();
    void beginEditing();
    void cancelEditing();
    void resetToDefaults();
    void useDefaultDownloadsFolder();

    static QString tildePath(const QString& path);
    static QString displayedDownloadsFolder(const QString& savedOverride);
    static QString previewPath(const QString& editedOverride);
    static std::optional<QString> errorDetail(const QByteArray& body);
    static QMap<QString, QString> fieldErrorsFor(const QString& message);

    QWidget* summary() const { return m_summary; }
    QWidget* editor() const { return m_editor; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* saveButton() const { return m_save; }
    QLineEdit* folderField() const { return m_folderField; }
    QLineEdit* projectField() const { return m_projectField; }
    QLineEdit* languageField() const { return m_languageField; }
    QComboBox* qualityPicker() const { return m_qualityPicker; }
    QComboBox* subtitlesPicker() const { return m_subtitlesPicker; }
    QLabel* previewLabel() const { return m_preview; }
    QLabel* saveErrorLabel() const { return m_saveErrorLabel; }
    // The error line under the field with this JSON key.
    QLabel* fieldErrorLabel(const QString& key) const { return m_fieldErrorLabels.value(key); }
    // The value shown in the summary row with this label ("Downloads folder", ...).
    QString summaryValue(const QString& rowLabel) const;
    bool isSummaryRowShown(const QString& rowLabel) const;

Q_SIGNALS:
    void loadFinished();
    void saveFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Whether the backend has an address and a token: nothing is sent otherwise.
    bool canSend() const;
    QCoro::Task<> loadBody(CancelToken token);
    QCoro::Task<PaneActionEnd> saveBody(CancelToken token);
    void buildSummary();
    void buildEditor();
    void refresh();
    void restyle();

    QPointer<PreferencesViewModel> m_viewModel;
    OperationalPrefs m_saved;
    OperationalPrefs m_editing;
    bool m_isEditing = false;
    bool m_isLoading = false;
    QString m_saveError;
    QMap<QString, QString> m_fieldErrors;

    QWidget* m_summary = nullptr;
    QFormLayout* m_summaryForm = nullptr;
    QMap<QString, QLabel*> m_summaryValues;
    QPushButton* m_edit = nullptr;
    QWidget* m_editor = nullptr;
    QLineEdit* m_folderField = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_useDefault = nullptr;
    QComboBox* m_qualityPicker = nullptr;
    QComboBox* m_subtitlesPicker = nullptr;
    QLineEdit* m_projectField = nullptr;
    QLineEdit* m_languageField = nullptr;
    QMap<QString, QLabel*> m_fieldErrorLabels;
    // The editor's text fields and the values they edit.
    QList<std::pair<QLineEdit*, QString OperationalPrefs::*>> m_textFields;
    QLabel* m_saveErrorLabel = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_save = nullptr;
    QList<QLabel*> m_secondaryLabels;
    QList<QLabel*> m_tertiaryLabels;
    QList<QLabel*> m_redLabels;

    std::unique_ptr<PaneAction> m_requests;
    OwnedTask m_loadTask;
};
