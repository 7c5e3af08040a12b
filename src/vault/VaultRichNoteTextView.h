#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "vault/MarkdownEditorTable.h"
#include "vault/MarkdownRichEditor.h"
#include "vault/VaultAttachmentMarkdown.h"
#include "vault/VaultNoteAttachmentInfo.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QUrl>

#include <functional>
#include <list>
#include <optional>

class BackendEndpoint;
class VaultInlineImageLoader;

// One vault attachment reference of a line: its id and what it shows (an image inline, any
// other kind as a chip). The kind comes from the note's attachment when it is known, else from
// the reference's alternative text.
struct VaultInlineAttachmentRef
{
    QString id;
    QString altText;
    VaultAttachmentKind kind = VaultAttachmentKind::file;

    bool operator==(const VaultInlineAttachmentRef&) const = default;
};

// The references of one line, in order, each id once; only ids that are UUIDs count.
QList<VaultInlineAttachmentRef> vaultInlineAttachmentRefs(const QString& lineText,
                                                          const QList<VaultNoteAttachmentInfo>& attachments);

// The note body editor of the vault: the Markdown editor with the note's attachments shown under
// the lines that reference them (images drawn in the room the line reserves, other files as
// chips that open the preview), wikilink clicks for the column, other links opened as outside
// links, and its own uploads of files pasted or dropped into the text, placed where they landed.
class VaultRichNoteTextView : public MarkdownRichEditor
{
    Q_OBJECT
public:
    struct Callbacks
    {
        // A status text for the workspace; nothing clears it.
        std::function<void(const std::optional<QString>&)> onUploadStatus;
        // An attachment it uploaded and placed in the text.
        std::function<void(const QString& attachmentID)> onAttachmentUploaded;
        // An upload that ended after the view moved to another note: the reference belongs to
        // the note it was made for.
        std::function<void(const QString& noteID, const QString& attachmentID, const QString& reference)>
            onAttachmentUploadedToOtherNote;
        // The text it put on screen after a note switch.
        std::function<void(const QString& body)> onSwitchingNotePaintedBody;
        std::function<bool(const QUrl&)> onWikilinkTap;
        std::function<void(bool focused)> onEditorFocusChange;
        FindStorageSync onFindStorageSync;
    };

    static constexpr qreal kChipHeight = 26;
    static constexpr qreal kItemGap = 6;
    static constexpr qreal kImagePlaceholderHeight = 120;
    static constexpr qreal kMaxImageHeight = 320;

    explicit VaultRichNoteTextView(QWidget* parent = nullptr);
    ~VaultRichNoteTextView() override;

    void setCallbacks(Callbacks callbacks);
    // The note shown; another id makes the next paint report the painted body.
    void setNote(const QString& noteID, const QString& projectID, const QString& rowSnapshotMarkdown);
    const QString& noteID() const { return m_noteID; }
    void setAttachments(const QList<VaultNoteAttachmentInfo>& attachments);
    const QList<VaultNoteAttachmentInfo>& attachments() const { return m_attachments; }
    void setBackend(BackendEndpoint* backend);

    // Uploads local files for the note and places each where `at` is when its reply arrives.
    void uploadFiles(const QList<QUrl>& files, const QTextCursor& at);

    // The chips and images drawn by the last paint, in viewport coordinates.
    struct DrawnAttachment
    {
        QString id;
        QRectF rect;
        bool isChip = false;
    };
    const QList<DrawnAttachment>& drawnAttachments() const { return m_drawn; }
    VaultInlineImageLoader* imageLoader() const { return m_images; }
    // The tables drawn as grids by the last paint: their first block, header and place, and
    // the rows in sight with each cell's text as it shows, line by line.
    struct DrawnRow
    {
        int block = 0;
        QRectF rect;
        QList<QStringList> cells;
    };
    struct DrawnTable
    {
        int firstBlock = 0;
        QStringList header;
        QRectF rect;
        QList<DrawnRow> rows;
    };
    const QList<DrawnTable>& drawnTables() const { return m_drawnTables; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    qreal reservedHeight(const QTextBlock& block) const;
    bool holdsOnlyReferences(const QTextBlock& block) const;
    // The table a block belongs to while it shows as a grid (not in source, not at the cursor).
    std::optional<MarkdownEditorTable> shownTableAt(const QTextBlock& block) const;
    QFont tableFont() const;
    void paintTables();
    qreal itemHeight(const VaultInlineAttachmentRef& ref, qreal width) const;
    qreal contentWidth() const;
    void paintAttachments();
    void reportPaintedBody();
    std::optional<QString> chipAt(const QPointF& point) const;
    void previewAttachment(const QString& attachmentID);
    void placeReference(QTextCursor at, const QString& reference);
    void reportStatus(const std::optional<QString>& status);
    QCoro::Task<> runUpload(CancelToken token, QUrl fileURL, QString noteID, QString projectID, QTextCursor at,
                            bool removeAfter);
    QCoro::Task<> runPastedImageUpload(CancelToken token, QByteArray data, QString fileName, QTextCursor at);
    void startTask(std::function<QCoro::Task<>(CancelToken)> body);

    Callbacks m_callbacks;
    QString m_noteID;
    QString m_projectID;
    QString m_rowSnapshotMarkdown;
    QList<VaultNoteAttachmentInfo> m_attachments;
    BackendEndpointRef m_backend;
    VaultInlineImageLoader* m_images = nullptr;
    QList<DrawnAttachment> m_drawn;
    QList<DrawnTable> m_drawnTables;
    std::optional<QString> m_pressedChip;
    bool m_reportPaintedBody = false;
    // Uploads and their placements run to their end, side by side.
    std::list<OwnedTask> m_tasks;
};
