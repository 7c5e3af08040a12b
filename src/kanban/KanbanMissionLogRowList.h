#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

// A vertical list of row widgets that exist only while they are in view (plus a row either side).
// Rows are named by keys: a row whose key is unchanged keeps its widget and measured height, so
// a growing list builds only its new rows. Rows never seen count at the average measured height
// until they come into view.
class KanbanMissionLogRowList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    using RowFactory = std::function<QWidget*(qsizetype index, QWidget* parent)>;

    explicit KanbanMissionLogRowList(RowFactory factory, QWidget* parent = nullptr);
    ~KanbanMissionLogRowList() override;

    // `unchanged`: how many leading keys are known to be those the list holds already.
    void setRowKeys(const QList<QString>& keys, qsizetype unchanged = 0);
    // Builds every row again when next in view (after a theme change).
    void rebuildAll();
    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    // The widgets that exist now, in list order.
    QList<QWidget*> builtRows() const;
    // The row's widget, or none while it is out of view.
    QWidget* builtRow(qsizetype index) const;
    // Lays the rows in view out now rather than at the next event-loop pass.
    void layoutRows();

signals:
    // A row's widget went away because the row left the view.
    void rowScrolledAway(qsizetype index);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Row
    {
        QString key;
        int height = 0;
        bool measured = false;
        QWidget* widget = nullptr;
    };

    void releaseRow(qsizetype index, bool outOfView);
    int estimatedRowHeight() const;
    int measure(QWidget* row) const;
    void scheduleLayout();

    RowFactory m_factory;
    std::vector<Row> m_rows;
    // Where each row starts, and at the end the total height.
    std::vector<int> m_rowTops;
    int m_measuredWidth = -1;
    bool m_layingOut = false;
    bool m_layoutScheduled = false;
};
