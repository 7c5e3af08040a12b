#include "vault/VaultRichNoteTextView.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "chat/composer/ComposerPasteboard.h"
#include "chat/composer/QuickLookPreviews.h"
#include "chat/engine/MultipartFormField.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/Log.h"
#include "text/MessageLinkOpener.h"
#include "vault/MarkdownEditorTable.h"
#include "vault/VaultAttachmentArea.h"
#include "vault/VaultAttachmentMarkdown.h"
#include "vault/VaultAttachmentUpload.h"
#include "vault/VaultInlineImageLoader.h"

#include <QFile>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

KAVO_LOGGING_CATEGORY(lcVaultRichNoteTextView, "VaultRichNoteTextView")

namespace {

VaultAttachmentKind vaultKindOfAltText(const QString& alt)
{
    const QString text = alt.trimmed();
    if (text.startsWith(QLatin1String("Vault image"), Qt::CaseInsensitive))
        return VaultAttachmentKind::image;
    if (text.startsWith(QLatin1String("Vault audio"), Qt::CaseInsensitive))
        return VaultAttachmentKind::audio;
    if (text.startsWith(QLatin1String("Vault video"), Qt::CaseInsensitive))
        return VaultAttachmentKind::video;
    return VaultAttachmentKind::file;
}

bool vaultRichNoteIsLineBreak(QChar c)
{
    return c == QChar::ParagraphSeparator || c == u'\n' || c == QChar::LineSeparator;
}

} // namespace

QList<VaultInlineAttachmentRef> vaultInlineAttachmentRefs(const QString& lineText,
                                                          const QList<VaultNoteAttachmentInfo>& attachments)
{
    QList<VaultInlineAttachmentRef> refs;
    if (!lineText.contains(QLatin1String("kavo-vault://"), Qt::CaseInsensitive))
        return refs;
    for (QRegularExpressionMatchIterator it = vaultAttachmentRefPattern().globalMatch(lineText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The one rule for what counts as a reference: the body's own id reader.
        const QStringList ids = vaultAttachmentIDs(match.captured(0));
        if (ids.isEmpty())
            continue;
        const QString& id = ids.first();
        if (std::any_of(refs.cbegin(), refs.cend(), [&id](const VaultInlineAttachmentRef& r) { return r.id == id; }))
            continue;
        VaultInlineAttachmentRef ref{id, match.captured(1), vaultKindOfAltText(match.captured(1))};
        for (const VaultNoteAttachmentInfo& attachment : attachments) {
            if (attachment.id == id) {
                ref.kind = vaultAttachmentKind(attachment.mimeType);
                break;
            }
        }
        refs.append(ref);
    }
    return refs;
}

VaultRichNoteTextView::VaultRichNoteTextView(QWidget* parent)
    : MarkdownRichEditor(parent)
    , m_images(new VaultInlineImageLoader(this))
{
    setObjectName(QStringLiteral("VaultRichNoteTextView"));
    viewport()->setMouseTracking(true);
    setBlockReservation([this](const QTextBlock& block) { return reservedHeight(block); });
    // A line of references shows its attachments and a table shows as a grid; their source
    // comes back where the cursor is.
    setCollapsedBlocks(
        [this](const QTextBlock& block) { return holdsOnlyReferences(block) || markdownTableSpanAt(block).has_value(); },
        [](const QTextBlock& block) {
            if (const std::optional<MarkdownEditorTableSpan> table = markdownTableSpanAt(block))
                return std::pair<int, int>{table->firstBlock, table->lastBlock};
            return std::pair<int, int>{block.blockNumber(), block.blockNumber()};
        });
    connect(m_images, &VaultInlineImageLoader::imageChanged, this, [this] { relayoutReservations(); });
    connect(this, &MarkdownRichEditor::linkActivated, this, [](const QUrl& url) { MessageLinkOpener::open(url); });
    connect(this, &MarkdownRichEditor::editorFocusChanged, this, [this](bool focused) {
        if (m_callbacks.onEditorFocusChange)
            m_callbacks.onEditorFocusChange(focused);
    });
}

VaultRichNoteTextView::~VaultRichNoteTextView()
{
    // The documents outlive this part of the view by a moment; their layout must not ask it.
    if (editorLayout())
        editorLayout()->setReservation({});
}

void VaultRichNoteTextView::setCallbacks(Callbacks callbacks)
{
    m_callbacks = std::move(callbacks);
    setWikilinkHandler(m_callbacks.onWikilinkTap);
    setFindStorageSync(m_callbacks.onFindStorageSync);
}

void VaultRichNoteTextView::setNote(const QString& noteID, const QString& projectID, const QString& rowSnapshotMarkdown)
{
    if (noteID != m_noteID)
        m_reportPaintedBody = true;
    m_noteID = noteID;
    m_projectID = projectID;
    m_rowSnapshotMarkdown = rowSnapshotMarkdown;
}

void VaultRichNoteTextView::setAttachments(const QList<VaultNoteAttachmentInfo>& attachments)
{
    if (attachments == m_attachments)
        return;
    m_attachments = attachments;
    relayoutReservations();
}

void VaultRichNoteTextView::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
    m_images->setBackend(backend);
}

