#pragma once

#include "chat/composer/StudyAttachmentCompletion.h"
#include "chat/engine/StudyAttachmentTarget.h"
#include "knowledge/KnowledgeCorpusRow.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ChatViewModel;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// The form that files a chat attachment into a knowledge folder: an existing folder, or a new
// one with its name and ingest profile. It only collects the choice; the folder list comes from
// the corpus admin client and the digest goes through the chat's view model.
class StudyAttachmentSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* newFolderKey = "__new_folder__";

    StudyAttachmentSheet(const StudyAttachmentTarget& target, ChatViewModel* viewModel,
                         std::function<void(const StudyAttachmentCompletion&)> onComplete, QWidget* parent = nullptr);

    // Opens the sheet window-modal over `host`'s window (one at a time per host); `onClosed` runs
    // when it closes for any reason.
    static StudyAttachmentSheet* present(QWidget* host, const StudyAttachmentTarget& target, ChatViewModel* viewModel,
                                         std::function<void(const StudyAttachmentCompletion&)> onComplete,
                                         std::function<void()> onClosed);
    // Plugs this sheet into the chat, which opens it for an attachment to study.
    static void plugIntoChat();

    // The file name without its last extension, trimmed; the file name when that is blank.
    static QString defaultLabel(const QString& filename);
    // "unfiled" when listed, else the first folder, else the new-folder entry.
    static QString defaultTargetKey(const QList<KnowledgeCorpusRow>& folders);

    void loadFolders();
    void submit();

    // View state, for tests.
    const QString& label() const { return m_label; }
    void setLabel(const QString& label);
    const QString& targetKey() const { return m_targetKey; }
    void setTargetKey(const QString& key);
    const QString& ingestProfile() const { return m_ingestProfile; }
    void setIngestProfile(const QString& profile);
    bool updateExisting() const { return m_updateExisting; }
    void setUpdateExisting(bool on);
    bool showUpdateToggle() const { return m_showUpdateToggle; }
    bool isSubmitting() const { return m_isSubmitting; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QList<KnowledgeCorpusRow>& folders() const { return m_folders; }
    QPushButton* addButton() const { return m_addButton; }
    QComboBox* folderPicker() const { return m_folderPicker; }
    QLineEdit* nameField() const { return m_nameField; }
    QCheckBox* updateToggle() const { return m_updateToggle; }

signals:
    void foldersLoaded();
    void submitFinished();

private:
    void build();
    void refresh();
    void applyFolders(const QList<KnowledgeCorpusRow>& folders);
    void finishSubmit(bool ok, const QString& message, const std::optional<QString>& slug, bool suggestsUpdate,
                      const QString& label);

    StudyAttachmentTarget m_target;
    QPointer<ChatViewModel> m_viewModel;
    std::function<void(const StudyAttachmentCompletion&)> m_onComplete;
    QString m_label;
    QString m_ingestProfile = QStringLiteral("docs");
    QString m_targetKey = QString::fromLatin1(newFolderKey);
    QList<KnowledgeCorpusRow> m_folders;
    bool m_updateExisting = false;
    bool m_showUpdateToggle = false;
    bool m_isSubmitting = false;
    std::optional<QString> m_errorMessage;
    bool m_refreshing = false;

    QComboBox* m_folderPicker = nullptr;
    QWidget* m_newFolderRows = nullptr;
    QLineEdit* m_nameField = nullptr;
    QRadioButton* m_docsProfile = nullptr;
    QRadioButton* m_repoProfile = nullptr;
    QWidget* m_updateSection = nullptr;
    QCheckBox* m_updateToggle = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_addButton = nullptr;
};
