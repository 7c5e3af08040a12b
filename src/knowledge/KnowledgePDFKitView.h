#pragma once

#include "platform/PdfPlugin.h"

#include <QList>
#include <QSizeF>
#include <QWidget>

#include <optional>


// A PDF shown page after page, kept on the owner's current page and at the user's zoom (1 fits
// the width; other values are relative to the fitting scale). Scrolling reports the page in view.
class KnowledgePDFKitView : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgePDFKitView(QWidget* parent = nullptr);

    void setDocument(PdfDocument* document);
    PdfDocument* document() const { return m_document; }
    // Goes to the 1-based page (clamped to the document) unless it is already shown.
    void setCurrentPage(qint64 page);
    void setUserZoom(double zoom);
    // Lays pages out against a page of this width in points instead of the document's first
    // page: zoom 1 then fits that width (office previews use a 612-point page).
    void setReferencePageWidth(std::optional<double> points);
    // The view of the pages; its widget() is the scroll area they are drawn in.
    PdfView* pdfView() const { return m_view; }
    // The 1-based page most in view.
    int visiblePage() const;
    // The scale that fits the first page's width into the view.
    double fitScale() const;

signals:
    void visiblePageChanged(qint64 page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyZoom();
    void reportVisiblePage();
    void scrollToShownPage();
    // Where each page starts, in whole pixels laid out as the view lays its pages, so a page
    // asked for is shown from its top edge and the one above it is not drawn too. Page sizes
    // are read from the document once: asking it waits while it renders a page in the background.
    const QList<int>& pageTops() const;

    PdfView* m_view;
    // None once the document is deleted.
    PdfDocumentPointer m_document;
    double m_userZoom = 1;
    std::optional<double> m_referenceWidth;
    int m_shownPage = 1;
    bool m_navigating = false;
    double m_screenResolution = 1;
    mutable QList<QSizeF> m_pagePoints;
    mutable QList<int> m_pageTops;
    // What the tops were laid out for: document, viewport width, zoom mode and factor.
    mutable PdfDocument* m_topsDocument = nullptr;
    mutable int m_topsWidth = -1;
    mutable int m_topsZoomMode = -1;
    mutable double m_topsZoomFactor = 0;
};