// MARK: room and painting

qreal VaultRichNoteTextView::contentWidth() const
{
    return std::max<qreal>(40, viewport()->width() - 2 * document()->documentMargin());
}

qreal VaultRichNoteTextView::itemHeight(const VaultInlineAttachmentRef& ref, qreal width) const
{
    if (ref.kind != VaultAttachmentKind::image)
        return kChipHeight;
    switch (m_images->state(ref.id)) {
    case VaultInlineImageLoader::State::loaded: {
        const QSize size = m_images->image(ref.id).size();
        if (size.isEmpty())
            return kChipHeight;
        const qreal scale = std::min({1.0, width / size.width(), kMaxImageHeight / size.height()});
        return std::max<qreal>(8, size.height() * scale);
    }
    case VaultInlineImageLoader::State::failed:
        return kChipHeight;
    case VaultInlineImageLoader::State::idle:
    case VaultInlineImageLoader::State::loading:
        break;
    }
    return kImagePlaceholderHeight;
}

bool VaultRichNoteTextView::holdsOnlyReferences(const QTextBlock& block) const
{
    const QString text = block.text();
    if (vaultInlineAttachmentRefs(text, m_attachments).isEmpty())
        return false;
    QString rest = text;
    rest.remove(vaultAttachmentRefPattern());
    return rest.trimmed().isEmpty();
}

std::optional<MarkdownEditorTable> VaultRichNoteTextView::shownTableAt(const QTextBlock& block) const
{
    if (configuration().isSourceMode || isRevealed(block))
        return std::nullopt;
    return markdownTableAt(block);
}

QFont VaultRichNoteTextView::tableFont() const
{
    return document()->defaultFont();
}

qreal VaultRichNoteTextView::reservedHeight(const QTextBlock& block) const
{
    if (configuration().isSourceMode)
        return 0;
    if (block.text().contains(QLatin1Char('|')) && !isRevealed(block)) {
        if (const std::optional<MarkdownEditorTable> table = markdownTableAt(block)) {
            // Each source line gives way to its own row of the grid drawn over it (the row of
            // dashes to none), as tall as its cells' wrapped text, so a long table scrolls row
            // by row like the text around it.
            const int number = block.blockNumber();
            if (number == table->firstBlock + 1)
                return 0;
            const qsizetype row = number == table->firstBlock ? MarkdownEditorTable::kHeaderRow
                                                              : qsizetype(number - table->firstBlock - 2);
            qreal room = table->rowHeight(row, tableFont(), contentWidth()) - block.layout()->boundingRect().height();
            if (number == table->firstBlock)
                room += kItemGap;
            if (number == table->lastBlock)
                room += kItemGap;
            return std::max<qreal>(0, room);
        }
    }
    const QList<VaultInlineAttachmentRef> refs = vaultInlineAttachmentRefs(block.text(), m_attachments);
    if (refs.isEmpty())
        return 0;
    const qreal width = contentWidth();
    qreal height = kItemGap;
    for (const VaultInlineAttachmentRef& ref : refs)
        height += itemHeight(ref, width) + kItemGap;
    return height;
}

void VaultRichNoteTextView::paintEvent(QPaintEvent* event)
{
    MarkdownRichEditor::paintEvent(event);
    paintAttachments();
    paintTables();
    if (m_reportPaintedBody)
        reportPaintedBody();
}

