#include "chat/bubbles/ChatRemoteImage.h"

#include "chat/bubbles/ChatRemoteImageModel.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/MotionAnimation.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr int kLargeTitlePixelSize = 26;

} // namespace

ChatRemoteImage::ChatRemoteImage(const QUrl& url, const QString& authToken, QWidget* parent)
    : QWidget(parent),
      m_url(url),
      m_authToken(authToken),
      m_model(new ChatRemoteImageModel(this)),
      m_spinner(new InlineSpinner(this)),
      m_fade(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The fade that follows whether a picture is present does not depend on the motion level.
    reducedMotionFallbackAnimation().apply(m_fade);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pictureOpacity = value.toReal();
        update();
    });
    connect(m_model, &ChatRemoteImageModel::changed, this, &ChatRemoteImage::stateChanged);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
    stateChanged();
}

void ChatRemoteImage::setUrl(const QUrl& url)
{
    if (url == m_url)
        return;
    m_url = url;
    if (isVisible())
        startLoad();
}

ChatRemoteImage::Branch ChatRemoteImage::branch() const
{
    if (m_model->hasImage())
        return Branch::Picture;
    if (m_model->failed())
        return Branch::Failure;
    return Branch::Loading;
}

QSize ChatRemoteImage::sizeHint() const
{
    if (!m_model->hasImage())
        return kPlaceholderSize;
    return m_model->image().deviceIndependentSize().toSize().expandedTo(kMinimumSize);
}

QRectF ChatRemoteImage::pictureRect() const
{
    if (!m_model->hasImage())
        return {};
    const QSizeF natural = m_model->image().deviceIndependentSize();
    const QSizeF fitted = natural.scaled(QSizeF(size()).boundedTo(QSizeF(ChatRemoteImageModel::kMaxDisplaySize)),
                                         Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void ChatRemoteImage::applyTheme(const KavoTheme& theme)
{
    m_symbolColor = theme.ink.secondary;
    m_spinner->setColor(theme.ink.secondary);
    update();
}

void ChatRemoteImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startLoad();
}

void ChatRemoteImage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->cancel();
}

void ChatRemoteImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void ChatRemoteImage::startLoad()
{
    m_model->load(m_url, m_authToken);
}

void ChatRemoteImage::stateChanged()
{
    const bool hasPicture = m_model->hasImage();
    m_spinner->setVisible(branch() == Branch::Loading);
    if (hasPicture != m_hadPicture) {
        m_hadPicture = hasPicture;
        m_fade->stop();
        m_fade->setDirection(QAbstractAnimation::Forward);
        m_pictureOpacity = 0.0;
        m_fade->start();
    }
    switch (branch()) {
    case Branch::Picture:
        setAccessibleName(tr("Image"));
        break;
    case Branch::Failure:
        setAccessibleName(tr("Image unavailable"));
        break;
    case Branch::Loading:
        setAccessibleName(tr("Loading image"));
        break;
    }
    // The frame follows the branch exactly; a layout cannot squeeze or stretch it.
    setFixedSize(sizeHint());
    update();
}

void ChatRemoteImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (branch()) {
    case Branch::Picture: {
        const QRectF target = pictureRect();
        QPainterPath clip;
        clip.addRoundedRect(target, kCornerRadius, kCornerRadius);
        painter.setClipPath(clip);
        painter.setOpacity(m_pictureOpacity);
        painter.drawImage(target, m_model->image());
        break;
    }
    case Branch::Failure: {
        const QColor ink = m_symbolColor.isValid() ? m_symbolColor : palette().color(QPalette::PlaceholderText);
        const QPixmap symbol = SymbolIcon::pixmap(QStringLiteral("photo"), ink, kLargeTitlePixelSize, devicePixelRatioF());
        const QSizeF symbolSize = symbol.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - symbolSize.width()) / 2, (height() - symbolSize.height()) / 2), symbol);
        break;
    }
    case Branch::Loading:
        break;
    }
}
