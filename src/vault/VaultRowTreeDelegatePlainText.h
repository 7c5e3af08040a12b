#pragma once

#include "platform/HashCombiner.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>

#include <memory>

class QPainter;
class QStyleOptionViewItem;
class QTextLayout;
class QWidget;

// The plain rows of a VaultRowTree (one line of text beside an optional icon) painted and
// measured as the view's style would, but with each text shaped and elided once: its laid-out
// line is kept by text, font, size, alignment, direction and elide mode, and a row's size hint
// by what the style measures. The style still paints the row's background and places its icon. Options
// the style lays out otherwise (wrapped or several lines, check boxes, selection, focus,
// editing, style sheets) are left to the style.
class VaultRowTreeDelegatePlainText
{
public:
    // Whether `option` (filled from its index) is a plain row painted here.
    static bool handles(const QStyleOptionViewItem& option);
    // Whether the style would paint nothing for `option`: no text, icon, check box or
    // background, neither selected, focused, hovered nor edited (a note row's empty count).
    static bool paintsNothing(const QStyleOptionViewItem& option);

    void paint(QPainter* painter, const QStyleOptionViewItem& option);
    // The style's size hint for `option` (filled from its index).
    QSize sizeHint(const QStyleOptionViewItem& option);
    // Forgets every kept line and size, as after a font or style change.
    void clear();
    // How many texts were shaped for painting since this was made (for tests).
    int shapedTextCount() const { return m_shapedTexts; }

private:
    struct LineKey
    {
        QString text;
        int font = 0;
        QSize size;
        int alignment = 0;
        int direction = 0;
        int elideMode = 0;
        bool operator==(const LineKey& other) const = default;
        friend size_t qHash(const LineKey& key, size_t seed = 0)
        {
            return HashCombiner(seed)
                .add(key.text)
                .add(key.font)
                .add(key.size.width())
                .add(key.size.height())
                .add(key.alignment)
                .add(key.direction)
                .add(key.elideMode)
                .value();
        }
    };
    struct SizeKey
    {
        QString text;
        int font = 0;
        int features = 0;
        QSize decorationSize;
        int decorationPosition = 0;
        int direction = 0;
        bool operator==(const SizeKey& other) const = default;
        friend size_t qHash(const SizeKey& key, size_t seed = 0)
        {
            return HashCombiner(seed)
                .add(key.text)
                .add(key.font)
                .add(key.features)
                .add(key.decorationSize.width())
                .add(key.decorationSize.height())
                .add(key.decorationPosition)
                .add(key.direction)
                .value();
        }
    };
    struct Line
    {
        std::shared_ptr<QTextLayout> layout;
        // Where the line is drawn from, relative to the text's rectangle.
        QPointF offset;
    };

    int fontSlot(const QFont& font);
    Line layOutLine(const QStyleOptionViewItem& option, const QSize& size);

    QList<QFont> m_fonts;
    QHash<LineKey, Line> m_lines;
    QHash<SizeKey, QSize> m_sizes;
    int m_shapedTexts = 0;
};