void VaultRichNoteTextView::reportPaintedBody()
{
    m_reportPaintedBody = false;
    // After this paint: the callback may change the drafts, which must not happen mid-paint.
    QPointer<VaultRichNoteTextView> view = this;
    const QString noteID = m_noteID;
    QTimer::singleShot(0, this, [view, noteID] {
        if (!view || view->m_noteID != noteID || !view->m_callbacks.onSwitchingNotePaintedBody)
            return;
        QString painted = view->markdown();
        // The list's copy stands in while the body is still empty on screen.
        if (painted.isEmpty())
            painted = view->m_rowSnapshotMarkdown;
        view->m_callbacks.onSwitchingNotePaintedBody(painted);
    });
}

void VaultRichNoteTextView::paintAttachments()
{
    m_drawn.clear();
    if (configuration().isSourceMode)
        return;
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor accent = ThemeLookup::currentTheme().accent.base;
    const QColor secondary = configuration().secondaryColor.isValid() ? configuration().secondaryColor
                                                                      : KavoSystemColors::secondaryLabel(look);
    const QColor primary = configuration().textColor.isValid() ? configuration().textColor
                                                               : KavoSystemColors::primaryLabel(look);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont caption = font();
    caption.setPointSizeF(std::max<qreal>(9, font().pointSizeF() - 2));
    painter.setFont(caption);
    const QFontMetricsF metrics(caption);
    const qreal width = contentWidth();
    const qreal margin = document()->documentMargin();
    const qreal bottom = viewport()->height();
    QRectF rect;
    for (QTextBlock block = firstBlockInView(); block.isValid(); block = block.next()) {
        rect = block == firstBlockInView() ? blockRectInViewport(block) : blockRectBelow(rect, block);
        if (rect.top() > bottom)
            break;
        const QList<VaultInlineAttachmentRef> refs = vaultInlineAttachmentRefs(block.text(), m_attachments);
        if (refs.isEmpty() || (block.text().contains(QLatin1Char('|')) && shownTableAt(block)))
            continue;
        const qreal reserved = reservedHeight(block);
        qreal y = rect.bottom() - reserved - (block.next().isValid() ? 0 : margin) + kItemGap;
        const qreal x = rect.left() + margin;
        for (const VaultInlineAttachmentRef& ref : refs) {
            const qreal height = itemHeight(ref, width);
            const VaultInlineImageLoader::State state = m_images->state(ref.id);
            if (ref.kind == VaultAttachmentKind::image && state == VaultInlineImageLoader::State::idle)
                m_images->request(ref.id);
            if (ref.kind == VaultAttachmentKind::image && state == VaultInlineImageLoader::State::loaded) {
                const QImage image = m_images->image(ref.id);
                const qreal scale = std::min({1.0, width / image.width(), kMaxImageHeight / image.height()});
                const QRectF target(x, y, image.width() * scale, height);
                QPainterPath clip;
                clip.addRoundedRect(target, 6, 6);
                painter.save();
                painter.setClipPath(clip);
                painter.drawImage(target, image);
                painter.restore();
                m_drawn.append({ref.id, target, false});
            } else if (ref.kind == VaultAttachmentKind::image && state != VaultInlineImageLoader::State::failed) {
                const QRectF target(x, y, std::min<qreal>(width, 240), height);
                QPainterPath box;
                box.addRoundedRect(target, 6, 6);
                painter.fillPath(box, configuration().codeBackground.isValid() ? configuration().codeBackground
                                                                                : withAlpha(secondary, 0.12));
                painter.setPen(secondary);
                painter.drawText(target, Qt::AlignCenter, tr("Loading image\u2026"));
                m_drawn.append({ref.id, target, false});
            } else {
                // A chip: the file's kind, its name; it opens the preview.
                const VaultNoteAttachmentInfo* attachment = nullptr;
                for (const VaultNoteAttachmentInfo& a : m_attachments) {
                    if (a.id == ref.id)
                        attachment = &a;
                }
                QString name;
                if (attachment) {
                    name = vaultAttachmentDisplayName(*attachment);
                } else {
                    name = ref.altText;
                    if (name.startsWith(QLatin1String("Vault file: "), Qt::CaseInsensitive))
                        name = name.mid(12);
                    if (name.trimmed().isEmpty())
                        name = ref.id.left(8);
                }
                if (ref.kind == VaultAttachmentKind::image)
                    name = tr("Image unavailable");
                const QString symbol = ref.kind == VaultAttachmentKind::audio   ? QStringLiteral("waveform")
                                       : ref.kind == VaultAttachmentKind::video ? QStringLiteral("film")
                                       : ref.kind == VaultAttachmentKind::image ? QStringLiteral("photo")
                                                                                 : QStringLiteral("doc.fill");
                const qreal iconSize = 14;
                const QString elided = metrics.elidedText(name, Qt::ElideMiddle, std::max<qreal>(40, width - 48));
                const QRectF chip(x, y, std::min(width, metrics.horizontalAdvance(elided) + iconSize + 28), height);
                QPainterPath path;
                path.addRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
                painter.fillPath(path, withAlpha(accent, 0.10));
                painter.setPen(QPen(withAlpha(accent, 0.35), 1));
                painter.drawPath(path);
                const qreal dpr = devicePixelRatioF();
                const QPixmap icon = SymbolIcon::pixmap(symbol, secondary, int(iconSize), dpr);
                painter.drawPixmap(QRectF(chip.left() + 9, chip.center().y() - iconSize / 2, iconSize, iconSize), icon,
                                   QRectF(QPointF(0, 0), QSizeF(icon.size())));
                painter.setPen(primary);
                painter.drawText(QRectF(chip.left() + iconSize + 16, chip.top(), chip.width() - iconSize - 22, chip.height()),
                                 Qt::AlignVCenter | Qt::AlignLeft, elided);
                if (ref.kind != VaultAttachmentKind::image)
                    m_drawn.append({ref.id, chip, true});
            }
            y += height + kItemGap;
        }
    }
}

