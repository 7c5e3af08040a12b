#pragma once

#include <QLayout>
#include <QList>

// The vault navigator's header row: the title, the bulk selection bar and the tools in one
// row, the tools at the right end. When the bar is shown and the row is too narrow for all
// three, the bar moves to a line of its own under the title and the tools instead of being
// squeezed over them. Items are added in that order: title, bar, tools.
class VaultHeaderRowLayout : public QLayout
{
public:
    explicit VaultHeaderRowLayout(QWidget* parent = nullptr);
    ~VaultHeaderRowLayout() override;

    // True when the bar takes a line of its own at `width`.
    bool wrapsAt(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    QSize partSize(int index) const;
    bool barShown() const;
    int oneRowWidth() const;
    int firstLineHeight() const;

    QList<QLayoutItem*> m_items;
};
