#include "results/ResultsView.h"

#include "app/BackendEndpointCalls.h"
#include "app/KavoDocumentsFolder.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/ModalDialogs.h"
#include "app/SaveLocationPanel.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "platform/FileReveal.h"
#include "platform/PrintPlugin.h"
#include "results/DisplayWindowController.h"
#include "results/ResultsExportNaming.h"
#include "results/ResultsFolder.h"
#include "results/ResultsSession.h"
#include "text/MarkdownRenderer.h"
#include "text/StrictUtf8.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonValue>
#include <QMenu>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {

QString resultsActionText(const char* text)
{
    return QCoreApplication::translate("ResultsView", text);
}

std::function<void(const QTextDocument&)>& resultsPrintOverride()
{
    static std::function<void(const QTextDocument&)> handler;
    return handler;
}

bool isInlineResult(const DisplayWindowItem& item)
{
    return !item.isCommittedArtifact() && item.inlineHTML.has_value();
}

QString exportedNotice(const QString& path)
{
    return resultsActionText("Exported to ") + QFileInfo(path).fileName();
}

QString exportFailedNotice(const QString& description)
{
    return resultsActionText("Export failed: ") + description;
}

// Writes UTF-8 text in one step; the error's description when it cannot.
std::optional<QString> writeResultsText(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return file.errorString();
    return std::nullopt;
}

// Copies a file over `destination`; an existing file there is replaced only once the copy is
// complete, so a failed copy leaves it as it was.
std::optional<QString> copyResultsFile(const QString& source, const QString& destination)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return input.errorString();
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly))
        return output.errorString();
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(1 << 20);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            return input.errorString();
        if (output.write(chunk) != chunk.size())
            return output.errorString();
    }
    if (!output.commit())
        return output.errorString();
    return std::nullopt;
}

void putTextOnClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void putImageOnClipboard(const QImage& image)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(image);
}

} // namespace

void ResultsView::setPrintHandlerForTesting(std::function<void(const QTextDocument&)> handler)
{
    resultsPrintOverride() = std::move(handler);
}

QCoro::Task<std::optional<QByteArray>> ResultsView::fetchItemSource(CancelToken token, DisplayWindowItem item)
{
    if (!item.url)
        co_return std::nullopt;
    if (item.url->isLocalFile()) {
        QFile file(item.url->toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return file.readAll();
    }
    BackendRequest request;
    request.url = *item.url;
    // The token only ever travels to the backend's own origin.
    const std::optional<QUrl> origin = baseURLOf(m_backend.data());
    if (origin && !item.authToken.isEmpty()) {
        request.origin = *origin;
        request.authToken = item.authToken;
    }
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    // An error page is never taken for the deliverable.
    if (!reply.isSuccess() || !reply.data)
        co_return std::nullopt;
    const QByteArray body = *reply.data;
    co_return body;
}

void ResultsView::copySource()
{
    if (!m_session || !m_session->current())
        return;
    const DisplayWindowItem item = *m_session->current();
    if (isInlineResult(item)) {
        putTextOnClipboard(*item.inlineHTML);
        return;
    }
    const QString type = item.contentType;
    const bool textual = type == QLatin1String("text") || type == QLatin1String("markdown");
    if (const std::optional<QString> path = resultsSourceFilePath(item)) {
        if (textual || type == QLatin1String("html")) {
            if (const std::optional<QString> text = readResultsTextFile(*path))
                putTextOnClipboard(*text);
            return;
        }
        if (type == QLatin1String("image")) {
            const QImage image(*path);
            if (!image.isNull()) {
                putImageOnClipboard(image);
                return;
            }
        }
    }
    if (!item.url || (!textual && type != QLatin1String("image")))
        return;
    QPointer<ResultsView> self(this);
    runColumnTask(this, [self, item, textual](CancelToken token) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<std::optional<QByteArray>> fetching = self->fetchItemSource(token, item);
        const std::optional<QByteArray> body = co_await token.task(std::move(fetching));
        if (!body)
            co_return;
        if (textual) {
            if (const std::optional<QString> text = decodeStrictUtf8(*body))
                putTextOnClipboard(*text);
            co_return;
        }
        const QImage image = QImage::fromData(*body);
        if (!image.isNull())
            putImageOnClipboard(image);
    });
}

