#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;
struct MotionAnimation;

// The 48-point rounded tile of a landed file: a placeholder symbol until an image arrives, then
// the image filling the tile, faded in from transparent and grown from 94 % to full size.
class DeliverableThumbnailTile : public QWidget
{
    Q_OBJECT
public:
    explicit DeliverableThumbnailTile(QWidget* parent = nullptr);

    bool hasImage() const { return !m_image.isNull(); }
    // 0 = transparent at 94 %, 1 = fully shown.
    qreal reveal() const { return m_reveal; }

    // Shows `image` at once but transparent, then animates it in with `curve`.
    void showImage(const QImage& image, const MotionAnimation& curve);
    void setColors(const QColor& fill, const QColor& placeholder);

    QSize sizeHint() const override;

signals:
    void revealFinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    qreal m_reveal = 0;
    QColor m_fill;
    QColor m_placeholder;
    QPointer<QVariantAnimation> m_animation;
};

// An image of the file at `path` filling a square of `pixels` (pictures read directly, videos
// through ffmpegthumbnailer when it is installed); a null image when none can be made. Blocking:
// call it off the GUI thread.
QImage makeDeliverableThumbnail(const QString& path, int pixels);
