#include "knowledge/KnowledgeExplorerRowList.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolTip>

#include <QtMath>
#include <algorithm>

namespace {
constexpr int kExplorerTrailingSide = 18;
constexpr int kExplorerTrailingGap = 6;
constexpr int kExplorerCapsuleHorizontal = 5;
constexpr int kExplorerCapsuleVertical = 1;
constexpr int kExplorerRowInset = 4;

bool explorerRunHasCapsule(const KnowledgeExplorerRun& run)
{
    return run.capsule != KnowledgeExplorerRun::Capsule::none;
}
} // namespace

KnowledgeExplorerRowList::KnowledgeExplorerRowList(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuildFonts();
}

void KnowledgeExplorerRowList::setRows(QList<KnowledgeExplorerRow> rows)
{
    m_rows = std::move(rows);
    m_offsetsWidth = -1;
    m_hovered = -1;
    m_pressed = -1;
    if (m_current >= m_rows.size())
        m_current = -1;
    // Reached by Tab while a row acts (a click acts on its row without taking the keys); a list
    // of plain rows is no stop, it would show no focus.
    const bool acts = std::any_of(m_rows.cbegin(), m_rows.cend(), [](const KnowledgeExplorerRow& row) { return row.interactive; });
    setFocusPolicy(acts ? Qt::TabFocus : Qt::NoFocus);
    updateGeometry();
    update();
}

void KnowledgeExplorerRowList::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    update();
}

void KnowledgeExplorerRowList::rebuildFonts()
{
    const QFont body = font();
    QFont bodySemibold = body;
    bodySemibold.setWeight(QFont::DemiBold);
    const QFont callout = KavoFonts::callout(body);
    const QFont calloutSemibold = KavoFonts::callout(body, true);
    const QFont caption = KavoFonts::caption(body);
    QFont captionMedium = caption;
    captionMedium.setWeight(QFont::Medium);
    const QFont captionSemibold = KavoFonts::caption(body, true);
    const QFont caption2 = KavoFonts::caption2(body);
    QFont caption2Medium = caption2;
    caption2Medium.setWeight(QFont::Medium);
    QFont caption2Semibold = caption2;
    caption2Semibold.setWeight(QFont::DemiBold);
    QFont subheadline = KavoFonts::withPixelSize(body, KavoFonts::kSubheadlinePixelSize + 1, true);
    m_fonts = {body,    bodySemibold,    callout,        calloutSemibold, caption,    captionMedium,
               captionSemibold, caption2, caption2Medium, caption2Semibold, subheadline};
    m_fontHeights.clear();
    m_lineSpacings.clear();
    m_metrics.clear();
    for (const QFont& each : std::as_const(m_fonts)) {
        const QFontMetrics metrics(each, this);
        m_fontHeights.append(metrics.height());
        m_lineSpacings.append(metrics.lineSpacing());
        m_metrics.append(QFontMetricsF(each, this));
    }
    m_offsetsWidth = -1;
}

void KnowledgeExplorerRowList::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        rebuildFonts();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

QFont KnowledgeExplorerRowList::fontFor(KnowledgeExplorerRun::Font font) const
{
    return m_fonts.value(int(font), this->font());
}

QColor KnowledgeExplorerRowList::inkFor(KnowledgeExplorerRun::Ink ink, bool enabled) const
{
    QColor color;
    switch (ink) {
    case KnowledgeExplorerRun::Ink::primary:
        color = palette().color(QPalette::WindowText);
        break;
    case KnowledgeExplorerRun::Ink::secondary:
        color = withScaledAlpha(palette().color(QPalette::WindowText), 0.62);
        break;
    case KnowledgeExplorerRun::Ink::tertiary:
        color = withScaledAlpha(palette().color(QPalette::WindowText), 0.42);
        break;
    case KnowledgeExplorerRun::Ink::accent:
        color = m_theme.accent.base;
        break;
    }
    return enabled ? color : withScaledAlpha(color, 0.5);
}

QColor KnowledgeExplorerRowList::capsuleFor(KnowledgeExplorerRun::Capsule capsule) const
{
    const QColor secondary = palette().color(QPalette::WindowText);
    switch (capsule) {
    case KnowledgeExplorerRun::Capsule::none:
        return Qt::transparent;
    case KnowledgeExplorerRun::Capsule::secondary12:
        return withAlpha(secondary, 0.12);
    case KnowledgeExplorerRun::Capsule::secondary15:
        return withAlpha(secondary, 0.15);
    case KnowledgeExplorerRun::Capsule::orange18:
        return withAlpha(QColor(0xff, 0x95, 0x00), 0.18);
    case KnowledgeExplorerRun::Capsule::accent15:
        return withAlpha(m_theme.accent.base, 0.15);
    }
    return Qt::transparent;
}

