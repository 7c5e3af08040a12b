#include "kanban/KanbanCardFacePicture.h"

#include "chat/bubbles/WorkingGlint.h"
#include "design/KavoTheme.h"
#include "design/KeptLabelText.h"
#include "design/ThemeLookup.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmapCache>
#include <QRect>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionToolButton>

#include <typeinfo>

QPixmap KanbanCardFace::background(const QSize& size, qreal devicePixelRatio)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor fill = theme.usesSurfaceTokens ? theme.surface.raised
                                                : KavoSystemColors::windowBackground(ThemeLookup::currentAppearance());
    // Every card of a size and colour looks the same: it is drawn once and then blitted, as a
    // board redraws dozens of cards at a time.
    const QString key = QStringLiteral("kavo-kanban-card-face:%1x%2@%3:%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(fill.rgba(), 0, 16);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(size * devicePixelRatio);
        picture.setDevicePixelRatio(devicePixelRatio);
        picture.fill(Qt::transparent);
        QPainter face(&picture);
        face.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -1.5);
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, 1), 6, 6);
        face.fillPath(shadow, QColor(0, 0, 0, 8));
        QPainterPath outline;
        outline.addRoundedRect(box, 6, 6);
        face.fillPath(outline, fill);
        face.end();
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

void KanbanCardFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, background(size(), devicePixelRatioF()));
}

void KanbanCardButton::paintInto(QPainter& painter) const
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
}

QPixmap KanbanCardFacePicture::paint(QWidget* face, qreal devicePixelRatio)
{
    QPixmap picture(face->size() * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    if (!paintPart(painter, face, true))
        return QPixmap();
    painter.end();
    return picture;
}

bool KanbanCardFacePicture::paintPart(QPainter& painter, QWidget* part, bool isFace)
{
    // What Qt would paint besides the part's paint event (a filled background, a mask, an effect
    // of a part: the face's own is the one asking) or before it (a pending move or resize) is
    // left to QWidget::render.
    if ((part->graphicsEffect() && !isFace) || part->autoFillBackground() || part->testAttribute(Qt::WA_OpaquePaintEvent)
        || part->testAttribute(Qt::WA_PendingMoveEvent) || part->testAttribute(Qt::WA_PendingResizeEvent)
        || !part->mask().isEmpty() || !part->updatesEnabled())
        return false;
    painter.save();
    painter.setClipRect(part->rect(), Qt::IntersectClip);
    // A styled background, as Qt paints it before the paint event.
    if (part->testAttribute(Qt::WA_StyledBackground) && !part->testAttribute(Qt::WA_NoSystemBackground)) {
        QStyleOption option;
        option.initFrom(part);
        part->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, part);
    }
    // As a widget's own painter starts.
    const QPalette& palette = part->palette();
    painter.setPen(palette.color(part->foregroundRole()));
    painter.setBrush(Qt::NoBrush);
    painter.setBackground(palette.brush(part->backgroundRole()));
    painter.setFont(part->font());
    bool painted = paintOwnLook(painter, part);
    for (QObject* child : part->children()) {
        if (!painted)
            break;
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow() || widget->isHidden())
            continue;
        painter.save();
        painter.translate(widget->pos());
        painted = paintPart(painter, widget, false);
        painter.restore();
    }
    painter.restore();
    return painted;
}

bool KanbanCardFacePicture::paintOwnLook(QPainter& painter, QWidget* part)
{
    if (dynamic_cast<KanbanCardFace*>(part)) {
        painter.drawPixmap(0, 0, KanbanCardFace::background(part->size(), part->devicePixelRatioF()));
        return true;
    }
    // A plain container paints nothing of its own.
    if (typeid(*part) == typeid(QWidget))
        return true;
    if (auto* kept = dynamic_cast<KeptTextLabel*>(part)) {
        const std::optional<QPixmap> text = kept->keptPicture();
        if (text && !text->isNull())
            painter.drawPixmap(0, 0, *text);
        return text.has_value();
    }
    if (auto* button = dynamic_cast<KanbanCardButton*>(part)) {
        button->paintInto(painter);
        return true;
    }
    if (auto* glint = qobject_cast<WorkingGlint*>(part))
        return glint->form() == WorkingGlint::Form::Nothing;
    if (typeid(*part) == typeid(QLabel)) {
        // An icon label, painted as QLabel paints its pixmap.
        const auto* label = static_cast<QLabel*>(part);
        if (!label->text().isEmpty() || label->frameShape() != QFrame::NoFrame || label->testAttribute(Qt::WA_StyleSheet)
            || label->hasScaledContents())
            return false;
        QPixmap pixmap = label->pixmap();
        if (pixmap.isNull())
            return true;
        QStyle* style = label->style();
        if (!label->isEnabled()) {
            QStyleOption option;
            option.initFrom(label);
            pixmap = style->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
        }
        const int margin = label->margin();
        const QRect contents = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        style->drawItemPixmap(&painter, contents, int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())),
                              pixmap);
        return true;
    }
    return false;
}
