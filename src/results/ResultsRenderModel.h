#pragma once

#include "app/BackendEndpointRef.h"
#include "app/DisplayWindowItem.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class BackendEndpoint;
class PdfDocument;

// What the Results viewer shows of one deliverable: it picks the view from the content type and
// the filled source, and loads image, text, Markdown and PDF content from a local file or from
// the backend. Every load checks the load generation after its await, so a reply for an item
// that was replaced writes nothing.
class ResultsRenderModel : public QObject
{
    Q_OBJECT
public:
    enum class Content {
        inlineMarkdown, inlineText, inlineHTML, committedHTML, video, pdf, file, webEmbed, fileHTML, markdown, text,
        image, unsupported
    };

    explicit ResultsRenderModel(QObject* parent = nullptr);

    // The backend whose origin alone receives the item's token (none: no token is sent).
    void setBackend(BackendEndpoint* backend);
    BackendEndpoint* backend() const;
    const DisplayWindowItem& item() const { return m_item; }
    // Shows another item: a changed id drops what was loaded and loads again.
    void setItem(const DisplayWindowItem& item);
    // Loads what the item's type needs (nothing for inline content).
    void loadContent();
    void resetForNewItem();

    Content content() const;
    // The committed artifact's location, else the item's URL.
    std::optional<QUrl> sourceURL() const;
    // The name the unavailable panel shows: the URL's last path component, else the title.
    QString displayName() const;

    const std::optional<QImage>& image() const { return m_image; }
    const std::optional<QString>& textContent() const { return m_textContent; }
    const std::optional<QString>& markdownContent() const { return m_markdownContent; }
    // None until a PDF was first loaded.
    PdfDocument* pdfDocument() const { return m_pdfDocument; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    qint64 loadGeneration() const { return m_loadGeneration; }

    // At most the first 1,000,000 bytes as UTF-8 (invalid sequences replaced), with a note
    // when the data was longer.
    static QString previewText(const QByteArray& data);
    static constexpr qsizetype kPreviewByteLimit = 1000000;

signals:
    void changed();

private:
    enum class LoaderKind { image, text, markdown, pdf };
    void load(LoaderKind kind);
    PdfDocument* pdfDocumentToLoad();
    void applyLocal(LoaderKind kind, const QString& path);
    void applyBody(LoaderKind kind, const QByteArray& body, int status);
    void fail(const QString& text);

    DisplayWindowItem m_item;
    bool m_hasItem = false;
    BackendEndpointRef m_backend;
    std::optional<QImage> m_image;
    std::optional<QString> m_textContent;
    std::optional<QString> m_markdownContent;
    PdfDocument* m_pdfDocument = nullptr;
    std::optional<QString> m_loadError;
    qint64 m_loadGeneration = 0;
    OwnedTask m_loadTask;
};
