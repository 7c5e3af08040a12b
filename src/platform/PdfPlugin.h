#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <functional>

class QAbstractScrollArea;
class QImage;
class QIODevice;
class QWidget;

// What the PDF plug-in (kavopdf.so: Qt PDF, its widgets and the image codecs under them) hands
// over: documents, their views and a page renderer. The plug-in uses Qt only, nothing of Kavo's
// own code, so any Kavo binary can load it; it is loaded the first time one of them is made.

// A PDF file read into memory (Qt's PDF document underneath).
class PdfDocument
{
public:
    enum class Status { Null, Loading, Ready, Unloading, Error };
    enum class Error { None, Unknown, DataNotYetAvailable, FileNotFound, InvalidFileFormat, IncorrectPassword,
                       UnsupportedSecurityScheme };
    virtual ~PdfDocument() = default;
    // The object the document is: views and watchers hold it; deleting it deletes the document.
    virtual QObject* object() = 0;
    virtual Error load(const QString& path) = 0;
    // Reads from `device`, which stays open while the document is used.
    virtual void load(QIODevice* device) = 0;
    virtual void close() = 0;
    virtual Status status() const = 0;
    virtual Error error() const = 0;
    virtual int pageCount() const = 0;
    virtual QSizeF pagePointSize(int page) const = 0;
};

// A document that reads as none once it is deleted, as QPointer does for an object.
class PdfDocumentPointer
{
public:
    PdfDocumentPointer() = default;
    PdfDocumentPointer(PdfDocument* document) : m_document(document), m_object(document ? document->object() : nullptr) {}
    PdfDocument* get() const { return m_object ? m_document : nullptr; }
    operator PdfDocument*() const { return get(); }
    PdfDocument* operator->() const { return get(); }

private:
    PdfDocument* m_document = nullptr;
    QPointer<QObject> m_object;
};

// A scrolling view of a document's pages.
class PdfView
{
public:
    enum class PageMode { SinglePage, MultiPage };
    enum class ZoomMode { Custom, FitToWidth, FitInView };
    virtual ~PdfView() = default;
    // The view's widget; deleting it (or its parent) deletes the view.
    virtual QAbstractScrollArea* widget() = 0;
    // Shows `document` (none shows nothing); the document outlives its showing.
    virtual void setDocument(PdfDocument* document) = 0;
    virtual void setPageMode(PageMode mode) = 0;
    virtual void setZoomMode(ZoomMode mode) = 0;
    virtual ZoomMode zoomMode() const = 0;
    virtual void setZoomFactor(qreal factor) = 0;
    virtual qreal zoomFactor() const = 0;
    virtual QMargins documentMargins() const = 0;
    virtual int pageSpacing() const = 0;
};

// Renders pages of a document off the GUI thread, each handed to the callback it was made with.
class PdfPageRenderer
{
public:
    using Rendered = std::function<void(int page, const QImage& image)>;
    virtual ~PdfPageRenderer() = default;
    virtual void setDocument(PdfDocument* document) = 0;
    virtual void requestPage(int page, QSize size) = 0;
};

struct PdfPluginFunctions
{
    // Each is deleted with `parent`, or by the caller when there is none.
    PdfDocument* (*makeDocument)(QObject* parent) = nullptr;
    PdfView* (*makeView)(QWidget* parent) = nullptr;
    PdfPageRenderer* (*makePageRenderer)(QObject* parent, PdfPageRenderer::Rendered onRendered) = nullptr;
};

// The plug-in's one entry point, looked up by this name.
using PdfPluginEntry = void (*)(PdfPluginFunctions* functions);
inline constexpr const char* pdfPluginEntryName = "kavoPdfPlugin";

// The PDF plug-in, loaded when the first document, view or renderer is made. When it is absent or
// does not load, each function still gives one: a document that loads nothing (its status an
// error), a view that shows nothing and a renderer that renders nothing.
class PdfPlugin
{
public:
    static PdfDocument* makeDocument(QObject* parent = nullptr);
    static PdfView* makeView(QWidget* parent = nullptr);
    static PdfPageRenderer* makePageRenderer(QObject* parent, PdfPageRenderer::Rendered onRendered);
    static bool isInstalled();
    // The next use looks for the plug-in again.
    static void forgetForTesting();
};
