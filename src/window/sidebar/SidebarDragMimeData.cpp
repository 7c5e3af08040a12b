#include "window/sidebar/SidebarDragMimeData.h"

#include "platform/Log.h"
#include "platform/OwnedTask.h"

#include <QEventLoop>
#include <QPointer>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

KAVO_LOGGING_CATEGORY(lcSidebarDragMimeData, "SidebarDragMimeData")

namespace {

// Shared between the waiting caller and the task, which may outlive the wait.
struct SidebarMarkdownFileWait
{
    std::optional<SidebarMarkdownFileResult> result;
    QPointer<QEventLoop> loop;
};

} // namespace

SidebarDragMimeData::SidebarDragMimeData(QString payloadText, std::optional<SidebarMarkdownFileRequest> file,
                                         QString suggestedName)
    : m_payloadText(std::move(payloadText))
    , m_fileRequest(std::move(file))
    , m_suggestedName(std::move(suggestedName))
{
}

QStringList SidebarDragMimeData::formats() const
{
    QStringList formats{QString::fromLatin1(kTextFormat)};
    if (m_fileRequest)
        formats << QString::fromLatin1(kUriListFormat);
    return formats;
}

bool SidebarDragMimeData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant SidebarDragMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    Q_UNUSED(type);
    if (mimeType == QLatin1String(kTextFormat))
        return m_payloadText;
    if (mimeType == QLatin1String(kUriListFormat)) {
        if (const std::optional<QUrl> file = markdownFile())
            return QVariantList{QVariant(*file)};
    }
    return {};
}

std::optional<QUrl> SidebarDragMimeData::markdownFile() const
{
    if (!m_fileRequest)
        return std::nullopt;
    // A receiver that asks again while the first request still waits gets nothing.
    if (!m_fileResult && !m_producingFile) {
        m_producingFile = true;
        const QPointer<const SidebarDragMimeData> alive(this);
        const SidebarMarkdownFileResult result = waitForMarkdownFile();
        // Deleted while waiting (the drag was torn down): nothing more to keep.
        if (!alive)
            return std::nullopt;
        m_fileResult = result;
        m_producingFile = false;
        if (const std::optional<ConversationFileExportError>& error = m_fileResult->error)
            qCWarning(lcSidebarDragMimeData).noquote()
                << QStringLiteral("%1 error %2: %3").arg(QLatin1String(ConversationFileExportError::kDomain))
                       .arg(error->code)
                       .arg(error->message);
    }
    if (!m_fileResult)
        return std::nullopt;
    return m_fileResult->fileURL;
}

SidebarMarkdownFileResult SidebarDragMimeData::waitForMarkdownFile() const
{
    // The receiver asks synchronously, so the owner check, the export and the write are waited
    // for here, with a bound.
    auto wait = std::make_shared<SidebarMarkdownFileWait>();
    QEventLoop loop;
    wait->loop = &loop;
    OwnedTask task;
    task.start([wait, request = *m_fileRequest](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<SidebarMarkdownFileResult> loading = SidebarDragItems::loadMarkdownFileRepresentation(token, request);
        SidebarMarkdownFileResult result = co_await token.task(std::move(loading));
        wait->result = result;
        if (wait->loop)
            wait->loop->quit();
    });
    if (!wait->result) {
        std::function<void()> giveUp = [&loop] { loop.quit(); };
        m_clock->schedule(m_fileWaitLimit.count(), &loop, std::move(giveUp));
        loop.exec();
    }
    task.cancel();
    if (wait->result)
        return *wait->result;
    SidebarMarkdownFileResult timedOut;
    timedOut.error = ConversationFileExportError::exportFailed();
    return timedOut;
}
