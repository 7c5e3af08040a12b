#include "settings/PluginStreamsLegend.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QMarginsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace {

// The margins around a marker and its label, and between them.
constexpr double kPluginLegendItemMargin = 3;
constexpr double kPluginLegendMarkerSpace = 4;
// The margin of the labels' text documents.
constexpr double kPluginLegendTextMargin = 0.5;
// The row's margins inside its area.
constexpr QMarginsF kPluginLegendRowMargins(5, 5, 5, 5);

QString pluginLegendEllipsis()
{
    return QStringLiteral("...");
}

// Text a rich-text document shows exactly as font metrics measure it: no markup or entities,
// single spaces only, left to right.
bool pluginLegendPlainLabel(const QString& label)
{
    QChar previous = QLatin1Char(' ');
    for (const QChar ch : label) {
        if (ch == QLatin1Char('<') || ch == QLatin1Char('&') || ch.isSurrogate() || !ch.isPrint())
            return false;
        if (ch.isSpace() && (ch != QLatin1Char(' ') || previous.isSpace()))
            return false;
        const QChar::Direction direction = ch.direction();
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN)
            return false;
        previous = ch;
    }
    return !previous.isSpace() || label.isEmpty();
}

std::unique_ptr<QTextDocument> pluginLegendDocument(const QFont& font, const QString& html)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(kPluginLegendTextMargin);
    document->setDefaultFont(font);
    document->setHtml(html);
    return document;
}

// Label sizes of one font, as rich-text documents would give them: a plain label's from its
// line alone and what a document adds around a line, measured once; any other from a document.
class PluginLegendTextMetrics
{
public:
    static PluginLegendTextMetrics& of(const QFont& font)
    {
        static PluginLegendTextMetrics metrics;
        if (!metrics.m_ready || metrics.m_fontKey != font.key())
            metrics.measure(font);
        return metrics;
    }

    QSizeF size(const QString& label)
    {
        const bool plain = pluginLegendPlainLabel(label);
        QHash<QString, QSizeF>& sizes = plain ? m_plainSizes : m_richSizes;
        const auto found = sizes.constFind(label);
        if (found != sizes.constEnd())
            return *found;
        if (sizes.size() > 1024)
            sizes.clear();
        const QSizeF measured = plain ? QSizeF(lineWidth(label) + m_extraWidth, m_height)
                                      : pluginLegendDocument(m_font, label)->size();
        sizes.insert(label, measured);
        return measured;
    }

    // Where a document of this font puts the start of its first line's baseline.
    QPointF baseline() const { return m_baseline; }

private:
    PluginLegendTextMetrics() = default;

    // One line's width as a document lays it out: its advance and, where its last glyph reaches
    // past that, the overhang.
    double lineWidth(const QString& text) const
    {
        QTextLayout layout(text, m_font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        double width = 0;
        if (line.isValid()) {
            line.setLineWidth(1e7);
            width = line.naturalTextWidth();
        }
        layout.endLayout();
        return width;
    }

    void measure(const QFont& font)
    {
        m_font = font;
        m_fontKey = font.key();
        m_plainSizes.clear();
        m_richSizes.clear();
        const QString probe = pluginLegendEllipsis();
        const auto document = pluginLegendDocument(font, probe);
        const QSizeF size = document->size();
        m_extraWidth = size.width() - lineWidth(probe);
        m_height = size.height();
        const QTextBlock block = document->begin();
        const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
        const QTextLine line = block.layout()->lineAt(0);
        m_baseline = origin + QPointF(line.x(), line.y() + line.ascent());
        m_ready = true;
    }

    QFont m_font;
    QString m_fontKey;
    double m_extraWidth = 0;
    double m_height = 0;
    QPointF m_baseline;
    QHash<QString, QSizeF> m_plainSizes;
    QHash<QString, QSizeF> m_richSizes;
    bool m_ready = false;
};

} // namespace

// One marker and its label.
class PluginStreamsLegendEntry
{
public:
    struct Look
    {
        QString text; // as shown
        QRectF marker;
        QRectF textRect;
        QSizeF size;
        QPen pen;
        QBrush brush;
        QFont font;
        QColor color;
    };

    void setLook(Look look)
    {
        m_look = std::move(look);
        m_document.reset();
        if (!m_look.text.isEmpty() && !pluginLegendPlainLabel(m_look.text)) {
            m_document = pluginLegendDocument(m_look.font, m_look.text);
            m_document->setTextWidth(m_look.textRect.width());
        }
    }

    const Look& look() const { return m_look; }
    QPointF pos;
    QString toolTip;
    bool visible = false;

