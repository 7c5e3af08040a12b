#include "kanban/KanbanMissionLogRowList.h"

#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <numeric>

namespace {

constexpr int kMissionLogRowFallbackHeight = 40;
constexpr int kMissionLogLayoutPasses = 4;

} // namespace

KanbanMissionLogRowList::KanbanMissionLogRowList(RowFactory factory, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_factory(std::move(factory))
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
}

KanbanMissionLogRowList::~KanbanMissionLogRowList()
{
    // Rows go with the viewport; nothing is reported while the list itself goes.
    blockSignals(true);
}

void KanbanMissionLogRowList::setRowKeys(const QList<QString>& keys, qsizetype unchanged)
{
    const qsizetype kept = std::min<qsizetype>(qsizetype(m_rows.size()), keys.size());
    for (qsizetype i = std::clamp<qsizetype>(unchanged, 0, kept); i < kept; ++i) {
        Row& row = m_rows[size_t(i)];
        if (row.key == keys.at(i))
            continue;
        releaseRow(i, false);
        row.key = keys.at(i);
        row.measured = false;
    }
    for (qsizetype i = qsizetype(m_rows.size()) - 1; i >= keys.size(); --i) {
        releaseRow(i, false);
        m_rows.pop_back();
    }
    const int estimate = estimatedRowHeight();
    for (qsizetype i = qsizetype(m_rows.size()); i < keys.size(); ++i)
        m_rows.push_back(Row{keys.at(i), estimate, false, nullptr});
    layoutRows();
}

void KanbanMissionLogRowList::rebuildAll()
{
    for (qsizetype i = 0; i < qsizetype(m_rows.size()); ++i) {
        releaseRow(i, false);
        m_rows[size_t(i)].measured = false;
    }
    layoutRows();
}

QList<QWidget*> KanbanMissionLogRowList::builtRows() const
{
    QList<QWidget*> rows;
    for (const Row& row : m_rows) {
        if (row.widget)
            rows << row.widget;
    }
    return rows;
}

QWidget* KanbanMissionLogRowList::builtRow(qsizetype index) const
{
    return index >= 0 && index < qsizetype(m_rows.size()) ? m_rows[size_t(index)].widget : nullptr;
}

void KanbanMissionLogRowList::releaseRow(qsizetype index, bool outOfView)
{
    Row& row = m_rows[size_t(index)];
    if (!row.widget)
        return;
    delete row.widget;
    row.widget = nullptr;
    if (outOfView)
        emit rowScrolledAway(index);
}

int KanbanMissionLogRowList::estimatedRowHeight() const
{
    int total = 0;
    int count = 0;
    for (const Row& row : m_rows) {
        if (row.measured) {
            total += row.height;
            ++count;
        }
    }
    return count ? total / count : kMissionLogRowFallbackHeight;
}

int KanbanMissionLogRowList::measure(QWidget* row) const
{
    const int width = viewport()->width();
    if (row->hasHeightForWidth())
        return std::max(1, row->heightForWidth(width));
    return std::max(1, row->sizeHint().height());
}

void KanbanMissionLogRowList::scheduleLayout()
{
    if (m_layoutScheduled)
        return;
    m_layoutScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_layoutScheduled)
            layoutRows();
    });
}

void KanbanMissionLogRowList::layoutRows()
{
    m_layoutScheduled = false;
    if (m_layingOut)
        return;
    m_layingOut = true;
    QWidget* port = viewport();
    const int width = port->width();
    const int height = port->height();
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        for (Row& row : m_rows)
            row.measured = false;
    }
    QScrollBar* bar = verticalScrollBar();
    qsizetype first = 0;
    qsizetype last = -1;
    // Kept between calls, so a long list is not allocated again on each pass.
    std::vector<int>& tops = m_rowTops;
    tops.resize(m_rows.size() + 1);
    tops[0] = 0;
    // Measuring the rows in view may change the total and with it the position (a list that
    // follows its tail moves), so this settles in a few passes.
    for (int pass = 0; pass < kMissionLogLayoutPasses; ++pass) {
        for (size_t i = 0; i < m_rows.size(); ++i)
            tops[i + 1] = tops[i] + m_rows[i].height;
        const int total = tops.back();
        bar->setPageStep(std::max(1, height));
        bar->setRange(0, std::max(0, total - height));
        const int top = bar->value();
        first = qsizetype(std::upper_bound(tops.begin(), tops.end(), top) - tops.begin()) - 1;
        first = std::clamp<qsizetype>(first, 0, qsizetype(m_rows.size()));
        last = first;
        while (last < qsizetype(m_rows.size()) && tops[size_t(last)] < top + height)
            ++last;
        // One row beyond each edge, so a small scroll shows a row that is already built.
        first = std::max<qsizetype>(0, first - 1);
        last = std::min<qsizetype>(qsizetype(m_rows.size()) - 1, last);
        bool changed = false;
        for (qsizetype i = first; i <= last; ++i) {
            Row& row = m_rows[size_t(i)];
            if (!row.widget) {
                row.widget = m_factory(i, port);
                row.measured = false;
            }
            if (!row.measured) {
                const int measured = measure(row.widget);
                row.measured = true;
                if (measured != row.height) {
                    row.height = measured;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }
    for (qsizetype i = 0; i < qsizetype(m_rows.size()); ++i) {
        if (i < first || i > last)
            releaseRow(i, true);
    }
    const int top = bar->value();
    for (qsizetype i = first; i <= last && i < qsizetype(m_rows.size()); ++i) {
        const Row& row = m_rows[size_t(i)];
        row.widget->setGeometry(0, tops[size_t(i)] - top, width, row.height);
        row.widget->show();
    }
    m_layingOut = false;
}

void KanbanMissionLogRowList::scrollContentsBy(int, int)
{
    layoutRows();
}

void KanbanMissionLogRowList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

bool KanbanMissionLogRowList::viewportEvent(QEvent* event)
{
    // A row that changes its own size (a thumbnail that loaded, a font change) is measured again.
    if (event->type() == QEvent::LayoutRequest) {
        for (Row& row : m_rows) {
            if (row.widget)
                row.measured = false;
        }
        scheduleLayout();
    }
    return QAbstractScrollArea::viewportEvent(event);
}
