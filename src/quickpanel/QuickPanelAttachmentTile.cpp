#include "quickpanel/QuickPanelAttachmentTile.h"

#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

namespace {

const QSet<QString>& quickTileImageExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                          QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("heic"),
                                          QStringLiteral("heics"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                          QStringLiteral("bmp"), QStringLiteral("icns")};
    return extensions;
}

} // namespace

QString QuickPanelAttachmentTile::symbolForExtension(const QString& extension)
{
    static const QSet<QString> audio{QStringLiteral("m4a"), QStringLiteral("caf"), QStringLiteral("wav"),
                                     QStringLiteral("mp3"), QStringLiteral("aac"), QStringLiteral("flac")};
    static const QSet<QString> video{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                     QStringLiteral("webm"), QStringLiteral("avi"), QStringLiteral("mpeg"), QStringLiteral("mpg")};
    const QString e = extension.toLower();
    if (quickTileImageExtensions().contains(e))
        return {};
    if (audio.contains(e))
        return QStringLiteral("waveform");
    if (video.contains(e))
        return QStringLiteral("film");
    return QStringLiteral("doc.fill");
}

QuickPanelAttachmentTile::QuickPanelAttachmentTile(const QUrl& url, const QColor& borderColor,
                                                   std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_borderColor(borderColor)
    , m_onRemove(std::move(onRemove))
{
    setObjectName(QStringLiteral("QuickAttachmentTile"));
    setFixedSize(56, 56);
    const QFileInfo info(url.toLocalFile());
    setAccessibleName(QStringLiteral("Attachment ") + info.fileName());
    setAccessibleDescription(QStringLiteral("Open context menu to remove"));
    setToolTip(info.fileName());
    m_symbol = symbolForExtension(info.suffix());
    if (m_symbol.isEmpty()) {
        QImageReader reader(info.filePath());
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid())
            reader.setScaledSize(size.scaled(112, 112, Qt::KeepAspectRatioByExpanding));
        const QImage image = reader.read();
        if (image.isNull())
            m_symbol = QStringLiteral("doc.fill");
        else
            m_picture = QPixmap::fromImage(image);
    }
}

void QuickPanelAttachmentTile::remove()
{
    if (m_onRemove)
        m_onRemove();
}

void QuickPanelAttachmentTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    clip.addRoundedRect(box, 8, 8);
    painter.setClipPath(clip);
    if (!m_picture.isNull()) {
        const QSize scaled = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawPixmap(target, m_picture);
    } else {
        QPixmap symbol = SymbolIcon::icon(m_symbol).pixmap(QSize(24, 24), devicePixelRatioF());
        {
            QPainter tint(&symbol);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(symbol.rect(), ThemeLookup::currentTheme().ink.secondary);
        }
        painter.drawPixmap(QRect(16, 16, 24, 24), symbol);
    }
    painter.setClipping(false);
    painter.setPen(QPen(m_borderColor, 1));
    painter.drawPath(clip);
}

void QuickPanelAttachmentTile::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* removeAction = menu.addAction(QStringLiteral("Remove"));
    if (menu.exec(event->globalPos()) == removeAction)
        remove();
}
