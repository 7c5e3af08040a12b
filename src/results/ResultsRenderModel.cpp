#include "results/ResultsRenderModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "platform/PdfPlugin.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kResultsRenderLoadTimeout{30000};

QString resultsRenderText(const char* text)
{
    return QCoreApplication::translate("ResultsRenderView", text);
}

} // namespace

ResultsRenderModel::ResultsRenderModel(QObject* parent)
    : QObject(parent)
{
}

PdfDocument* ResultsRenderModel::pdfDocumentToLoad()
{
    // Made with the first PDF, so that other previews never load the PDF plug-in.
    if (!m_pdfDocument)
        m_pdfDocument = PdfPlugin::makeDocument(this);
    return m_pdfDocument;
}

void ResultsRenderModel::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}

BackendEndpoint* ResultsRenderModel::backend() const
{
    return m_backend.data();
}

void ResultsRenderModel::setItem(const DisplayWindowItem& item)
{
    const bool sameItem = m_hasItem && item.id == m_item.id;
    m_item = item;
    m_hasItem = true;
    if (sameItem) {
        emit changed();
        return;
    }
    resetForNewItem();
    loadContent();
}

void ResultsRenderModel::resetForNewItem()
{
    m_loadTask.cancel();
    m_image.reset();
    m_textContent.reset();
    m_markdownContent.reset();
    if (m_pdfDocument)
        m_pdfDocument->close();
    m_loadError.reset();
    ++m_loadGeneration;
    emit changed();
}

std::optional<QUrl> ResultsRenderModel::sourceURL() const
{
    if (m_item.committedArtifactURL)
        return m_item.committedArtifactURL;
    return m_item.url;
}

QString ResultsRenderModel::displayName() const
{
    if (m_item.url)
        return QFileInfo(m_item.url->path()).fileName();
    return m_item.title;
}

ResultsRenderModel::Content ResultsRenderModel::content() const
{
    const QString& type = m_item.contentType;
    const bool committed = m_item.isCommittedArtifact();
    const bool hasSource = sourceURL().has_value();
    if (!committed && m_item.inlineHTML) {
        if (type == QLatin1String("markdown"))
            return Content::inlineMarkdown;
        if (type == QLatin1String("text"))
            return Content::inlineText;
        return Content::inlineHTML;
    }
    if (committed && type == QLatin1String("html"))
        return Content::committedHTML;
    if (type == QLatin1String("video") && hasSource)
        return Content::video;
    if (type == QLatin1String("pdf"))
        return Content::pdf;
    if (type == QLatin1String("file"))
        return Content::file;
    if (type == QLatin1String("web_embed") && hasSource)
        return Content::webEmbed;
    if (type == QLatin1String("html") && hasSource)
        return Content::fileHTML;
    if (type == QLatin1String("markdown"))
        return Content::markdown;
    if (type == QLatin1String("text"))
        return Content::text;
    if (type == QLatin1String("image"))
        return Content::image;
    // No loader would ever fill a spinner for these: the view says the preview is unavailable.
    return Content::unsupported;
}

QString ResultsRenderModel::previewText(const QByteArray& data)
{
    const bool truncated = data.size() > kPreviewByteLimit;
    const QByteArray kept = truncated ? data.left(kPreviewByteLimit) : data;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(kept);
    if (truncated)
        text += QStringLiteral("\n\n[Preview truncated to %1 bytes.]").arg(kPreviewByteLimit);
    return text;
}

void ResultsRenderModel::loadContent()
{
    if (m_item.inlineHTML)
        return;
    const QString& type = m_item.contentType;
    if (type == QLatin1String("image"))
        load(LoaderKind::image);
    else if (type == QLatin1String("text"))
        load(LoaderKind::text);
    else if (type == QLatin1String("markdown"))
        load(LoaderKind::markdown);
    else if (type == QLatin1String("pdf"))
        load(LoaderKind::pdf);
}