    QRectF rect() const { return QRectF(pos, m_look.size); }

    void paint(QPainter* painter) const
    {
        painter->save();
        painter->translate(pos);
        painter->setPen(m_look.pen);
        painter->setBrush(m_look.brush);
        painter->drawRect(m_look.marker);
        painter->setClipRect(m_look.textRect, Qt::IntersectClip);
        if (m_document) {
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, m_look.color);
            context.clip = QRectF(QPointF(), m_look.textRect.size());
            painter->translate(m_look.textRect.topLeft());
            m_document->documentLayout()->draw(painter, context);
        } else if (!m_look.text.isEmpty()) {
            painter->setFont(m_look.font);
            painter->setPen(m_look.color);
            painter->drawText(m_look.textRect.topLeft() + PluginLegendTextMetrics::of(m_look.font).baseline(), m_look.text);
        }
        painter->restore();
    }

private:
    Look m_look;
    std::unique_ptr<QTextDocument> m_document;
};

PluginStreamsLegend::PluginStreamsLegend() = default;

PluginStreamsLegend::~PluginStreamsLegend() = default;

void PluginStreamsLegend::setStyle(const QFont& font, const QColor& labelColor)
{
    if (font == m_font && labelColor == m_labelColor)
        return;
    m_font = font;
    m_labelColor = labelColor;
    layoutEntries();
}

void PluginStreamsLegend::showEntries(const QList<Entry>& entries)
{
    m_entries = entries;
    layoutEntries();
}

void PluginStreamsLegend::setArea(const QRectF& area)
{
    if (area == m_area)
        return;
    m_area = area;
    layoutEntries();
}

double PluginStreamsLegend::rowHeight() const
{
    double entries = 0;
    if (!m_entries.isEmpty()) {
        const double markerSide = QFontMetrics(m_font).height() / 2;
        for (const Entry& entry : m_entries)
            entries = std::max(entries, std::max(markerSide, labelSize(m_font, entry.label).height()));
        entries += 2 * kPluginLegendItemMargin;
    }
    return entries + kPluginLegendRowMargins.top() + kPluginLegendRowMargins.bottom();
}

QStringList PluginStreamsLegend::shownLabels() const
{
    QStringList labels;
    for (const auto& item : m_items)
        labels.append(item->look().text);
    return labels;
}

QList<QRectF> PluginStreamsLegend::entryRects() const
{
    QList<QRectF> rects;
    for (const auto& item : m_items)
        rects.append(item->rect());
    return rects;
}

QStringList PluginStreamsLegend::toolTips() const
{
    QStringList tips;
    for (const auto& item : m_items)
        tips.append(item->toolTip);
    return tips;
}

QString PluginStreamsLegend::toolTipAt(const QPointF& point) const
{
    for (const auto& item : m_items) {
        if (item->visible && item->rect().contains(point))
            return item->toolTip;
    }
    return QString();
}

void PluginStreamsLegend::paint(QPainter& painter) const
{
    if (m_area.isEmpty())
        return;
    painter.save();
    painter.setClipRect(m_area, Qt::IntersectClip);
    for (const auto& item : m_items) {
        if (item->visible)
            item->paint(&painter);
    }
    painter.restore();
}

QSizeF PluginStreamsLegend::labelSize(const QFont& font, const QString& label)
{
    return PluginLegendTextMetrics::of(font).size(label);
}

QString PluginStreamsLegend::fittedLabel(const QFont& font, const QString& label, double maxWidth, double maxHeight,
                                         QSizeF* size)
{
    const auto fits = [&](const QSizeF& measured) { return measured.width() <= maxWidth && measured.height() <= maxHeight; };
    *size = labelSize(font, label);
    if (fits(*size))
        return label;
    // The label's starts, longest first, each followed by "..."; a trailing tag or entity goes
    // as one piece.
    QStringList tries;
    QString start = label;
    while (start.size() > 1) {
        qsizetype cut = -1;
        if (start.endsWith(QLatin1Char('>')))
            cut = start.lastIndexOf(QLatin1Char('<'));
        else if (start.endsWith(QLatin1Char(';'))) {
            static const QRegularExpression entity(QStringLiteral("&#?[0-9a-zA-Z]*;$"));
            cut = start.indexOf(entity);
        }
        start.chop(cut != -1 ? start.size() - cut : 1);
        tries.append(start + pluginLegendEllipsis());
    }
    // The first that fits, found by halving (it may miss one a narrower text skips over).
    qsizetype low = 0, high = tries.size() - 1, best = tries.size();
    while (high >= low) {
        const qsizetype middle = (low + high) / 2;
        const QSizeF measured = labelSize(font, tries.at(middle));
        if (!fits(measured)) {
            low = middle + 1;
        } else {
            high = middle - 1;
            best = middle;
            *size = measured;
        }
    }
    if (best == tries.size()) {
        *size = labelSize(font, pluginLegendEllipsis());
        return pluginLegendEllipsis();
    }
    return tries.at(best);
}