void VaultRichNoteTextView::paintTables()
{
    m_drawnTables.clear();
    if (configuration().isSourceMode)
        return;
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor secondary = configuration().secondaryColor.isValid() ? configuration().secondaryColor
                                                                      : KavoSystemColors::secondaryLabel(look);
    const QColor primary = configuration().textColor.isValid() ? configuration().textColor
                                                               : KavoSystemColors::primaryLabel(look);
    QPainter painter(viewport());
    const QFont font = tableFont();
    const qreal width = contentWidth();
    const qreal margin = document()->documentMargin();
    const qreal bottom = viewport()->height();
    // Each row of a grid is drawn over its own line, as tall as the line's room: the grid
    // follows the text however the rows above it wrapped.
    struct TableInView
    {
        MarkdownEditorTable table;
        MarkdownEditorTable::Placement placement;
        QList<int> blocks;
    };
    std::optional<TableInView> shown;
    const auto drawShown = [&] {
        if (!shown)
            return;
        const QList<MarkdownEditorTable::ShownCells> cells =
            shown->table.paint(&painter, shown->placement, font, width, primary, secondary);
        DrawnTable drawn{shown->table.firstBlock, shown->table.header, {}, {}};
        const qreal gridWidth = shown->table.metrics(font, width).width();
        for (qsizetype at = 0; at < shown->placement.rows.size(); ++at) {
            const MarkdownEditorTable::PlacedRow& row = shown->placement.rows.at(at);
            const QRectF rowRect(shown->placement.left, row.top, gridWidth, row.height);
            drawn.rect = drawn.rect.isNull() ? rowRect : drawn.rect.united(rowRect);
            drawn.rows.append({shown->blocks.at(at), rowRect, cells.value(at)});
        }
        m_drawnTables.append(drawn);
        shown.reset();
    };
    QRectF rect;
    for (QTextBlock block = firstBlockInView(); block.isValid(); block = block.next()) {
        rect = block == firstBlockInView() ? blockRectInViewport(block) : blockRectBelow(rect, block);
        if (rect.top() > bottom)
            break;
        const int number = block.blockNumber();
        if (shown && number > shown->table.lastBlock)
            drawShown();
        if (!shown) {
            if (!block.text().contains(QLatin1Char('|')))
                continue;
            std::optional<MarkdownEditorTable> table = shownTableAt(block);
            if (!table)
                continue;
            shown = TableInView{std::move(*table), {rect.left() + margin, 0, {}}, {}};
        }
        const int first = shown->table.firstBlock;
        if (number == first + 1) {
            shown->placement.headerGap = rect.height();
            continue;
        }
        const qreal above = number == first ? kItemGap : 0;
        const qreal below = number == shown->table.lastBlock ? kItemGap : 0;
        const qsizetype row = number == first ? MarkdownEditorTable::kHeaderRow : qsizetype(number - first - 2);
        shown->placement.rows.append({row, rect.top() + above, rect.height() - above - below});
        shown->blocks.append(number);
    }
    drawShown();
}

