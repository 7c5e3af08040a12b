#include "window/ImageViewerPresenter.h"

#include "app/BackendEndpointCalls.h"
#include "chat/transcript/ImageViewerWindowController.h"

ImageViewerPresenter::ImageViewerPresenter(BackendEndpointRef endpoint, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
{
}

void ImageViewerPresenter::setContent(const std::optional<ImageViewerContent>& content)
{
    const QString before = m_content ? m_content->id() : QString();
    const QString after = content ? content->id() : QString();
    m_content = content;
    // A new image opens the viewer; clearing the record leaves an open viewer alone.
    if (after != before)
        present();
}

void ImageViewerPresenter::present()
{
    if (!m_content)
        return;
    const ImageViewerContent shown = *m_content;
    QPointer<ImageViewerPresenter> self(this);
    const QString authToken = m_endpoint ? endpointAuthToken(m_endpoint) : QString();
    const std::optional<QUrl> baseURL = m_endpoint ? baseURLOf(m_endpoint) : std::nullopt;
    ImageViewerWindowController::present(shown, authToken, baseURL, [self] {
        if (self)
            self->m_content.reset();
    });
    // Closing the previous viewer forgot the record; it names the image now shown.
    m_content = shown;
}

ValueBinding<std::optional<ImageViewerContent>> ImageViewerPresenter::binding()
{
    QPointer<ImageViewerPresenter> self(this);
    return {[self] { return self ? self->m_content : std::nullopt; },
            [self](const std::optional<ImageViewerContent>& content) {
                if (self)
                    self->setContent(content);
            }};
}
