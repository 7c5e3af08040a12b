#pragma once

#include "platform/PdfPlugin.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QSet>

// Thumbnails of a PDF's pages, rendered on first sight by a page renderer off the GUI thread.
class KnowledgePDFThumbnailModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr QSize kThumbnailSize{48, 64};

    explicit KnowledgePDFThumbnailModel(QObject* parent = nullptr);

    void setDocument(PdfDocument* document);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool isRendered(int page) const { return m_thumbnails.contains(page); }

private:
    PdfDocumentPointer m_document;
    PdfPageRenderer* m_renderer;
    QHash<int, QPixmap> m_thumbnails;
    mutable QSet<int> m_requested;
};

// The inspector's page rail over the reader's PDF: a click reports the chosen 1-based page.
class KnowledgePDFThumbnailRail : public QListView
{
    Q_OBJECT
public:
    explicit KnowledgePDFThumbnailRail(QWidget* parent = nullptr);

    void setDocument(PdfDocument* document);
    // Marks the 1-based page as current unless it already is.
    void setCurrentPage(qint64 page);
    KnowledgePDFThumbnailModel* thumbnails() const { return m_model; }

signals:
    void pageSelected(qint64 page);

private:
    KnowledgePDFThumbnailModel* m_model;
    PdfDocumentPointer m_document;
    bool m_updating = false;
};