void ResultsView::exportCopy()
{
    if (!m_session || !m_session->current())
        return;
    const DisplayWindowItem item = *m_session->current();
    QPointer<ResultsView> self(this);
    if (isInlineResult(item)) {
        const QString extension = resultsFileExtension(item.contentType);
        SaveLocationRequest request{resultsActionText("Export"), resultsExportFileName(item.title, extension),
                                    resultsExportNameFilters(ResultsExportSource::inlineText, item.contentType),
                                    extension};
        const QString text = *item.inlineHTML;
        runColumnTask(this, [self, request, text](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> choosing = chooseSaveLocation(token, self, request);
            const std::optional<QString> path = co_await token.task(std::move(choosing));
            if (!path || !self)
                co_return;
            const std::optional<QString> failure = writeResultsText(*path, text);
            if (failure)
                self->showNotice(exportFailedNotice(*failure));
            else
                self->showNotice(exportedNotice(*path));
        });
        return;
    }
    if (const std::optional<QString> source = resultsSourceFilePath(item)) {
        const QString sourceExtension = QFileInfo(*source).suffix();
        const QString extension = sourceExtension.isEmpty() ? resultsFileExtension(item.contentType) : sourceExtension;
        SaveLocationRequest request{resultsActionText("Export"), resultsExportFileName(item.title, extension),
                                    resultsExportNameFilters(ResultsExportSource::localFile, item.contentType, extension),
                                    extension};
        const QString from = *source;
        runColumnTask(this, [self, request, from](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> choosing = chooseSaveLocation(token, self, request);
            const std::optional<QString> path = co_await token.task(std::move(choosing));
            if (!path || !self)
                co_return;
            const std::optional<QString> failure = copyResultsFile(from, *path);
            if (failure)
                self->showNotice(exportFailedNotice(*failure));
            else
                self->showNotice(exportedNotice(*path));
        });
        return;
    }
    const bool textual = item.contentType == QLatin1String("text") || item.contentType == QLatin1String("markdown");
    if (textual && item.url && !item.url->isLocalFile() && isAllowedPreviewURL(item.url)) {
        exportRemoteText(item);
        return;
    }
    showNotice(resultsActionText("Nothing to export yet."));
}

void ResultsView::exportRemoteText(const DisplayWindowItem& item)
{
    QPointer<ResultsView> self(this);
    runColumnTask(this, [self, item](CancelToken token) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<std::optional<QByteArray>> fetching = self->fetchItemSource(token, item);
        const std::optional<QByteArray> body = co_await token.task(std::move(fetching));
        if (!self)
            co_return;
        std::optional<QString> text;
        if (body)
            text = decodeStrictUtf8(*body);
        if (!text) {
            self->showNotice(resultsActionText("Nothing to export yet."));
            co_return;
        }
        const QString extension = resultsFileExtension(item.contentType);
        SaveLocationRequest request{resultsActionText("Export"), resultsExportFileName(item.title, extension),
                                    resultsExportNameFilters(ResultsExportSource::fetchedText, item.contentType),
                                    extension};
        QCoro::Task<std::optional<QString>> choosing = chooseSaveLocation(token, self, request);
        const std::optional<QString> path = co_await token.task(std::move(choosing));
        if (!path || !self)
            co_return;
        const std::optional<QString> failure = writeResultsText(*path, *text);
        if (failure)
            self->showNotice(exportFailedNotice(*failure));
        else
            self->showNotice(exportedNotice(*path));
    });
}

bool ResultsView::canExportWord() const
{
    if (!m_session || !m_session->current())
        return false;
    const DisplayWindowItem& item = *m_session->current();
    const QString& type = item.contentType;
    return item.isCommittedArtifact() && item.projectID && baseURLOf(m_backend.data())
        && (type == QLatin1String("markdown") || type == QLatin1String("html") || type == QLatin1String("text"));
}

