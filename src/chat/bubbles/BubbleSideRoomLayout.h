#pragma once

#include <QLayout>

#include <memory>

// A message row: its content on one side and, on the other, free room of `sideRoom` points. The
// room gives way before the content goes below its minimum width, so a narrow row squeezes the
// free side first and short labels in the content (a status word, an action's title) keep their
// whole width while the row can hold them. Narrower than that, the content takes the whole row:
// the row's own minimum width is its margins.
class BubbleSideRoomLayout : public QLayout
{
public:
    BubbleSideRoomLayout(int sideRoom, QWidget* parent);
    ~BubbleSideRoomLayout() override;

    // The content, at the trailing edge when `trailing`, else at the leading one; top-aligned.
    void setContent(QWidget* content, bool trailing);
    int sideRoom() const { return m_sideRoom; }
    // The width the content gets in a row of `width` (margins included).
    int contentWidth(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    int horizontalMargins() const;
    int verticalMargins() const;

    int m_sideRoom;
    bool m_trailing = false;
    std::unique_ptr<QLayoutItem> m_item;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = -1;
};
