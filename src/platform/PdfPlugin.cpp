#include "platform/PdfPlugin.h"

#include "platform/PluginLibrary.h"

#include <QAbstractScrollArea>
#include <QObject>

#include <utility>

namespace {

OnDemandPlugin& pdfPluginLibrary()
{
    static OnDemandPlugin plugin(QStringLiteral("kavopdf.so"), pdfPluginEntryName);
    return plugin;
}

PdfPluginFunctions pdfPluginFunctions()
{
    PdfPluginFunctions functions;
    if (const auto entry = reinterpret_cast<PdfPluginEntry>(pdfPluginLibrary().entry()))
        entry(&functions);
    return functions;
}

// Without the plug-in: a document no file loads into, so every caller shows its unreadable state.
class AbsentPdfDocument final : public QObject, public PdfDocument
{
public:
    explicit AbsentPdfDocument(QObject* parent) : QObject(parent) {}

    QObject* object() override { return this; }
    PdfDocument::Error load(const QString&) override
    {
        m_status = Status::Error;
        return Error::Unknown;
    }
    void load(QIODevice*) override { m_status = Status::Error; }
    void close() override { m_status = Status::Null; }
    Status status() const override { return m_status; }
    PdfDocument::Error error() const override { return m_status == Status::Error ? Error::Unknown : Error::None; }
    int pageCount() const override { return 0; }
    QSizeF pagePointSize(int) const override { return {}; }

private:
    Status m_status = Status::Null;
};

class AbsentPdfView final : public QAbstractScrollArea, public PdfView
{
public:
    explicit AbsentPdfView(QWidget* parent) : QAbstractScrollArea(parent) {}

    QAbstractScrollArea* widget() override { return this; }
    void setDocument(PdfDocument*) override {}
    void setPageMode(PageMode) override {}
    void setZoomMode(ZoomMode mode) override { m_zoomMode = mode; }
    ZoomMode zoomMode() const override { return m_zoomMode; }
    void setZoomFactor(qreal factor) override { m_zoomFactor = factor; }
    qreal zoomFactor() const override { return m_zoomFactor; }
    QMargins documentMargins() const override { return {}; }
    int pageSpacing() const override { return 0; }

private:
    ZoomMode m_zoomMode = ZoomMode::Custom;
    qreal m_zoomFactor = 1;
};

class AbsentPdfPageRenderer final : public QObject, public PdfPageRenderer
{
public:
    explicit AbsentPdfPageRenderer(QObject* parent) : QObject(parent) {}

    void setDocument(PdfDocument*) override {}
    void requestPage(int, QSize) override {}
};

} // namespace

PdfDocument* PdfPlugin::makeDocument(QObject* parent)
{
    const PdfPluginFunctions functions = pdfPluginFunctions();
    return functions.makeDocument ? functions.makeDocument(parent) : new AbsentPdfDocument(parent);
}

PdfView* PdfPlugin::makeView(QWidget* parent)
{
    const PdfPluginFunctions functions = pdfPluginFunctions();
    return functions.makeView ? functions.makeView(parent) : new AbsentPdfView(parent);
}

PdfPageRenderer* PdfPlugin::makePageRenderer(QObject* parent, PdfPageRenderer::Rendered onRendered)
{
    const PdfPluginFunctions functions = pdfPluginFunctions();
    if (functions.makePageRenderer)
        return functions.makePageRenderer(parent, std::move(onRendered));
    return new AbsentPdfPageRenderer(parent);
}

bool PdfPlugin::isInstalled()
{
    return pdfPluginLibrary().isInstalled();
}

void PdfPlugin::forgetForTesting()
{
    pdfPluginLibrary().forget();
}