int KnowledgeExplorerRowList::contentWidth(const KnowledgeExplorerRow& row, int width) const
{
    int available = width - 2 * kExplorerRowInset;
    if (!row.trailingSymbol.isEmpty())
        available -= kExplorerTrailingSide + kExplorerTrailingGap;
    return std::max(available, 40);
}

int KnowledgeExplorerRowList::wrappedLineCount(const KnowledgeExplorerLine& line, int width) const
{
    if (line.runs.size() != 1 || line.maxLines <= 1)
        return 1;
    const KnowledgeExplorerRun& run = line.runs.first();
    const QFontMetricsF& metrics = m_metrics.at(int(run.font));
    // Estimated per explicit line from the style's average character width, so that thousands
    // of rows are measured without shaping their text; a wrapped line takes its advance over
    // the width, rounded up, with room for the words that do not fit at a line's end. Painting
    // elides within the lines given.
    int lines = 0;
    const qreal average = metrics.averageCharWidth();
    for (const QStringView part : QStringView(run.text).split(u'\n')) {
        const qreal advance = average * qreal(part.size());
        lines += std::max(1, int((advance * 1.08) / std::max(width, 1)) + 1);
        if (lines >= line.maxLines)
            return line.maxLines;
    }
    return std::clamp(lines, 1, line.maxLines);
}

int KnowledgeExplorerRowList::lineHeight(const KnowledgeExplorerLine& line, int width) const
{
    int height = 0;
    for (const KnowledgeExplorerRun& run : line.runs) {
        const int runHeight = m_fontHeights.at(int(run.font)) + (explorerRunHasCapsule(run) ? 2 * kExplorerCapsuleVertical : 0);
        height = std::max(height, runHeight);
    }
    if (line.runs.size() == 1 && line.maxLines > 1)
        height = m_lineSpacings.at(int(line.runs.first().font)) * wrappedLineCount(line, width);
    return height;
}

int KnowledgeExplorerRowList::rowHeight(const KnowledgeExplorerRow& row, int width) const
{
    const int inner = contentWidth(row, width);
    int height = 2 * row.verticalPadding;
    for (qsizetype i = 0; i < row.lines.size(); ++i) {
        height += lineHeight(row.lines.at(i), inner);
        if (i > 0)
            height += row.lineSpacing;
    }
    if (!row.trailingSymbol.isEmpty())
        height = std::max(height, kExplorerTrailingSide + 2 * row.verticalPadding);
    return height;
}

void KnowledgeExplorerRowList::ensureOffsets(int width) const
{
    if (m_offsetsWidth == width && m_offsets.size() == size_t(m_rows.size()) + 1)
        return;
    m_offsets.assign(size_t(m_rows.size()) + 1, 0);
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_offsets[size_t(i) + 1] = m_offsets[size_t(i)] + rowHeight(m_rows.at(i), width);
    m_offsetsWidth = width;
}

int KnowledgeExplorerRowList::heightForWidth(int width) const
{
    ensureOffsets(width);
    return m_offsets.back();
}

QSize KnowledgeExplorerRowList::sizeHint() const
{
    const int width = m_offsetsWidth > 0 ? m_offsetsWidth : 260;
    return {width, heightForWidth(width)};
}

QSize KnowledgeExplorerRowList::minimumSizeHint() const
{
    return {80, 0};
}

void KnowledgeExplorerRowList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int previous = m_offsetsWidth;
    ensureOffsets(width());
    if (previous != width())
        updateGeometry();
}

QRect KnowledgeExplorerRowList::rowRect(qsizetype index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    ensureOffsets(width());
    return QRect(0, m_offsets[size_t(index)], width(), m_offsets[size_t(index) + 1] - m_offsets[size_t(index)]);
}

QRect KnowledgeExplorerRowList::trailingRect(qsizetype index) const
{
    if (index < 0 || index >= m_rows.size() || m_rows.at(index).trailingSymbol.isEmpty())
        return {};
    const QRect row = rowRect(index);
    return QRect(row.right() - kExplorerRowInset - kExplorerTrailingSide, row.top() + m_rows.at(index).verticalPadding,
                 kExplorerTrailingSide, kExplorerTrailingSide);
}

qsizetype KnowledgeExplorerRowList::rowAt(const QPoint& point) const
{
    ensureOffsets(width());
    if (point.y() < 0 || m_rows.isEmpty() || point.y() >= m_offsets.back())
        return -1;
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), point.y());
    return qsizetype(it - m_offsets.begin()) - 1;
}

