#include "knowledge/KnowledgePDFKitView.h"

#include "knowledge/KnowledgeOriginalViewRules.h"
#include "platform/PdfPlugin.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QScrollBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

KnowledgePDFKitView::KnowledgePDFKitView(QWidget* parent)
    : QWidget(parent)
    , m_view(PdfPlugin::makeView(this))
{
    // The resolution the view lays pages out at.
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_screenResolution = (screen ? screen->logicalDotsPerInch() : m_view->widget()->logicalDpiX()) / 72.0;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view->widget());
    m_view->setPageMode(PdfView::PageMode::MultiPage);
    m_view->setZoomMode(PdfView::ZoomMode::FitToWidth);
    m_view->widget()->setFrameShape(QFrame::NoFrame);
    connect(m_view->widget()->verticalScrollBar(), &QScrollBar::valueChanged, this, &KnowledgePDFKitView::reportVisiblePage);
    // The view lays its pages out when it gets its size: a page asked for before then is shown then.
    connect(m_view->widget()->verticalScrollBar(), &QScrollBar::rangeChanged, this, &KnowledgePDFKitView::scrollToShownPage);
}

void KnowledgePDFKitView::setDocument(PdfDocument* document)
{
    if (m_document == document)
        return;
    m_document = document;
    m_pagePoints.clear();
    m_topsDocument = nullptr;
    m_view->setDocument(document);
    m_shownPage = 1;
    if (document) {
        connect(document->object(), &QObject::destroyed, this, [this] {
            m_view->setDocument(nullptr);
        });
    }
    applyZoom();
}

const QList<int>& KnowledgePDFKitView::pageTops() const
{
    PdfDocument* document = m_document.get();
    const int count = document ? document->pageCount() : 0;
    if (m_pagePoints.size() != count || m_topsDocument != document) {
        m_pagePoints.clear();
        m_pagePoints.reserve(count);
        for (int index = 0; index < count; ++index)
            m_pagePoints.append(document->pagePointSize(index));
        m_topsWidth = -1;
        m_topsDocument = document;
    }
    const int width = m_view->widget()->viewport()->width();
    const int zoomMode = int(m_view->zoomMode());
    if (width == m_topsWidth && zoomMode == m_topsZoomMode && m_view->zoomFactor() == m_topsZoomFactor
        && m_pageTops.size() == count)
        return m_pageTops;
    m_topsWidth = width;
    m_topsZoomMode = zoomMode;
    m_topsZoomFactor = m_view->zoomFactor();
    m_pageTops.clear();
    m_pageTops.reserve(count);
    const QMargins margins = m_view->documentMargins();
    int top = margins.top();
    for (const QSizeF& points : std::as_const(m_pagePoints)) {
        m_pageTops.append(top);
        QSize size;
        if (m_view->zoomMode() == PdfView::ZoomMode::FitToWidth) {
            size = QSizeF(points * m_screenResolution).toSize();
            if (size.width() > 0)
                size *= qreal(width - margins.left() - margins.right()) / qreal(size.width());
        } else {
            size = QSizeF(points * m_screenResolution * m_view->zoomFactor()).toSize();
        }
        top += size.height() + m_view->pageSpacing();
    }
    return m_pageTops;
}

double KnowledgePDFKitView::fitScale() const
{
    if (!m_document || m_document->pageCount() < 1)
        return 0;
    const double width = m_referenceWidth.value_or(m_document->pagePointSize(0).width());
    const double resolution = m_view->widget()->logicalDpiX() / 72.0;
    const QMargins margins = m_view->documentMargins();
    if (width <= 0)
        return 0;
    return (m_view->widget()->viewport()->width() - margins.left() - margins.right()) / (width * resolution);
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
        if (m_view->zoomMode() != PdfView::ZoomMode::Custom
            || KnowledgeOriginalViewRules::shouldApplyMagnification(m_view->zoomFactor(), target)) {
            m_view->setZoomMode(PdfView::ZoomMode::Custom);
            m_view->setZoomFactor(target);
        }
        return;
    }
    if (KnowledgeOriginalViewRules::fitsWidth(m_userZoom)) {
        m_view->setZoomMode(PdfView::ZoomMode::FitToWidth);
        return;
    }
    const double fit = fitScale();
    if (fit <= 0)
        return;
    m_view->setZoomMode(PdfView::ZoomMode::Custom);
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
    const QList<int>& tops = pageTops();
    if (m_shownPage < 1 || m_shownPage > tops.size())
        return;
    m_navigating = true;
    m_view->widget()->verticalScrollBar()->setValue(tops.at(m_shownPage - 1));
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
    // Pages stand one under the other; the page under the viewport's middle is in view: the
    // last one starting above it.
    const QList<int>& tops = pageTops();
    if (tops.isEmpty())
        return 1;
    const double middle = m_view->widget()->verticalScrollBar()->value() + m_view->widget()->viewport()->height() / 2.0;
    const auto next = std::upper_bound(tops.cbegin() + 1, tops.cend(), middle);
    return int(next - tops.cbegin());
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
