#pragma once

#include <QLayout>
#include <QList>

// Places its items left to right at their ideal sizes and wraps to a new row when the next one
// would pass the right edge; the first item of a row never wraps, even when it is too wide. With
// the layout's alignment set to Qt::AlignHCenter each row is centred. Measures and places from the
// items' size hints each time; nothing is cached.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    int flowSpacing() const { return m_spacing; }

    // Height the items need at `width` (a negative width leaves it open: one row).
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    // The rectangles the items take inside `bounds`.
    QList<QRect> placements(const QRect& bounds) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> m_items;
    int m_spacing;
};
