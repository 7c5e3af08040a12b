#pragma once

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

#include <optional>

class QTextLayout;

// Paints one conversation hit: the title in the headline font with the role tag at the trailing
// end, and below it the snippet in the callout font, at most three lines, as plain text.
class SearchResultRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kSnippetLines = 3;

    explicit SearchResultRowDelegate(QObject* parent = nullptr);

    void setColors(const QColor& primary, const QColor& secondary);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How many lines (at most three) the snippet takes at `width` in the callout font of `body`.
    static int snippetLineCount(const QString& snippet, const QFont& body, int width);
    // The snippet as shown: plain text as received, its line breaks kept.
    static QString snippetText(const QString& snippet);

private:
    // Fonts and heights derived from the view's font, kept while it stays the same: sizeHint
    // runs for every hit of a reply.
    struct Metrics
    {
        QFont body;
        QFont headline;
        QFont caption;
        QFont callout;
        int headlineHeight = 0;
        int tagHeight = 0;
        int calloutLineSpacing = 0;
    };
    const Metrics& metricsFor(const QFont& body) const;

    QColor m_primary;
    QColor m_secondary;
    mutable std::optional<Metrics> m_metrics;
};
