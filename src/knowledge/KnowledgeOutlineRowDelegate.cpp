#include "knowledge/KnowledgeOutlineRowDelegate.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "knowledge/KnowledgeOutlineModel.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

KnowledgeOutlineRowDelegate::KnowledgeOutlineRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void KnowledgeOutlineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    const bool isFolder = !index.parent().isValid();
    const bool busy = index.data(KnowledgeOutlineModel::BusyRole).toBool();
    const qint64 stale = index.data(KnowledgeOutlineModel::StaleCountRole).toLongLong();
    const bool failed = index.data(KnowledgeOutlineModel::FailedRole).toBool();
    const QString count = index.data(KnowledgeOutlineModel::DetailRole).toString();
    const QFont countFont = KavoFonts::caption2(option.font);
    const QRect row = option.rect.adjusted(0, 0, -kTrailingGap, 0);

    // The trailing part's width is taken from the name's room first.
    int trailing = 0;
    if (isFolder && busy)
        trailing = kSpinnerSize;
    else if (isFolder)
        trailing = QFontMetrics(countFont).horizontalAdvance(count) + (stale > 0 ? kStaleDotSize + 6 : 0);
    else if (failed)
        trailing = option.decorationSize.width();

    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The row keeps its full-width selection; the name is shortened to end before the trailing part.
    if (trailing > 0) {
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &base, option.widget);
        const int room = std::max(0, row.right() - trailing - kTrailingGap - textRect.left());
        base.text = QFontMetrics(base.font).elidedText(base.text, isFolder ? Qt::ElideRight : Qt::ElideMiddle, room);
    } else if (!isFolder) {
        base.textElideMode = Qt::ElideMiddle;
    }
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);
    if (trailing == 0)
        return;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    // On a selected row the trailing part takes the selection's text colour.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor ink = selected ? option.palette.color(QPalette::HighlightedText) : m_theme.ink.secondary;
    int right = row.right();
    if (isFolder && busy) {
        paintSpinner(painter, QRect(right - kSpinnerSize + 1, row.center().y() - kSpinnerSize / 2, kSpinnerSize, kSpinnerSize),
                     ink);
    } else if (isFolder) {
        if (stale > 0) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(KavoSystemColors::orange(appearance));
            painter->drawEllipse(QRectF(right - kStaleDotSize + 1, row.center().y() - kStaleDotSize / 2.0, kStaleDotSize,
                                        kStaleDotSize));
            right -= kStaleDotSize + 6;
        }
        painter->setFont(countFont);
        painter->setPen(ink);
        painter->drawText(QRect(row.left(), row.top(), right - row.left() + 1, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter, count);
    } else {
        const QSize size = option.decorationSize;
        const QPixmap warning = SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                                   KavoSystemColors::orange(appearance), size.height(),
                                                   painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
        painter->drawPixmap(QRect(QPoint(right - size.width() + 1, row.center().y() - size.height() / 2), size), warning);
    }
    painter->restore();
}

void KnowledgeOutlineRowDelegate::paintSpinner(QPainter* painter, const QRect& box, const QColor& ink) const
{
    // The inline spinner's look, in step with the others through the shared clock's phase.
    const QRectF ring = QRectF(box).adjusted(1, 1, -1, -1);
    QColor track = ink;
    track.setAlphaF(0.2);
    painter->setPen(QPen(track, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(ring);
    painter->setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    const qreal phase = InlineSpinner::phaseAt(QDateTime::currentMSecsSinceEpoch());
    painter->drawArc(ring, int((90.0 - phase) * 16), -100 * 16);
}
