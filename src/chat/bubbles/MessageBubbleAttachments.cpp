#include "chat/bubbles/MessageBubbleAttachments.h"

#include "app/BackendURL.h"
#include "app/PythonBackend.h"
#include "chat/bubbles/ChatRemoteImage.h"
#include "chat/composer/ChatAttachmentChipView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>

namespace {

constexpr int kRowSpacing = 6;

QString currentToken()
{
    PythonBackend* backend = PythonBackend::current();
    return backend ? backend->authToken() : QString();
}

std::optional<QUrl> currentOrigin()
{
    PythonBackend* backend = PythonBackend::current();
    return backend ? backend->baseURL() : std::nullopt;
}

// Clicks and context menus of one picture of the image row.
class ImageInteractions : public QObject
{
public:
    ImageInteractions(MessageBubbleAttachments attachments, QUrl url, QWidget* image)
        : QObject(image), m_attachments(std::move(attachments)), m_url(std::move(url))
    {
        image->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* image = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                m_pressed = true;
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const bool click = m_pressed && mouse->button() == Qt::LeftButton
                               && image->rect().contains(mouse->position().toPoint());
            m_pressed = false;
            if (click && m_attachments.onImageTapped)
                m_attachments.onImageTapped(m_url);
            break;
        }
        case QEvent::ContextMenu: {
            QMenu* menu = m_attachments.buildImageContextMenu(m_url, image);
            if (!menu->isEmpty())
                menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            else
                menu->deleteLater();
            return true;
        }
        default:
            break;
        }
        return false;
    }

private:
    MessageBubbleAttachments m_attachments;
    QUrl m_url;
    bool m_pressed = false;
};

QHBoxLayout* makeRowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);
    return layout;
}

} // namespace

QString imageAttachmentFilename(const QUrl& url)
{
    static const QRegularExpression bareID(QStringLiteral("^att_\\d+$"));
    const QString name = url.fileName(QUrl::FullyDecoded).trimmed();
    if (name.isEmpty() || bareID.match(name).hasMatch())
        return QStringLiteral("Image attachment.png");
    return name;
}

std::optional<QString> MessageBubbleAttachments::attachmentID(const QUrl& url)
{
    static const QString marker = QStringLiteral("/attachment/id/");
    const QString path = url.path(QUrl::FullyDecoded);
    const qsizetype at = path.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QStringList pieces = path.mid(at + marker.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString first = pieces.value(0);
    if (!first.startsWith(QLatin1String("att_")))
        return std::nullopt;
    return first;
}

std::optional<StudyAttachmentTarget> MessageBubbleAttachments::studyTarget(const QUrl& url, const QString& filename) const
{
    if (!isUser || !onStudyAttachment || threadID.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<QString> id = attachmentID(url);
    if (!id)
        return std::nullopt;
    return StudyAttachmentTarget{*id, filename, threadID};
}

std::function<void()> MessageBubbleAttachments::studyActionForFile(const ChatFileAttachment& attachment) const
{
    const std::optional<StudyAttachmentTarget> target = studyTarget(attachment.url, attachment.filename);
    if (!target)
        return {};
    return [report = onStudyAttachment, target = *target] { report(target); };
}

std::function<void()> MessageBubbleAttachments::studyActionForImage(const QUrl& url) const
{
    const std::optional<StudyAttachmentTarget> target = studyTarget(url, imageAttachmentFilename(url));
    if (!target)
        return {};
    return [report = onStudyAttachment, target = *target] { report(target); };
}

QString MessageBubbleAttachments::tokenFor(const QUrl& url) const
{
    const std::optional<QUrl> origin = backendOrigin ? backendOrigin() : currentOrigin();
    if (!origin || !isLocalBackendURL(url, origin))
        return {};
    return authToken ? authToken() : currentToken();
}

QWidget* MessageBubbleAttachments::makeFileChipsRow(const QList<ChatFileAttachment>& files, QWidget* parent) const
{
    auto* row = new QWidget(parent);
    QHBoxLayout* layout = makeRowLayout(row);
    for (const ChatFileAttachment& file : files) {
        auto* chip = new ChatAttachmentChipView(
            file.filename, ChatAttachmentChipView::Mode::sent(file.url, tokenFor(file.url), threadID),
            studyActionForFile(file), row);
        chip->setObjectName(file.url.toString(QUrl::FullyEncoded));
        // Keyboard focus starts off; the chip takes it only when clicked or tabbed to.
        chip->clearFocus();
        layout->addWidget(chip, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return row;
}

QWidget* MessageBubbleAttachments::makeImageRow(const QList<QUrl>& imageURLs, QWidget* parent) const
{
    auto* row = new QWidget(parent);
    QHBoxLayout* layout = makeRowLayout(row);
    for (const QUrl& url : imageURLs) {
        auto* image = new ChatRemoteImage(url, tokenFor(url), row);
        image->setObjectName(url.toString(QUrl::FullyEncoded));
        image->setCursor(Qt::PointingHandCursor);
        new ImageInteractions(*this, url, image);
        layout->addWidget(image, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return row;
}

QMenu* MessageBubbleAttachments::buildImageContextMenu(const QUrl& url, QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (std::function<void()> study = studyActionForImage(url)) {
        QAction* item = menu->addAction(QObject::tr("Study in Knowledge\u2026"));
        QObject::connect(item, &QAction::triggered, menu, [study = std::move(study)] { study(); });
    }
    return menu;
}