void ResultsView::exportWordDocument()
{
    if (!m_session || !m_session->current())
        return;
    const DisplayWindowItem item = *m_session->current();
    const std::optional<QUrl> base = baseURLOf(m_backend.data());
    if (!item.projectID || !base) {
        showNotice(resultsActionText("Save this to Results first, then export as Word."));
        return;
    }
    const QString revision = item.revisionNumber ? QString::number(*item.revisionNumber) : QStringLiteral("latest");
    const std::optional<QUrl> project = backendURLForID(QStringLiteral("results/projects"), *item.projectID, base);
    if (!project)
        return;
    const QUrl url = appendingPathSegments(*project, QStringLiteral("revisions/") + revision + QStringLiteral("/docx"));
    // The dialog opens in the Results folder, beside the deliverable's own files.
    const QString proposed = QDir(resultsFolderPath()).filePath(resultsExportFileName(item.title, QStringLiteral("docx")));
    SaveLocationRequest request{resultsActionText("Export"), proposed,
                                resultsExportNameFilters(ResultsExportSource::wordDocument, item.contentType),
                                QStringLiteral("docx")};
    QPointer<ResultsView> self(this);
    runColumnTask(this, [self, request, url](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> choosing = chooseSaveLocation(token, self, request);
        const std::optional<QString> path = co_await token.task(std::move(choosing));
        if (path && self)
            self->downloadWordDocument(url, *path);
    });
}

void ResultsView::downloadWordDocument(const QUrl& url, const QString& destination)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (!connection) {
        showNotice(resultsActionText("Save this to Results first, then export as Word."));
        return;
    }
    BackendRequest request = makeBackendRequest(*connection, url);
    QPointer<ResultsView> self(this);
    runColumnTask(this, [self, request, destination](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (!self)
            co_return;
        if (!reply.status) {
            self->showNotice(exportFailedNotice(reply.error.value_or(resultsActionText("The request failed."))));
            co_return;
        }
        if (*reply.status == 200) {
            QFile file(destination);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || file.write(reply.data.value_or(QByteArray())) < 0) {
                self->showNotice(exportFailedNotice(file.errorString()));
                co_return;
            }
            file.close();
            self->showNotice(exportedNotice(destination));
            co_return;
        }
        const QJsonValue error = reply.jsonObject().value(QStringLiteral("error"));
        if (error.isString())
            self->showNotice(resultsActionText("Couldn't build the Word file: ") + error.toString());
        else
            self->showNotice(resultsActionText("Couldn't build the Word file (") + QString::number(*reply.status)
                             + resultsActionText(")."));
    });
}

void ResultsView::printDocument(QTextDocument* document)
{
    if (resultsPrintOverride()) {
        resultsPrintOverride()(*document);
        delete document;
        return;
    }
    // Window-modal, so the rest of the app keeps running while the user picks a printer.
    QDialog* dialog = PrintPlugin::makePrintDialog(document, this);
    if (!dialog) {
        showNotice(PrintPlugin::notInstalledText());
        return;
    }
    makeDialogModalOver(dialog, window());
    dialog->open();
}

void ResultsView::printPlainText(const QString& text)
{
    auto* document = new QTextDocument;
    document->setPageSize(QSizeF(600, 800));
    document->setPlainText(text);
    printDocument(document);
}

void ResultsView::printMarkdownText(const QString& markdown)
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    QColor quaternary = KavoSystemColors::primaryLabel(look);
    quaternary.setAlphaF(look == KavoAppearance::Dark ? 0.1f : 0.08f);
    auto* document = new QTextDocument;
    document->setPageSize(QSizeF(600, 800));
    QTextCursor cursor(document);
    cursor.insertFragment(renderMarkdownAttributedString(markdown, KavoSystemColors::primaryLabel(look),
                                                         KavoSystemColors::blue(look), quaternary));
    printDocument(document);
}

