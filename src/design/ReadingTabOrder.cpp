#include "design/ReadingTabOrder.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QRect>
#include <QWidget>

#include <algorithm>

namespace {

bool readingTabStopTakesTab(const QWidget* widget, const QWidget* window)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() && !widget->isWindow()
           && widget->window() == window && widget->isVisible() && widget->isEnabled();
}

// A stop, or a scroll area read as one place in its part: the controls inside it are read
// together where it stands, in their own order, wherever its scrolling has put them (rows scrolled
// below a transcript's view lie under the composer's line, yet are read before it).
struct ReadingTabStop
{
    QWidget* widget;
    QRect rect; // in the window
    bool takesTab = false;
    QList<ReadingTabStop> inside;
};

QRect readingTabRect(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The scroll areas between `widget` and `part` whose view holds it, the outermost first.
QList<QWidget*> readingTabScrollAreas(QWidget* widget, const QWidget* part)
{
    QList<QWidget*> areas;
    for (QWidget* up = widget->parentWidget(); up && up != part; up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
        if (area && area != part && up == area->viewport())
            areas.prepend(area);
    }
    return areas;
}

void addReadingTabStop(QList<ReadingTabStop>& level, QWidget* stop, const QList<QWidget*>& areas, qsizetype depth,
                       const QWidget* window)
{
    QWidget* widget = depth < areas.size() ? areas.at(depth) : stop;
    auto node = std::find_if(level.begin(), level.end(), [widget](const ReadingTabStop& s) { return s.widget == widget; });
    if (node == level.end()) {
        level << ReadingTabStop{widget, readingTabRect(widget, window), false, {}};
        node = level.end() - 1;
    }
    if (depth < areas.size())
        addReadingTabStop(node->inside, stop, areas, depth + 1, window);
    else
        node->takesTab = true;
}

// The stops line by line: a stop whose middle lies within the first stop of a line, from the
// top, is on that line; each line goes from the left.
QList<QWidget*> readingTabLines(QList<ReadingTabStop> stops)
{
    std::stable_sort(stops.begin(), stops.end(),
                     [](const ReadingTabStop& a, const ReadingTabStop& b) { return a.rect.center().y() < b.rect.center().y(); });
    QList<QWidget*> ordered;
    for (qsizetype first = 0; first < stops.size();) {
        const QRect lineRect = stops.at(first).rect;
        qsizetype end = first + 1;
        while (end < stops.size() && stops.at(end).rect.center().y() <= lineRect.bottom())
            ++end;
        std::stable_sort(stops.begin() + first, stops.begin() + end,
                         [](const ReadingTabStop& a, const ReadingTabStop& b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype i = first; i < end; ++i) {
            if (stops.at(i).takesTab)
                ordered << stops.at(i).widget;
            ordered << readingTabLines(stops.at(i).inside);
        }
        first = end;
    }
    return ordered;
}

} // namespace

QList<QWidget*> ReadingTabOrder::stops(QWidget* window, const QList<QWidget*>& parts)
{
    QList<QWidget*> ordered;
    if (!window)
        return ordered;
    QList<QList<ReadingTabStop>> inPart(parts.size());
    qsizetype partsAt = -1;
    // The window's focus chain is a ring through every widget of the window.
    QWidget* widget = window;
    do {
        if (readingTabStopTakesTab(widget, window)) {
            const auto part = std::find_if(parts.begin(), parts.end(),
                                           [widget](const QWidget* p) { return p && (p == widget || p->isAncestorOf(widget)); });
            if (part == parts.end()) {
                ordered << widget;
            } else {
                if (partsAt < 0)
                    partsAt = ordered.size();
                addReadingTabStop(inPart[part - parts.begin()], widget, readingTabScrollAreas(widget, *part), 0, window);
            }
        }
        widget = widget->nextInFocusChain();
    } while (widget && widget != window);
    QList<QWidget*> fromParts;
    for (const QList<ReadingTabStop>& part : inPart)
        fromParts << readingTabLines(part);
    if (partsAt >= 0) {
        for (qsizetype i = 0; i < fromParts.size(); ++i)
            ordered.insert(partsAt + i, fromParts.at(i));
    }
    return ordered;
}

bool ReadingTabOrder::moveFocus(QWidget* window, const QList<QWidget*>& parts, bool next)
{
    QWidget* from = QApplication::focusWidget();
    const bool inParts =
        from && std::any_of(parts.begin(), parts.end(), [from](const QWidget* p) { return p && (p == from || p->isAncestorOf(from)); });
    if (!inParts)
        return false;
    const QList<QWidget*> order = stops(window, parts);
    // A focused control Tab does not stop on (one focused by a click) counts from the stop it lies in.
    qsizetype at = -1;
    for (QWidget* up = from; up && at < 0 && up != window; up = up->parentWidget())
        at = order.indexOf(up);
    if (at < 0 || order.size() < 2)
        return false;
    const qsizetype count = order.size();
    QWidget* target = order.at((at + (next ? 1 : count - 1)) % count);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
