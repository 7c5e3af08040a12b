#include "knowledge/KnowledgePDFKitView.h"

#include "knowledge/KnowledgeOriginalViewRules.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>
#include <QVBoxLayout>

KnowledgePDFKitView::KnowledgePDFKitView(QWidget* parent)
    : QWidget(parent)
    , m_view(new QPdfView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setFrameShape(QFrame::NoFrame);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &KnowledgePDFKitView::reportVisiblePage);
    // The view lays its pages out when it gets its size: a page asked for before then is shown then.
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, &KnowledgePDFKitView::scrollToShownPage);
}

void KnowledgePDFKitView::setDocument(QPdfDocument* document)
{
    if (m_document == document)
        return;
    m_document = document;
    m_view->setDocument(document);
    m_shownPage = 1;
    if (document) {
        connect(document, &QObject::destroyed, this, [this] {
            m_view->setDocument(nullptr);
        });
    }
    applyZoom();
}

double KnowledgePDFKitView::pageScale(int index) const
{
    // Device pixels per point at zoom 1, as the view lays pages out.
    const double resolution = m_view->logicalDpiX() / 72.0;
    if (!m_document)
        return resolution;
    const QSizeF points = m_document->pagePointSize(index);
    if (m_view->zoomMode() == QPdfView::ZoomMode::FitToWidth && points.width() > 0) {
        const QMargins margins = m_view->documentMargins();
        return (m_view->viewport()->width() - margins.left() - margins.right()) / points.width();
    }
    return resolution * m_view->zoomFactor();
}

double KnowledgePDFKitView::fitScale() const
{
    if (!m_document || m_document->pageCount() < 1)
        return 0;
    const double width = m_referenceWidth.value_or(m_document->pagePointSize(0).width());
    const double resolution = m_view->logicalDpiX() / 72.0;
    const QMargins margins = m_view->documentMargins();
    if (width <= 0)
        return 0;
    return (m_view->viewport()->width() - margins.left() - margins.right()) / (width * resolution);
}

void KnowledgePDFKitView::setUserZoom(double zoom)
{
    m_userZoom = zoom;
    applyZoom();
}

void KnowledgePDFKitView::setReferencePageWidth(std::optional<double> points)
{
    m_referenceWidth = points;
    applyZoom();
}

void KnowledgePDFKitView::applyZoom()
{
    if (m_referenceWidth) {
        const double fit = fitScale();
        if (fit <= 0)
            return;
        const double target = KnowledgeOriginalViewRules::clampedZoom(m_userZoom) * fit;
        if (m_view->zoomMode() != QPdfView::ZoomMode::Custom
            || KnowledgeOriginalViewRules::shouldApplyMagnification(m_view->zoomFactor(), target)) {
            m_view->setZoomMode(QPdfView::ZoomMode::Custom);
            m_view->setZoomFactor(target);
        }
        return;
    }
    if (KnowledgeOriginalViewRules::fitsWidth(m_userZoom)) {
        m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        return;
    }
    const double fit = fitScale();
    if (fit <= 0)
        return;
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(KnowledgeOriginalViewRules::clampedZoom(m_userZoom) * fit);
}

void KnowledgePDFKitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A zoom other than 1 stays relative to the fitting scale as the pane resizes.
    applyZoom();
}

void KnowledgePDFKitView::scrollToShownPage()
{
    if (!m_document || m_document->pageCount() < 1 || visiblePage() == m_shownPage)
        return;
    // Pages stand one under the other: the page's top is the sum of the heights above it.
    const QMargins margins = m_view->documentMargins();
    double top = margins.top();
    for (int index = 0; index < m_shownPage - 1 && index < m_document->pageCount(); ++index)
        top += m_document->pagePointSize(index).height() * pageScale(index) + m_view->pageSpacing();
    m_navigating = true;
    m_view->verticalScrollBar()->setValue(int(top));
    m_navigating = false;
}

void KnowledgePDFKitView::setCurrentPage(qint64 page)
{
    if (!m_document || m_document->pageCount() < 1)
        return;
    const int index = KnowledgeOriginalViewRules::pageIndex(page, m_document->pageCount());
    if (index + 1 == visiblePage() && index + 1 == m_shownPage)
        return;
    m_shownPage = index + 1;
    scrollToShownPage();
}

int KnowledgePDFKitView::visiblePage() const
{
    if (!m_document || m_document->pageCount() < 1)
        return 1;
    // Pages stand one under the other; the page under the viewport's middle is in view.
    const QMargins margins = m_view->documentMargins();
    const double middle = m_view->verticalScrollBar()->value() + m_view->viewport()->height() / 2.0;
    double top = margins.top();
    for (int index = 0; index < m_document->pageCount(); ++index) {
        const double height = m_document->pagePointSize(index).height() * pageScale(index);
        if (middle < top + height + m_view->pageSpacing())
            return index + 1;
        top += height + m_view->pageSpacing();
    }
    return m_document->pageCount();
}

void KnowledgePDFKitView::reportVisiblePage()
{
    if (m_navigating || !m_document)
        return;
    const int page = visiblePage();
    if (page == m_shownPage)
        return;
    m_shownPage = page;
    emit visiblePageChanged(page);
}