void ResultsView::printResult()
{
    if (!m_session || !m_session->current())
        return;
    const DisplayWindowItem item = *m_session->current();
    const bool markdown = item.contentType == QLatin1String("markdown");
    if (isInlineResult(item)) {
        if (markdown)
            printMarkdownText(*item.inlineHTML);
        else
            printPlainText(*item.inlineHTML);
        return;
    }
    if (!markdown) {
        DisplayWindowController::shared().show(item);
        return;
    }
    if (const std::optional<QString> path = resultsSourceFilePath(item)) {
        if (const std::optional<QString> text = readResultsTextFile(*path)) {
            printMarkdownText(*text);
            return;
        }
    }
    if (!item.url || item.url->isLocalFile()) {
        DisplayWindowController::shared().show(item);
        return;
    }
    QPointer<ResultsView> self(this);
    runColumnTask(this, [self, item](CancelToken token) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<std::optional<QByteArray>> fetching = self->fetchItemSource(token, item);
        const std::optional<QByteArray> body = co_await token.task(std::move(fetching));
        if (!body || !self)
            co_return;
        if (const std::optional<QString> text = decodeStrictUtf8(*body))
            self->printMarkdownText(*text);
    });
}

std::optional<QUrl> ResultsView::revealTargetURL() const
{
    if (!m_session || !m_session->current())
        return std::nullopt;
    const DisplayWindowItem& item = *m_session->current();
    if (item.isCommittedArtifact()) {
        if (const std::optional<QString> relative = resultsRelativePath(item)) {
            if (const std::optional<QUrl> file = resultsFileURL(*relative))
                return QUrl::fromLocalFile(QFileInfo(file->toLocalFile()).absolutePath());
        }
    }
    if (item.url && item.url->isLocalFile())
        return QUrl::fromLocalFile(QFileInfo(item.url->toLocalFile()).absolutePath());
    if (item.url && isAllowedPreviewURL(item.url))
        return QUrl::fromLocalFile(kavoDocumentsFolder());
    return std::nullopt;
}

void ResultsView::revealInFinder()
{
    const std::optional<QUrl> target = revealTargetURL();
    if (!target || !m_session || !m_session->current())
        return;
    const DisplayWindowItem& item = *m_session->current();
    if (item.committedArtifactURL)
        FileReveal::reveal(item.committedArtifactURL->toLocalFile());
    else
        FileReveal::reveal(target->toLocalFile());
}

void ResultsView::fillMoreMenu(QMenu* menu)
{
    menu->clear();
    if (!m_session || !m_session->current())
        return;
    const DisplayWindowItem item = *m_session->current();
    connect(menu->addAction(resultsActionText("Print\u2026")), &QAction::triggered, this, &ResultsView::printResult);
    if (item.isFileBacked() && revealTargetURL())
        connect(menu->addAction(resultsActionText("Show in File Manager")), &QAction::triggered, this,
                &ResultsView::revealInFinder);
    connect(menu->addAction(resultsActionText("Open in window")), &QAction::triggered, this,
            [item] { DisplayWindowController::shared().show(item); });
    if (item.isCommittedArtifact()) {
        menu->addSeparator();
        addProjectMenuItems(menu);
    }
}

void ResultsView::addProjectMenuItems(QMenu* menu)
{
    const bool saving = m_session->commitState() == ResultsCommitState::saving;
    if (projectInView()) {
        QAction* rename = menu->addAction(resultsActionText("Rename project\u2026"));
        rename->setEnabled(!isBusy(m_session->isRenamingProject()));
        connect(rename, &QAction::triggered, this, &ResultsView::beginRename);
    }
    const std::optional<qint64>& count = m_session->revisionCount();
    if (!count || *count < 2) {
        QAction* remove = menu->addAction(resultsActionText("Delete result"));
        remove->setEnabled(!saving);
        connect(remove, &QAction::triggered, this, &ResultsView::requestDeleteProject);
        return;
    }
    QAction* revision = menu->addAction(resultsActionText("Permanently delete revision"));
    revision->setEnabled(!saving);
    connect(revision, &QAction::triggered, this, &ResultsView::requestDeleteRevision);
    QAction* all = menu->addAction(resultsActionText("Delete all %1 revisions").arg(*count));
    all->setEnabled(!saving);
    connect(all, &QAction::triggered, this, &ResultsView::requestDeleteProject);
}
