#include "platform/PdfPlugin.h"

#include <QImage>
#include <QIODevice>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPdfPageRenderer>
#include <QPdfView>

#include <utility>

namespace {

class QtPdfDocument final : public QPdfDocument, public PdfDocument
{
public:
    explicit QtPdfDocument(QObject* parent) : QPdfDocument(parent) {}
    // Closed while whole: watchers of the closing's signals read it through this interface.
    ~QtPdfDocument() override { QPdfDocument::close(); }

    QObject* object() override { return this; }
    PdfDocument::Error load(const QString& path) override { return PdfDocument::Error(int(QPdfDocument::load(path))); }
    void load(QIODevice* device) override { QPdfDocument::load(device); }
    void close() override { QPdfDocument::close(); }
    PdfDocument::Status status() const override { return PdfDocument::Status(int(QPdfDocument::status())); }
    PdfDocument::Error error() const override { return PdfDocument::Error(int(QPdfDocument::error())); }
    int pageCount() const override { return QPdfDocument::pageCount(); }
    QSizeF pagePointSize(int page) const override { return QPdfDocument::pagePointSize(page); }
};

// Documents made elsewhere (the plug-in's stand-in when absent) are none to Qt's view.
QPdfDocument* qtDocument(PdfDocument* document)
{
    return document ? qobject_cast<QPdfDocument*>(document->object()) : nullptr;
}

class QtPdfView final : public QPdfView, public PdfView
{
public:
    explicit QtPdfView(QWidget* parent) : QPdfView(parent) {}

    QAbstractScrollArea* widget() override { return this; }
    void setDocument(PdfDocument* document) override { QPdfView::setDocument(qtDocument(document)); }
    void setPageMode(PdfView::PageMode mode) override { QPdfView::setPageMode(QPdfView::PageMode(int(mode))); }
    void setZoomMode(PdfView::ZoomMode mode) override { QPdfView::setZoomMode(QPdfView::ZoomMode(int(mode))); }
    PdfView::ZoomMode zoomMode() const override { return PdfView::ZoomMode(int(QPdfView::zoomMode())); }
    void setZoomFactor(qreal factor) override { QPdfView::setZoomFactor(factor); }
    qreal zoomFactor() const override { return QPdfView::zoomFactor(); }
    QMargins documentMargins() const override { return QPdfView::documentMargins(); }
    int pageSpacing() const override { return QPdfView::pageSpacing(); }
};

class QtPdfPageRenderer final : public QPdfPageRenderer, public PdfPageRenderer
{
public:
    QtPdfPageRenderer(QObject* parent, Rendered onRendered) : QPdfPageRenderer(parent)
    {
        setRenderMode(QPdfPageRenderer::RenderMode::MultiThreaded);
        connect(this, &QPdfPageRenderer::pageRendered, this,
                [onRendered = std::move(onRendered)](int page, QSize, const QImage& image, QPdfDocumentRenderOptions,
                                                     quint64) { onRendered(page, image); });
    }

    void setDocument(PdfDocument* document) override { QPdfPageRenderer::setDocument(qtDocument(document)); }
    void requestPage(int page, QSize size) override { QPdfPageRenderer::requestPage(page, size); }
};

// The shared enumerations are Qt's, value for value.
static_assert(int(PdfDocument::Status::Error) == int(QPdfDocument::Status::Error));
static_assert(int(PdfDocument::Error::UnsupportedSecurityScheme) == int(QPdfDocument::Error::UnsupportedSecurityScheme));
static_assert(int(PdfView::PageMode::MultiPage) == int(QPdfView::PageMode::MultiPage));
static_assert(int(PdfView::ZoomMode::FitInView) == int(QPdfView::ZoomMode::FitInView));

PdfDocument* makeQtDocument(QObject* parent)
{
    return new QtPdfDocument(parent);
}

PdfView* makeQtView(QWidget* parent)
{
    return new QtPdfView(parent);
}

PdfPageRenderer* makeQtPageRenderer(QObject* parent, PdfPageRenderer::Rendered onRendered)
{
    return new QtPdfPageRenderer(parent, std::move(onRendered));
}

} // namespace

extern "C" Q_DECL_EXPORT void kavoPdfPlugin(PdfPluginFunctions* functions)
{
    functions->makeDocument = &makeQtDocument;
    functions->makeView = &makeQtView;
    functions->makePageRenderer = &makeQtPageRenderer;
}
