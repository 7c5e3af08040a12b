#include "knowledge/KnowledgeOriginalImageView.h"

#include "knowledge/KnowledgeOriginalViewRules.h"

#include <QLabel>
#include <QPixmap>

#include <algorithm>

KnowledgeOriginalImageView::KnowledgeOriginalImageView(QWidget* parent)
    : QScrollArea(parent)
    , m_label(new QLabel)
{
    m_label->setScaledContents(true);
    setWidget(m_label);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
}

void KnowledgeOriginalImageView::setImage(const QImage& image)
{
    m_image = image;
    m_label->setPixmap(QPixmap::fromImage(image));
    m_magnification = 0; // forces the next zoom to apply
    applyZoom();
}

void KnowledgeOriginalImageView::setUserZoom(double zoom)
{
    m_userZoom = zoom;
    applyZoom();
}

void KnowledgeOriginalImageView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    applyZoom();
}

void KnowledgeOriginalImageView::applyZoom()
{
    if (m_image.isNull())
        return;
    namespace Rules = KnowledgeOriginalViewRules;
    const double target = std::clamp(Rules::magnification(m_userZoom, viewport()->width(), m_image.width()),
                                      Rules::kMinimumMagnification, Rules::kMaximumMagnification);
    if (!Rules::shouldApplyMagnification(m_magnification, target))
        return;
    m_magnification = target;
    m_label->resize((QSizeF(m_image.size()) * target).toSize());
}