void ResultsRenderModel::fail(const QString& text)
{
    m_loadError = text;
    emit changed();
}

void ResultsRenderModel::load(LoaderKind kind)
{
    const std::optional<QUrl> source = sourceURL();
    if (!source) {
        switch (kind) {
        case LoaderKind::image: fail(resultsRenderText("Missing image URL")); break;
        case LoaderKind::text: fail(resultsRenderText("Missing text URL")); break;
        case LoaderKind::markdown: fail(resultsRenderText("Missing markdown URL")); break;
        case LoaderKind::pdf: fail(resultsRenderText("Missing PDF URL")); break;
        }
        return;
    }
    if (source->isLocalFile()) {
        applyLocal(kind, source->toLocalFile());
        return;
    }
    BackendRequest request;
    request.url = *source;
    request.timeout = kResultsRenderLoadTimeout;
    // The token travels only to the backend's own origin, whatever the item carries.
    if (const std::optional<QUrl> origin = baseURLOf(m_backend.data()); origin && !m_item.authToken.isEmpty()) {
        request.origin = *origin;
        request.authToken = m_item.authToken;
    }
    const qint64 generation = m_loadGeneration;
    m_loadTask.start([this, kind, request, generation](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (generation != m_loadGeneration)
            co_return;
        if (!reply.status) {
            fail(backendFailureText(reply));
            co_return;
        }
        applyBody(kind, reply.data.value_or(QByteArray()), *reply.status);
    });
}

void ResultsRenderModel::applyLocal(LoaderKind kind, const QString& path)
{
    QFile file(path);
    switch (kind) {
    case LoaderKind::image: {
        QImage image;
        if (!file.open(QIODevice::ReadOnly) || !image.loadFromData(file.readAll())) {
            fail(resultsRenderText("Could not load image"));
            return;
        }
        m_image = image;
        break;
    }
    case LoaderKind::text:
    case LoaderKind::markdown: {
        if (!file.open(QIODevice::ReadOnly)) {
            fail(file.errorString());
            return;
        }
        const QString text = previewText(file.read(kPreviewByteLimit + 1));
        if (kind == LoaderKind::text)
            m_textContent = text;
        else
            m_markdownContent = text;
        break;
    }
    case LoaderKind::pdf:
        if (pdfDocumentToLoad()->load(path) != PdfDocument::Error::None) {
            fail(resultsRenderText("Could not load PDF"));
            return;
        }
        break;
    }
    emit changed();
}

void ResultsRenderModel::applyBody(LoaderKind kind, const QByteArray& body, int status)
{
    const bool success = status >= 200 && status <= 299;
    const QString statusText = QString::number(status);
    switch (kind) {
    case LoaderKind::image: {
        QImage image;
        if (!success || !image.loadFromData(body)) {
            fail(resultsRenderText("Could not load image (HTTP ") + statusText + u')');
            return;
        }
        m_image = image;
        break;
    }
    case LoaderKind::text:
        if (!success) {
            fail(resultsRenderText("Could not load text (HTTP ") + statusText + u')');
            return;
        }
        m_textContent = previewText(body);
        break;
    case LoaderKind::markdown:
        if (!success) {
            fail(resultsRenderText("Could not load markdown (HTTP ") + statusText + u')');
            return;
        }
        m_markdownContent = previewText(body);
        break;
    case LoaderKind::pdf: {
        auto* buffer = new QBuffer(pdfDocumentToLoad()->object());
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        if (!success) {
            delete buffer;
            fail(resultsRenderText("Could not load PDF (HTTP ") + statusText + u')');
            return;
        }
        m_pdfDocument->load(buffer);
        if (m_pdfDocument->status() != PdfDocument::Status::Ready) {
            fail(resultsRenderText("Could not load PDF (HTTP ") + statusText + u')');
            return;
        }
        break;
    }
    }
    emit changed();
}