void PluginStreamsLegend::layoutEntries()
{
    m_items.resize(size_t(m_entries.size()));
    for (auto& item : m_items) {
        if (!item)
            item = std::make_unique<PluginStreamsLegendEntry>();
    }
    const QRectF geometry = m_area.marginsRemoved(kPluginLegendRowMargins);
    if (m_entries.isEmpty() || !geometry.isValid()) {
        for (auto& item : m_items)
            item->visible = false;
        return;
    }
    const double markerSide = QFontMetrics(m_font).height() / 2;
    const double textLeft = kPluginLegendItemMargin + markerSide + kPluginLegendMarkerSpace + kPluginLegendItemMargin;

    // Each entry's width as its full label wants it, cut a pixel at a time from the widest ones
    // down until the row fits.
    struct Width
    {
        qsizetype entry;
        double width;
    };
    QList<Width> widths;
    widths.reserve(m_entries.size());
    double total = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const double width = labelSize(m_font, m_entries.at(i).label).width() + 2 * kPluginLegendItemMargin
                             + kPluginLegendMarkerSpace + markerSide + 1;
        widths.append({i, width});
        total += width;
    }
    std::sort(widths.begin(), widths.end(), [](const Width& a, const Width& b) { return a.width > b.width; });
    const qsizetype count = widths.size();
    const double available = geometry.width() - kPluginLegendItemMargin * double(count);
    if (total >= available) {
        bool fitted = false;
        for (qsizetype i = 1; i < count && !fitted; ++i) {
            const qsizetype cut = i - 1;
            while (widths[cut].width >= widths[i].width && !fitted) {
                widths[cut].width--;
                total--;
                for (qsizetype j = cut - 1; j >= 0; --j) {
                    if (widths[cut].width < widths[j].width) {
                        widths[j].width--;
                        total--;
                    }
                }
                fitted = total < available;
            }
            if (i == count - 1 && widths[count - 1].width > widths[cut].width) {
                widths[count - 1].width--;
                total--;
            }
        }
        while (total >= available) {
            for (Width& width : widths) {
                width.width--;
                total--;
            }
        }
    }
    QList<double> entryWidths(count);
    for (const Width& width : std::as_const(widths))
        entryWidths[width.entry] = width.width;

    const double emptyTextHeight = labelSize(m_font, QString()).height();
    double x = 0;
    double rowWidth = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const Entry& entry = m_entries.at(i);
        QSizeF fitted;
        const QString shown = fittedLabel(m_font, entry.label, entryWidths.at(i) - textLeft, geometry.height(), &fitted);
        const double height = std::max(markerSide, fitted.height()) + 2 * kPluginLegendItemMargin;
        PluginStreamsLegendEntry::Look look;
        // Where not even "..." fits the label shows nothing, in the room "..." would take.
        look.text = shown == pluginLegendEllipsis() ? QString() : shown;
        const double textHeight = look.text.isEmpty() ? emptyTextHeight : fitted.height();
        look.textRect = QRectF(textLeft - kPluginLegendItemMargin, height / 2 - textHeight / 2, fitted.width(), textHeight);
        look.marker = QRectF(kPluginLegendItemMargin - kPluginLegendTextMargin,
                             height / 2 - markerSide / 2 + kPluginLegendTextMargin, markerSide, markerSide);
        look.size = QSizeF(textLeft + fitted.width() + kPluginLegendItemMargin, height);
        look.pen = entry.pen;
        look.brush = entry.brush;
        look.font = m_font;
        look.color = m_labelColor;
        PluginStreamsLegendEntry* item = m_items.at(size_t(i)).get();
        item->toolTip = shown != entry.label ? entry.label : QString();
        item->pos = QPointF(x, geometry.height() / 2 - height / 2);
        item->setLook(std::move(look));
        item->visible = true;
        x += item->look().size.width();
        rowWidth += item->look().size.width() - kPluginLegendItemMargin;
    }
    // Centred on whole pixels; a row too wide starts at the left.
    const QPointF start = rowWidth < geometry.width()
                              ? QPointF(int(geometry.left() + geometry.width() / 2 - rowWidth / 2), int(geometry.top()))
                              : QPointF(geometry.topLeft().toPoint());
    for (auto& item : m_items)
        item->pos += start;
}