// MARK: chips

std::optional<QString> VaultRichNoteTextView::chipAt(const QPointF& point) const
{
    for (const DrawnAttachment& drawn : m_drawn) {
        if (drawn.isChip && drawn.rect.contains(point))
            return drawn.id;
    }
    return std::nullopt;
}

void VaultRichNoteTextView::mousePressEvent(QMouseEvent* event)
{
    m_pressedChip.reset();
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<QString> chip = chipAt(event->position())) {
            m_pressedChip = chip;
            event->accept();
            return;
        }
    }
    MarkdownRichEditor::mousePressEvent(event);
}

void VaultRichNoteTextView::mouseMoveEvent(QMouseEvent* event)
{
    viewport()->setCursor(chipAt(event->position()) ? Qt::PointingHandCursor : Qt::IBeamCursor);
    if (m_pressedChip)
        return;
    MarkdownRichEditor::mouseMoveEvent(event);
}

void VaultRichNoteTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (const std::optional<QString> pressed = std::exchange(m_pressedChip, std::nullopt)) {
        if (event->button() == Qt::LeftButton && chipAt(event->position()) == pressed)
            previewAttachment(*pressed);
        event->accept();
        return;
    }
    MarkdownRichEditor::mouseReleaseEvent(event);
}

void VaultRichNoteTextView::previewAttachment(const QString& attachmentID)
{
    QuickLookPreviews::VaultRequest request{attachmentID, attachmentID.left(8), QStringLiteral("application/octet-stream")};
    for (const VaultNoteAttachmentInfo& attachment : m_attachments) {
        if (attachment.id == attachmentID)
            request = {attachment.id, vaultAttachmentDisplayName(attachment), attachment.mimeType};
    }
    std::optional<QUrl> baseURL;
    if (const std::optional<BackendConnection> connection = connectionNow(m_backend))
        baseURL = connection->baseURL;
    QPointer<VaultRichNoteTextView> view = this;
    QuickLookPreviews::shared().presentVaultAttachmentQuickLook(
        baseURL,
        [view](const std::optional<QString>& status) {
            if (view)
                view->reportStatus(status);
        },
        {request}, m_backend ? endpointAuthToken(m_backend) : QString());
}

void VaultRichNoteTextView::reportStatus(const std::optional<QString>& status)
{
    if (m_callbacks.onUploadStatus)
        m_callbacks.onUploadStatus(status);
}

// MARK: pasted and dropped files

bool VaultRichNoteTextView::canInsertFromMimeData(const QMimeData* source) const
{
    if (source && !isReadOnly() && !m_noteID.isEmpty()
        && (!vaultLocalFileURLs(source).isEmpty() || pasteboardHasImageData(*source) || source->hasImage()))
        return true;
    return MarkdownRichEditor::canInsertFromMimeData(source);
}

void VaultRichNoteTextView::insertFromMimeData(const QMimeData* source)
{
    finishPresentation();
    if (!source || isReadOnly() || m_noteID.isEmpty()) {
        MarkdownRichEditor::insertFromMimeData(source);
        return;
    }
    QTextCursor at = textCursor();
    at.setPosition(at.selectionEnd());
    const QList<QUrl> files = vaultLocalFileURLs(source);
    if (!files.isEmpty()) {
        uploadFiles(files, at);
        return;
    }
    if (pasteboardHasImageData(*source) || source->hasImage()) {
        if (const std::optional<PastedImage> image = pasteboardImageData(*source)) {
            const QByteArray data = image->data;
            const QString fileName = image->fileName;
            startTask([this, data, fileName, at](CancelToken token) { return runPastedImageUpload(token, data, fileName, at); });
            return;
        }
    }
    MarkdownRichEditor::insertFromMimeData(source);
}

