#pragma once

#include "platform/AppClock.h"
#include "window/sidebar/SidebarDragItems.h"

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// The data of a dragged sidebar row. "text/plain" is the payload text. A conversation also lists
// "text/uri-list", whose file is made only when a receiver reads it: owner check, export and
// write, waited for at most `fileWaitLimit`. The outcome is kept for the rest of the drag, so a
// receiver asking twice gets the same file and is asked for the password once. The drag owns
// this object, so no file can be made after the drag has ended.
class SidebarDragMimeData : public QMimeData
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultFileWaitLimit{120000};
    static constexpr char kUriListFormat[] = "text/uri-list";
    static constexpr char kTextFormat[] = "text/plain";

    explicit SidebarDragMimeData(QString payloadText, std::optional<SidebarMarkdownFileRequest> file = std::nullopt,
                                 QString suggestedName = {});

    const QString& payloadText() const { return m_payloadText; }
    const QString& suggestedName() const { return m_suggestedName; }
    const std::optional<SidebarMarkdownFileRequest>& fileRequest() const { return m_fileRequest; }

    void setFileWaitLimit(std::chrono::milliseconds limit) { m_fileWaitLimit = limit; }
    // The clock the wait's limit runs on; tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }

    // The Markdown file, made on the first call; nothing after a failure (logged once).
    std::optional<QUrl> markdownFile() const;
    // The outcome of the file request, once there was one.
    const std::optional<SidebarMarkdownFileResult>& fileResult() const { return m_fileResult; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    SidebarMarkdownFileResult waitForMarkdownFile() const;

    QString m_payloadText;
    std::optional<SidebarMarkdownFileRequest> m_fileRequest;
    QString m_suggestedName;
    std::chrono::milliseconds m_fileWaitLimit = kDefaultFileWaitLimit;
    AppClock* m_clock = &AppClock::system();
    mutable std::optional<SidebarMarkdownFileResult> m_fileResult;
    mutable bool m_producingFile = false;
};
