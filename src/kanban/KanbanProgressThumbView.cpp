#include "kanban/KanbanProgressThumbView.h"

#include "app/ImageViewerContent.h"
#include "chat/transcript/ImageViewerWindowController.h"
#include "design/ImageViewerWindowContent.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

KanbanProgressThumbView::KanbanProgressThumbView(const QImage& image, const QByteArray& data, QWidget* parent)
    : QWidget(parent), m_image(image), m_data(data)
{
    setObjectName(QStringLiteral("KanbanProgressThumb"));
    setToolTip(tr("Open preview"));
    setAccessibleName(tr("Open preview"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize KanbanProgressThumbView::fittedSize(int availableWidth) const
{
    if (m_image.isNull())
        return {};
    QSize size = m_image.size();
    size.scale(qMax(1, availableWidth), kMaxHeight, Qt::KeepAspectRatio);
    // Never blown up past the picture's own size.
    if (size.height() > m_image.height())
        size = m_image.size();
    return size;
}

QSize KanbanProgressThumbView::sizeHint() const
{
    return fittedSize(QWIDGETSIZE_MAX);
}

int KanbanProgressThumbView::heightForWidth(int width) const
{
    return fittedSize(width).height();
}

void KanbanProgressThumbView::paintEvent(QPaintEvent*)
{
    const QSize size = fittedSize(width());
    if (size.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(QPointF(0, 0), QSizeF(size));
    QPainterPath clip;
    clip.addRoundedRect(target, kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    painter.drawImage(target, m_image);
}

void KanbanProgressThumbView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit previewRequested();
        openPreview(m_data);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void KanbanProgressThumbView::openPreview(const QByteArray& data)
{
    ImageViewerWindowController::present(ImageViewerContent::fromData(data), QString(), std::nullopt, [] {});
}
