#pragma once

#include "chat/composer/ChatAttachmentChipView.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QStringList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>

// Previews of attachments: local files, chat attachments that live on the backend, and Vault
// attachments. Downloads stream into private 0600 files; the token goes only to the backend's
// own origin. One chat and one Vault preview run at a time (a new one cancels the older), and
// their files are removed once a later preview replaced them, and at quit.
class QuickLookPreviews : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxChatAttachmentBytes = 524'288'000;

    struct VaultRequest
    {
        QString id;
        QString displayName;
        QString mimeType;
    };

    // A downloaded file, or the text that says why there is none.
    struct Download
    {
        std::optional<QUrl> file;
        QString error;
    };

    ~QuickLookPreviews() override;
    static QuickLookPreviews& shared();

    // The services the attachment chips use.
    static ChatAttachmentChipView::Services chipServices();

    void presentQuickLookPanel(const QList<QUrl>& urls);
    void presentChatAttachmentQuickLook(const QUrl& url, const QString& authToken, const QString& filename);
    void openChatAttachmentExternally(const QUrl& url, const QString& authToken, const QString& filename);
    void presentVaultAttachmentQuickLook(const std::optional<QUrl>& baseURL, std::function<void(const std::optional<QString>&)> onStatus,
                                         const QList<VaultRequest>& requests, const QString& authToken);

    const QList<QUrl>& chatPreviewTempFiles() const { return m_chatFiles; }
    const QList<QUrl>& vaultPreviewTempFiles() const { return m_vaultFiles; }
    void removeAllPreviewFiles();

    // The window that shows the files belongs to a higher area, which registers it here; until
    // one does, nothing is shown.
    using WindowPresenter = std::function<void(const QList<QUrl>& files, const QStringList& titles)>;
    void setWindowPresenter(WindowPresenter presenter) { m_windowPresenter = std::move(presenter); }

    // What is shown and which failures are reported; tests replace both.
    std::function<void(const QList<QUrl>& files, const QStringList& titles)> onPresent;
    std::function<void(const QString& message)> onFailure;

    // "kavo-chat-ql-<stem>-<UUID>.<ext>" parts: the stem and extension of a chat attachment's name.
    static QString chatPreviewStem(const QString& filename);
    static QString chatPreviewExtension(const QString& filename);
    static std::optional<QString> sanitizedPreviewFileName(const std::optional<QString>& name);
    static QString previewFileExtension(const std::optional<QString>& responseMime, const std::optional<QString>& requestMime,
                                        const std::optional<QString>& sanitizedName);

    static QCoro::Task<Download> downloadToPrivateFile(CancelToken token, QUrl url, QString authToken, QString prefix,
                                                        QString stem, QString extension, std::optional<qint64> maxBytes,
                                                        std::optional<QString>* responseMime = nullptr,
                                                        std::optional<QUrl> origin = std::nullopt);

private:
    explicit QuickLookPreviews(QObject* parent = nullptr);
    void present(const QList<QUrl>& files, const QStringList& titles);
    void fail(const QString& message);
    static void removeFiles(QList<QUrl>& files);

    WindowPresenter m_windowPresenter;
    QList<QUrl> m_chatFiles;
    QList<QUrl> m_vaultFiles;
    std::list<std::unique_ptr<OwnedTask>> m_openTasks;
    OwnedTask m_vaultTask;
    OwnedTask m_chatTask;
};
