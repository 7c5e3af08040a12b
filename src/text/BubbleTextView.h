#pragma once

#include <QTextBrowser>

#include <functional>

class QMenu;
class QScrollBar;

// The read-only rich text of a message body: selectable, links clickable (the owner may take
// a click first; otherwise the link policy of MessageLinkOpener applies), the standard text
// menu with an optional "Edit" item. It never takes focus away from the composer unless the
// user clicks into it. A table wider than the text slides sideways in place, the text around it
// staying put, by a scroll bar under the text that is a Tab stop of its own.
class BubbleTextView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit BubbleTextView(QWidget* parent = nullptr);

    std::function<void()> onEditRequested;
    std::function<bool(const QUrl&)> onLinkTap;

    // The context menu for a click at `position` (viewport coordinates); the caller owns it.
    QMenu* menuForEvent(const QPoint& position);

    // What a click on a link does.
    void handleLinkClick(const QUrl& url);

    // The scroll bar that slides the tables wider than the text; shown while one is.
    QScrollBar* tableScrollBar() const { return m_tableBar; }
    // The tables of the text reach `reach` points past its width: the bar slides them that far.
    void setTableReach(int reach);

protected:
    // Copies join the blocks of a line that was cut into several blocks.
    QMimeData* createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTableBar();

    QScrollBar* m_tableBar;
};
