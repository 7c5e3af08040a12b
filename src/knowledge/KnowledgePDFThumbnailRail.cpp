#include "knowledge/KnowledgePDFThumbnailRail.h"

#include "knowledge/KnowledgeOriginalViewRules.h"
#include "platform/PdfPlugin.h"

#include <QImage>

KnowledgePDFThumbnailModel::KnowledgePDFThumbnailModel(QObject* parent)
    : QAbstractListModel(parent)
    , m_renderer(PdfPlugin::makePageRenderer(this, [this](int page, const QImage& image) {
        if (!m_document || page < 0 || page >= m_document->pageCount())
            return;
        m_thumbnails.insert(page, QPixmap::fromImage(image));
        const QModelIndex changed = index(page);
        emit dataChanged(changed, changed, {Qt::DecorationRole});
    }))
{
}

void KnowledgePDFThumbnailModel::setDocument(PdfDocument* document)
{
    beginResetModel();
    m_document = document;
    m_renderer->setDocument(document);
    m_thumbnails.clear();
    m_requested.clear();
    endResetModel();
}

int KnowledgePDFThumbnailModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_document)
        return 0;
    return m_document->pageCount();
}

QVariant KnowledgePDFThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_document)
        return {};
    if (role == Qt::DisplayRole)
        return QString::number(index.row() + 1);
    if (role == Qt::SizeHintRole)
        return QSize(kThumbnailSize.width() + 12, kThumbnailSize.height() + 24);
    if (role != Qt::DecorationRole)
        return {};
    if (const auto found = m_thumbnails.constFind(index.row()); found != m_thumbnails.cend())
        return *found;
    if (!m_requested.contains(index.row())) {
        // Asked for the first time as the row comes into view: rendered in the background.
        m_requested.insert(index.row());
        const QSizeF points = m_document->pagePointSize(index.row());
        QSize size = kThumbnailSize;
        if (points.width() > 0 && points.height() > 0)
            size = points.scaled(QSizeF(kThumbnailSize) * 2, Qt::KeepAspectRatio).toSize();
        m_renderer->requestPage(index.row(), size);
    }
    QPixmap blank(kThumbnailSize);
    blank.fill(Qt::white);
    return blank;
}

KnowledgePDFThumbnailRail::KnowledgePDFThumbnailRail(QWidget* parent)
    : QListView(parent)
    , m_model(new KnowledgePDFThumbnailModel(this))
{
    setModel(m_model);
    setViewMode(QListView::IconMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setIconSize(KnowledgePDFThumbnailModel::kThumbnailSize);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMovement(QListView::Static);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!m_updating && index.isValid())
            emit pageSelected(index.row() + 1);
    });
}

void KnowledgePDFThumbnailRail::setDocument(PdfDocument* document)
{
    if (m_document == document)
        return;
    m_document = document;
    m_model->setDocument(document);
}

void KnowledgePDFThumbnailRail::setCurrentPage(qint64 page)
{
    if (!m_document || m_document->pageCount() < 1)
        return;
    const QModelIndex target = m_model->index(KnowledgeOriginalViewRules::pageIndex(page, m_document->pageCount()));
    if (currentIndex() == target)
        return;
    m_updating = true;
    setCurrentIndex(target);
    scrollTo(target);
    m_updating = false;
}
