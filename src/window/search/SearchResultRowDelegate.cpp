#include "window/search/SearchResultRowDelegate.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "window/search/SearchResultListModel.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

constexpr int kResultRowSideInset = 10;
constexpr int kResultRowVerticalMargin = 4;
constexpr int kResultRowSpacing = 4;
constexpr int kRoleTagHorizontalInset = 6;
constexpr int kRoleTagVerticalInset = 2;
constexpr qreal kRoleTagRadius = 4;
constexpr qreal kFocusMarkRadius = 6;

QFont resultHeadlineFont(const QFont& body)
{
    QFont font = body;
    font.setWeight(QFont::DemiBold);
    return font;
}

// Lays the snippet out at `width`, stopping after the third line.
int layoutResultSnippet(QTextLayout& layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    qreal y = 0;
    while (lines < SearchResultRowDelegate::kSnippetLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    return lines;
}

int resultContentWidth(const QStyleOptionViewItem& option)
{
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        width = view->viewport()->width();
    return std::max(40, width - 2 * kResultRowSideInset);
}

QSize roleTagSize(const QString& role, const QFontMetrics& metrics)
{
    if (role.isEmpty())
        return QSize();
    return QSize(metrics.horizontalAdvance(role) + 2 * kRoleTagHorizontalInset,
                 metrics.height() + 2 * kRoleTagVerticalInset);
}

} // namespace

SearchResultRowDelegate::SearchResultRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void SearchResultRowDelegate::setColors(const QColor& primary, const QColor& secondary)
{
    m_primary = primary;
    m_secondary = secondary;
}

const SearchResultRowDelegate::Metrics& SearchResultRowDelegate::metricsFor(const QFont& body) const
{
    if (!m_metrics || m_metrics->body != body) {
        Metrics metrics;
        metrics.body = body;
        metrics.headline = resultHeadlineFont(body);
        metrics.caption = KavoFonts::caption(body);
        metrics.callout = KavoFonts::callout(body);
        metrics.headlineHeight = QFontMetrics(metrics.headline).height();
        metrics.tagHeight = QFontMetrics(metrics.caption).height() + 2 * kRoleTagVerticalInset;
        metrics.calloutLineSpacing = QFontMetrics(metrics.callout).lineSpacing();
        m_metrics = metrics;
    }
    return *m_metrics;
}

// The snippet as one paragraph of plain text as received: line breaks of the text break lines,
// nothing else is markup.
QString SearchResultRowDelegate::snippetText(const QString& snippet)
{
    QString text = snippet;
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

int SearchResultRowDelegate::snippetLineCount(const QString& snippet, const QFont& body, int width)
{
    if (snippet.isEmpty())
        return 0;
    QTextLayout layout(SearchResultRowDelegate::snippetText(snippet), KavoFonts::callout(body));
    return layoutResultSnippet(layout, width);
}

QSize SearchResultRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Metrics& metrics = metricsFor(option.font);
    const int width = resultContentWidth(option);
    const bool hasRole = !index.data(SearchResultListModel::RoleTagRole).toString().isEmpty();
    const int firstLine = std::max(metrics.headlineHeight, hasRole ? metrics.tagHeight : 0);
    int lines = 0;
    const QString snippet = index.data(SearchResultListModel::SnippetRole).toString();
    if (!snippet.isEmpty()) {
        QTextLayout layout(SearchResultRowDelegate::snippetText(snippet), metrics.callout);
        lines = layoutResultSnippet(layout, width);
    }
    int height = 2 * kResultRowVerticalMargin + firstLine;
    if (lines > 0)
        height += kResultRowSpacing + lines * metrics.calloutLineSpacing;
    return QSize(width + 2 * kResultRowSideInset, height);
}

void SearchResultRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont body = option.font;
    const QColor primary = m_primary.isValid() ? m_primary : option.palette.color(QPalette::Text);
    const QColor secondary = m_secondary.isValid() ? m_secondary : withAlpha(primary, 0.6);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, withScaledAlpha(secondary, 0.08));
    // The keyboard's hit: shaded and ringed while the list has the keys, its one focus mark.
    if ((option.state & QStyle::State_Selected) && (option.state & QStyle::State_HasFocus)) {
        const QRectF mark = QRectF(option.rect).adjusted(2, 1, -2, -1);
        painter->setPen(QPen(primary, 2));
        painter->setBrush(withScaledAlpha(secondary, 0.14));
        painter->drawRoundedRect(mark, kFocusMarkRadius, kFocusMarkRadius);
    }

    const QRect content = option.rect.adjusted(kResultRowSideInset, kResultRowVerticalMargin, -kResultRowSideInset,
                                               -kResultRowVerticalMargin);
    const Metrics& metrics = metricsFor(body);
    const QFont& headlineFont = metrics.headline;
    const QFont& captionFont = metrics.caption;
    const QFontMetrics headline(headlineFont);
    const QFontMetrics caption(captionFont);

    // Role tag at the trailing end of the first line, the text exactly as received.
    const QString role = index.data(SearchResultListModel::RoleTagRole).toString();
    const QSize tag = roleTagSize(role, caption);
    const int firstLine = std::max(headline.height(), tag.height());
    int titleRight = content.right();
    if (!role.isEmpty()) {
        const QRect tagRect(content.right() - tag.width() + 1, content.top() + (firstLine - tag.height()) / 2,
                            tag.width(), tag.height());
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(tagRect), kRoleTagRadius, kRoleTagRadius);
        painter->fillPath(capsule, withScaledAlpha(secondary, 0.10));
        painter->setFont(captionFont);
        painter->setPen(secondary);
        painter->drawText(tagRect, Qt::AlignCenter | Qt::TextSingleLine, role);
        titleRight = tagRect.left() - 8;
    }

    const QRect titleRect(content.left(), content.top() + (firstLine - headline.height()) / 2,
                          std::max(0, titleRight - content.left()), headline.height());
    painter->setFont(headlineFont);
    painter->setPen(primary);
    const QString title = index.data(Qt::DisplayRole).toString();
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      headline.elidedText(title, Qt::ElideRight, titleRect.width()));

    const QString snippet = index.data(SearchResultListModel::SnippetRole).toString();
    if (!snippet.isEmpty()) {
        const QFont& calloutFont = metrics.callout;
        const QString text = SearchResultRowDelegate::snippetText(snippet);
        QTextLayout layout(text, calloutFont);
        const int lines = layoutResultSnippet(layout, content.width());
        const QPointF origin(content.left(), content.top() + firstLine + kResultRowSpacing);
        painter->setPen(secondary);
        painter->setFont(calloutFont);
        const QFontMetrics callout(calloutFont);
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = layout.lineAt(i);
            const bool last = i == lines - 1;
            const bool more = line.textStart() + line.textLength() < text.size();
            if (last && more) {
                // The third line ends in an ellipsis when the snippet goes on.
                const QString rest = text.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
                const QPointF at = origin + line.position();
                painter->drawText(QRectF(at.x(), at.y(), content.width(), line.height()),
                                  Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                  callout.elidedText(rest, Qt::ElideRight, content.width()));
            } else {
                line.draw(painter, origin);
            }
        }
    }
    painter->restore();
}