std::vector<KnowledgeExplorerRowList::PlacedRun> KnowledgeExplorerRowList::placeRow(const KnowledgeExplorerRow& row,
                                                                                     const QRect& rect) const
{
    std::vector<PlacedRun> placed;
    const int inner = contentWidth(row, rect.width());
    int y = rect.top() + row.verticalPadding;
    for (qsizetype i = 0; i < row.lines.size(); ++i) {
        const KnowledgeExplorerLine& line = row.lines.at(i);
        if (i > 0)
            y += row.lineSpacing;
        const int height = lineHeight(line, inner);
        int x = rect.left() + kExplorerRowInset;
        const int right = rect.left() + kExplorerRowInset + inner;
        for (const KnowledgeExplorerRun& run : line.runs) {
            if (x >= right)
                break;
            const QFontMetrics metrics(fontFor(run.font), this);
            const bool wraps = line.runs.size() == 1 && line.maxLines > 1;
            // Rounded up, so that a run measured to fit is never elided when drawn.
            int width = wraps ? inner : qCeil(m_metrics.at(int(run.font)).horizontalAdvance(run.text)) + 1;
            if (explorerRunHasCapsule(run))
                width += 2 * kExplorerCapsuleHorizontal;
            width = std::min(width, right - x);
            const int runHeight = wraps ? height
                                        : metrics.height() + (explorerRunHasCapsule(run) ? 2 * kExplorerCapsuleVertical : 0);
            placed.push_back({QRect(x, y + (height - runHeight) / 2, width, runHeight), &run,
                              wraps ? wrappedLineCount(line, inner) : 1});
            x += width + line.spacing;
        }
        y += height;
    }
    return placed;
}

void KnowledgeExplorerRowList::paintEvent(QPaintEvent* event)
{
    if (m_rows.isEmpty())
        return;
    ensureOffsets(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    qsizetype first = rowAt(QPoint(0, std::max(0, dirty.top())));
    if (first < 0)
        return;
    for (qsizetype index = first; index < m_rows.size(); ++index) {
        const QRect rect = rowRect(index);
        if (rect.top() > dirty.bottom())
            break;
        const KnowledgeExplorerRow& row = m_rows.at(index);
        if (row.highlighted || (index == m_hovered && row.enabled && row.interactive)) {
            const QColor fill = row.highlighted ? withAlpha(m_theme.accent.base, 0.16)
                                                : withAlpha(palette().color(QPalette::WindowText), 0.05);
            QPainterPath background;
            background.addRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 6, 6);
            painter.fillPath(background, fill);
        }
        if (index == m_current && m_focusByKeys && hasFocus()) {
            // The keys' row: ringed as a keyboard focus ring is, in the ink.
            constexpr qreal ringWidth = 2.0;
            painter.setPen(QPen(m_theme.ink.primary, ringWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect).adjusted(1 + ringWidth / 2, 1 + ringWidth / 2, -1 - ringWidth / 2,
                                                          -1 - ringWidth / 2),
                                    6, 6);
        }
        for (const PlacedRun& placed : placeRow(row, rect)) {
            const KnowledgeExplorerRun& run = *placed.run;
            const QFont font = fontFor(run.font);
            painter.setFont(font);
            QRect textRect = placed.rect;
            if (explorerRunHasCapsule(run)) {
                QPainterPath capsule;
                capsule.addRoundedRect(QRectF(placed.rect), placed.rect.height() / 2.0, placed.rect.height() / 2.0);
                painter.fillPath(capsule, capsuleFor(run.capsule));
                textRect.adjust(kExplorerCapsuleHorizontal, kExplorerCapsuleVertical, -kExplorerCapsuleHorizontal,
                                -kExplorerCapsuleVertical);
            }
            painter.setPen(inkFor(run.ink, row.enabled));
            const QFontMetrics metrics(font, this);
            if (placed.lines <= 1) {
                painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                                 metrics.elidedText(run.text, Qt::ElideRight, textRect.width()));
                continue;
            }
            // Wrapped text: laid out line by line, the last allowed line elided with the rest.
            QTextLayout layout(run.text, font, this);
            QTextOption option(Qt::AlignLeft);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            int y = textRect.top();
            for (int lineIndex = 0; lineIndex < placed.lines; ++lineIndex) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(textRect.width());
                if (lineIndex == placed.lines - 1) {
                    const QString rest = run.text.mid(line.textStart()).simplified();
                    painter.drawText(QPoint(textRect.left(), y + metrics.ascent()),
                                     metrics.elidedText(rest, Qt::ElideRight, textRect.width()));
                } else {
                    const QString part = run.text.mid(line.textStart(), line.textLength());
                    painter.drawText(QPoint(textRect.left(), y + metrics.ascent()), part.trimmed());
                }
                y += metrics.lineSpacing();
            }
            layout.endLayout();
        }
        if (!row.trailingSymbol.isEmpty()) {
            const QRect trailing = trailingRect(index);
            SymbolIcon::tinted(row.trailingSymbol, inkFor(KnowledgeExplorerRun::Ink::secondary, true))
                .paint(&painter, trailing.adjusted(2, 2, -2, -2));
        }
    }
}

