#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QToolButton;

// The capsule that stands for one file in a chat: in composer mode a file waiting to be sent
// (thumbnail or symbol, name, remove button, menu to preview, show, open or remove it); in sent
// mode a file already on the backend (symbol and name, focusable, previewed with Space or a
// double-click, menu to preview, study or open it).
class ChatAttachmentChipView : public QWidget
{
    Q_OBJECT
public:
    class Mode
    {
    public:
        enum class Kind { composer, sent };

        static Mode composer(const QUrl& localURL, std::function<void()> onRemove)
        {
            Mode mode(Kind::composer);
            mode.m_localURL = localURL;
            mode.m_onRemove = std::move(onRemove);
            return mode;
        }
        static Mode sent(const QUrl& remoteURL, const QString& authToken, const QString& threadID)
        {
            Mode mode(Kind::sent);
            mode.m_remoteURL = remoteURL;
            mode.m_authToken = authToken;
            mode.m_threadID = threadID;
            return mode;
        }

        Kind kind() const { return m_kind; }
        const QUrl& localURL() const { return m_localURL; }
        const std::function<void()>& onRemove() const { return m_onRemove; }
        const QUrl& remoteURL() const { return m_remoteURL; }
        const QString& authToken() const { return m_authToken; }
        const QString& threadID() const { return m_threadID; }

    private:
        explicit Mode(Kind kind) : m_kind(kind) {}
        Kind m_kind;
        QUrl m_localURL;
        std::function<void()> m_onRemove;
        QUrl m_remoteURL;
        QString m_authToken;
        QString m_threadID;
    };

    // The previewing and opening services of the quick panel; the defaults open local files
    // with the desktop and log that sent files cannot be fetched yet.
    struct Services
    {
        std::function<void(const QList<QUrl>&)> presentQuickLookPanel;
        std::function<void(const QUrl&, const QString&, const QString&)> presentChatAttachmentQuickLook;
        std::function<void(const QUrl&, const QString&, const QString&)> openChatAttachment;
    };
    static void setServices(Services services);
    static const Services& services();

    ChatAttachmentChipView(const QString& filename, Mode mode, std::function<void()> onStudyInKnowledge = {},
                           QWidget* parent = nullptr);

    const QString& filename() const { return m_filename; }
    const Mode& mode() const { return m_mode; }

    static const QSet<QString>& previewImageExtensions();
    static QString attachmentSymbolName(const QString& filename);
    static QString chipHelpText(const QString& filename, Mode::Kind kind);
    // The sent file's URL with "thread_id" added once, when there is a thread id.
    static QUrl threadScopedURL(const QUrl& remoteURL, const QString& threadID);

    // The symbol the leading visual shows now (while a thumbnail loads, or instead of one).
    QString leadingSymbol() const { return m_leadingSymbol; }
    bool showsThumbnail() const { return m_showsThumbnail; }
    // Settles once the thumbnail has loaded or failed (composer images only).
    bool thumbnailPending() const { return m_thumbnailPending; }

    void presentPreview();
    void openAttachment();
    // The context menu's items, in order ("" for a divider); the menu itself is built on demand.
    QMenu* buildContextMenu(QWidget* parent);

    void applyTheme(const KavoTheme& theme, KavoAppearance appearance);

signals:
    void thumbnailSettled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showSymbol(const QString& symbol);
    void loadThumbnail();

    QString m_filename;
    Mode m_mode;
    std::function<void()> m_onStudyInKnowledge;
    QLabel* m_visual = nullptr;
    QLabel* m_name = nullptr;
    QToolButton* m_remove = nullptr;
    QString m_leadingSymbol;
    bool m_showsThumbnail = false;
    bool m_thumbnailPending = false;
    QColor m_fill;
    QColor m_ink;
    QColor m_secondaryInk;
};
