#include "results/DeliverableThumbnailTile.h"

#include "design/MotionAnimation.h"
#include "design/SymbolIcon.h"
#include "platform/PrivateTemp.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVariantAnimation>

namespace {

constexpr int kDeliverableTilePoints = 48;
constexpr qreal kDeliverableTileRadius = 8;
constexpr qreal kDeliverableTileStartScale = 0.94;
constexpr int kDeliverableVideoThumbnailMs = 15000;

QImage deliverableImageFromFile(const QString& path, int pixels)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

// One frame of a video through ffmpegthumbnailer, given its arguments as a list (no shell).
QImage deliverableVideoFrame(const QString& path, int pixels)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ffmpegthumbnailer"));
    if (tool.isEmpty())
        return {};
    const std::unique_ptr<QTemporaryFile> output = PrivateTemp::createFile(QStringLiteral("thumb-"), QStringLiteral(".png"));
    if (!output)
        return {};
    const QString outputPath = output->fileName();
    output->close();
    QProcess process;
    process.start(tool, {QStringLiteral("-i"), path, QStringLiteral("-o"), outputPath, QStringLiteral("-s"),
                         QString::number(pixels), QStringLiteral("-c"), QStringLiteral("png")});
    QImage frame;
    if (process.waitForFinished(kDeliverableVideoThumbnailMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0)
        frame.load(outputPath);
    else
        process.kill();
    QFile::remove(outputPath);
    return frame;
}

} // namespace

QImage makeDeliverableThumbnail(const QString& path, int pixels)
{
    QImage image = deliverableImageFromFile(path, pixels);
    if (image.isNull())
        image = deliverableVideoFrame(path, pixels);
    return image;
}

DeliverableThumbnailTile::DeliverableThumbnailTile(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kDeliverableTilePoints, kDeliverableTilePoints);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize DeliverableThumbnailTile::sizeHint() const
{
    return {kDeliverableTilePoints, kDeliverableTilePoints};
}

void DeliverableThumbnailTile::setColors(const QColor& fill, const QColor& placeholder)
{
    m_fill = fill;
    m_placeholder = placeholder;
    update();
}

void DeliverableThumbnailTile::showImage(const QImage& image, const MotionAnimation& curve)
{
    m_image = image;
    if (m_animation)
        m_animation->stop();
    m_reveal = 0;
    auto* animation = new QVariantAnimation(this);
    curve.apply(animation);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_reveal = value.toReal();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_reveal = 1;
        update();
        emit revealFinished();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    update();
}

void DeliverableThumbnailTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile(0, 0, kDeliverableTilePoints, kDeliverableTilePoints);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, kDeliverableTileRadius, kDeliverableTileRadius);
    painter.fillPath(rounded, m_fill);

    if (m_image.isNull()) {
        const int symbolSize = 14;
        const QPixmap symbol = SymbolIcon::pixmap(QStringLiteral("photo"), m_placeholder, symbolSize, devicePixelRatioF());
        const QPointF origin((tile.width() - symbolSize) / 2, (tile.height() - symbolSize) / 2);
        painter.drawPixmap(origin, symbol);
        return;
    }

    const qreal scale = kDeliverableTileStartScale + (1.0 - kDeliverableTileStartScale) * m_reveal;
    painter.setOpacity(m_reveal);
    painter.translate(tile.center());
    painter.scale(scale, scale);
    painter.translate(-tile.center());
    painter.setClipPath(rounded);
    // Scaled to fill: the image covers the tile and its overflow is cut off evenly.
    const QSizeF imageSize = m_image.size();
    const QSizeF filled = imageSize.scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(tile.center().x() - filled.width() / 2, tile.center().y() - filled.height() / 2, filled.width(),
                        filled.height());
    painter.drawImage(target, m_image);
}