void VaultRichNoteTextView::uploadFiles(const QList<QUrl>& files, const QTextCursor& at)
{
    const QString noteID = m_noteID;
    const QString projectID = m_projectID;
    for (const QUrl& file : files)
        startTask([this, file, noteID, projectID, at](CancelToken token) {
            return runUpload(token, file, noteID, projectID, at, false);
        });
}

void VaultRichNoteTextView::startTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_tasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_tasks.emplace_back().start(std::move(body));
}

QCoro::Task<> VaultRichNoteTextView::runPastedImageUpload(CancelToken token, QByteArray data, QString fileName,
                                                          QTextCursor at)
{
    // Written off the GUI thread to a private temporary file, sent from there, then removed.
    QFuture<std::optional<QUrl>> writing = QtConcurrent::run(
        [data, fileName] { return writePasteboardTempFile(data, fileName, composerPastePrefix); });
    const std::optional<QUrl> file = co_await token.future(std::move(writing));
    if (!file) {
        reportStatus(QStringLiteral("Could not read file."));
        co_return;
    }
    QCoro::Task<> uploading = runUpload(token, *file, m_noteID, m_projectID, at, true);
    co_await token.task(std::move(uploading));
}

QCoro::Task<> VaultRichNoteTextView::runUpload(CancelToken token, QUrl fileURL, QString noteID, QString projectID,
                                               QTextCursor at, bool removeAfter)
{
    struct TemporaryUpload
    {
        QString path;
        ~TemporaryUpload()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    };
    TemporaryUpload temporary;
    if (removeAfter)
        temporary.path = fileURL.toLocalFile();
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection)
        co_return;
    // An unreadable or over-large file is refused before anything is sent.
    const std::optional<QString> refusal = vaultAttachmentUploadRefusal(fileURL);
    if (refusal) {
        reportStatus(*refusal);
        co_return;
    }
    reportStatus(QStringLiteral("Uploading\u2026"));
    const QString mimeType = mimeTypeForFileURL(fileURL);
    QCoro::Task<std::optional<BackendReply>> sending = sendVaultAttachmentUpload(token, *connection, fileURL, noteID, projectID);
    const std::optional<BackendReply> reply = co_await token.task(std::move(sending));
    if (!reply) {
        reportStatus(QStringLiteral("Could not read file."));
        co_return;
    }
    const std::optional<QString> attachmentID = vaultUploadedAttachmentID(*reply);
    if (!reply->isSuccess() || !attachmentID) {
        qCWarning(lcVaultRichNoteTextView).noquote() << "Inline upload failed:" << reply->status.value_or(0);
        reportStatus(QStringLiteral("Upload failed"));
        co_return;
    }
    reportStatus(QStringLiteral("Attached"));
    const QString reference = vaultAttachmentMarkdown(*attachmentID, vaultAttachmentKind(mimeType), fileURL.fileName());
    if (noteID != m_noteID) {
        if (m_callbacks.onAttachmentUploadedToOtherNote)
            m_callbacks.onAttachmentUploadedToOtherNote(noteID, *attachmentID, reference);
        co_return;
    }
    QTextCursor place = at;
    if (place.isNull() || place.document() != document()) {
        // The same note presented afresh meanwhile: the file goes to its end.
        place = QTextCursor(document());
        place.movePosition(QTextCursor::End);
    }
    placeReference(place, reference);
    if (m_callbacks.onAttachmentUploaded)
        m_callbacks.onAttachmentUploaded(*attachmentID);
}

void VaultRichNoteTextView::placeReference(QTextCursor at, const QString& reference)
{
    // On a line of its own where the file landed, as one undo step of the user's.
    at.clearSelection();
    QString text = reference;
    const int position = at.position();
    if (position > 0 && !vaultRichNoteIsLineBreak(document()->characterAt(position - 1)))
        text.prepend(u'\n');
    if (position < document()->characterCount() - 1 && !vaultRichNoteIsLineBreak(document()->characterAt(position)))
        text.append(u'\n');
    at.insertText(text);
}