void KnowledgeExplorerRowList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = rowAt(event->position().toPoint());
    m_pressedTrailing = m_pressed >= 0 && trailingRect(m_pressed).contains(event->position().toPoint());
    event->accept();
}

void KnowledgeExplorerRowList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const qsizetype index = rowAt(point);
    const qsizetype pressed = m_pressed;
    const bool pressedTrailing = m_pressedTrailing;
    m_pressed = -1;
    if (index < 0 || index != pressed)
        return;
    if (pressedTrailing && trailingRect(index).contains(point)) {
        emit trailingActivated(index);
        return;
    }
    if (m_rows.at(index).enabled && m_rows.at(index).interactive)
        emit rowActivated(index);
}

void KnowledgeExplorerRowList::mouseMoveEvent(QMouseEvent* event)
{
    const qsizetype index = rowAt(event->position().toPoint());
    if (index != m_hovered) {
        const QRect old = rowRect(m_hovered);
        m_hovered = index;
        update(old);
        update(rowRect(index));
    }
    setCursor(index >= 0 && m_rows.at(index).enabled && m_rows.at(index).interactive ? Qt::PointingHandCursor
                                                                                           : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void KnowledgeExplorerRowList::leaveEvent(QEvent* event)
{
    const QRect old = rowRect(m_hovered);
    m_hovered = -1;
    update(old);
    QWidget::leaveEvent(event);
}

void KnowledgeExplorerRowList::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key asks at no row: the keys' row is the one meant.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        requestMenuByKeys();
        return;
    }
    const qsizetype index = rowAt(event->pos());
    if (index >= 0)
        emit contextMenuRequested(index, event->globalPos());
}

void KnowledgeExplorerRowList::requestMenuByKeys()
{
    if (!takesKeys(m_current))
        return;
    const QRect rect = rowRect(m_current);
    emit contextMenuRequested(m_current, mapToGlobal(QPoint(rect.left() + 12, rect.bottom())));
}

bool KnowledgeExplorerRowList::takesKeys(qsizetype index) const
{
    return index >= 0 && index < m_rows.size() && m_rows.at(index).interactive;
}

void KnowledgeExplorerRowList::setCurrentRow(qsizetype index)
{
    const QRect old = rowRect(m_current);
    m_current = index;
    update(old);
    const QRect now = rowRect(index);
    update(now);
    // Inside the sidebar's scroll area, the row is brought into view.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(ancestor)) {
            if (scroll->widget() && scroll->widget()->isAncestorOf(this)) {
                const QPoint centre = mapTo(scroll->widget(), now.center());
                scroll->ensureVisible(centre.x(), centre.y(), 0, now.height() / 2 + 4);
            }
            break;
        }
    }
}

void KnowledgeExplorerRowList::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    m_focusByKeys = true;
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const qsizetype step = key == Qt::Key_Down ? 1 : -1;
        for (qsizetype index = m_current + step; index >= 0 && index < m_rows.size(); index += step) {
            if (takesKeys(index)) {
                setCurrentRow(index);
                break;
            }
        }
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (takesKeys(m_current) && m_rows.at(m_current).enabled)
            emit rowActivated(m_current);
        return;
    }
    QWidget::keyPressEvent(event);
}

void KnowledgeExplorerRowList::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_focusByKeys = event->reason() != Qt::MouseFocusReason;
    if (!takesKeys(m_current)) {
        // The list's selection first, else its first row that acts.
        qsizetype first = -1;
        for (qsizetype index = 0; index < m_rows.size(); ++index) {
            if (!takesKeys(index))
                continue;
            if (first < 0)
                first = index;
            if (m_rows.at(index).highlighted) {
                first = index;
                break;
            }
        }
        m_current = first;
    }
    setCurrentRow(m_current);
}

void KnowledgeExplorerRowList::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update(rowRect(m_current));
}

bool KnowledgeExplorerRowList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const qsizetype index = rowAt(help->pos());
        QString tip;
        if (index >= 0) {
            const KnowledgeExplorerRow& row = m_rows.at(index);
            if (trailingRect(index).contains(help->pos())) {
                tip = row.trailingHelp;
            } else {
                for (const PlacedRun& placed : placeRow(row, rowRect(index))) {
                    if (placed.rect.contains(help->pos()))
                        tip = placed.run->help;
                }
            }
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}
