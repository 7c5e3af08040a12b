#pragma once

#include "window/sidebar/SidebarListItems.h"
#include "window/sidebar/SidebarRowPainter.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>

class AppClock;
class QMimeData;
class QVariantAnimation;
class SidebarListState;
class SidebarRenameField;
struct MotionAnimation;
struct SidebarListActions;

// The scrolling part of the conversation list: draws only the lines in view from the model built
// from the main window's values, and turns pointer and key input into row clicks, menus, drags
// and drops. It keeps no sidebar state: selection, open folders, the drop target and the rename
// all live in SidebarListState. Of its own it keeps only the row the keyboard stands on, which
// Up, Down, Home and End move (a move onto a conversation or trash row clicks it); Return
// clicks it, and the menu key or Shift+F10 opens its menu. While the Trash has something to
// empty, its Empty Trash is a Tab stop after the rows, and the trash rows one after it.
class SidebarConversationListCanvas : public QAbstractScrollArea
{
    Q_OBJECT
public:
    SidebarConversationListCanvas(SidebarListState* state, const SidebarListActions* actions, QWidget* parent = nullptr);

    // Rebuilds the lines, keeping the line at the top of the view in place.
    void setContent(const SidebarListContent& content);
    const SidebarListContent& content() const { return m_content; }
    const SidebarListModel& model() const { return m_model; }
    // The date drawn under a conversation's title now (modern rows only), or empty.
    QString shownDateLine(const Conversation& conversation) const;

    // Viewport rectangle of a line; empty for an index out of range.
    QRect itemRect(int itemIndex) const;
    // The line under a viewport point, or -1.
    int itemAt(const QPoint& viewportPos) const;
    // The first line showing this key (SidebarListModel::itemKey), or -1.
    int indexOfItemKey(const QString& key) const;
    QRect emptyTrashButtonRect() const;
    // Where a line's unread dot is drawn; empty when it shows none.
    QRect unreadDotRect(int itemIndex) const;
    SidebarRenameField* renameField() const { return m_renameField; }
    SidebarListState* state() const { return m_state; }

    // The rows of the three blocks, which the keyboard and assistive technology step through;
    // headers and the trash note are not rows.
    bool isRowItem(int itemIndex) const;
    // The Trash header while there is something to empty: the keyboard stops there too, and
    // Return or Space presses its "Empty Trash".
    bool isEmptyTrashStop(int itemIndex) const;
    // The Trash header while it is a stop (isEmptyTrashStop), or -1.
    int emptyTrashStop() const;
    // The row (or the Trash header) the keyboard stands on, or -1; it is marked while the list
    // has the keyboard focus.
    int focusedItem() const;
    void setFocusedItem(int itemIndex);
    bool showsFocusMark() const;
    // A question the list's row asked (Move to Trash, Empty Trash) takes the keys to its own
    // window: once it is answered they come back to the list, on the row of what is selected
    // then (else the row standing where the answered one was), and a screen reader hears that
    // row; unless the answer itself gave them to another control. Call right after asking.
    void takeKeysBackAfterQuestion();
    // The same for a row's action that takes it out without a question (Erase Permanently,
    // Restore): the keys stay on the list, on the row of what is selected once it is gone (else
    // the row standing where it was), heard there. Call right before acting.
    void takeKeysBackAfterRemoval();
    // Where the keys go when the list holding them has no row left to stand on (the Trash
    // emptied with nothing else in the list): the control that makes the next conversation.
    void setKeysWhenEmpty(QWidget* control) { m_keysWhenEmpty = control; }
    // What a click on the row does: the tap of a conversation or trash row, the open or close
    // of a folder.
    void activateItem(int itemIndex, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // The data a drag of this line carries; null for lines that cannot be dragged.
    QMimeData* dragDataForItem(int itemIndex) const;
    // The clock of the repaint that keeps the modern rows' dates current (tests step it by hand).
    void setClock(AppClock& clock) { m_clock = &clock; }

    // Runs the open or close of a folder's rows with this animation.
    void animateFolderToggle(const QString& folderID, bool opening, const MotionAnimation& motion);
    bool isAnimatingFolder() const;

    // The drop path, with whether the drag started in this process (QDropEvent::source()).
    // Over a main-block row the row becomes the drop target; true when a drop here may happen.
    bool dragOverPoint(const QPoint& viewportPos, const QMimeData* data, bool startedHere);
    void dragLeft();
    // Hands the drop to the row's or the list's hook; true when the hook took it.
    bool dropAtPoint(const QPoint& viewportPos, const QMimeData* data, bool startedHere);

signals:
    void conversationClicked(const Conversation& conversation, Qt::KeyboardModifiers modifiers);
    void folderClicked(const ConversationFolder& folder);
    void trashRowClicked(const Conversation& conversation);
    void emptyTrashClicked();
    void contextMenuRequested(int itemIndex, const QPoint& globalPos);
    // The Delete key on a row: what the row menu's Move to Trash does, when it has one.
    void moveToTrashRequested(int itemIndex);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct ScrollAnchor
    {
        SidebarListItem::Kind kind = SidebarListItem::Kind::displayRow;
        QString key;
        int offset = 0;
    };

    void restyle();
    void relayout();
    std::optional<ScrollAnchor> topAnchor() const;
    void restoreAnchor(const ScrollAnchor& anchor);
    bool itemMatchesKey(int itemIndex, SidebarListItem::Kind kind, const QString& key) const;
    bool isEditingItem(int itemIndex) const;
    // The first line showing this conversation outside the Trash, or -1.
    int rowOfConversation(const QString& threadID) const;
    bool isIndented(const SidebarListItem& item) const;
    qreal chevronTurn(const QString& folderID) const;
    void placeRenameField();
    void startDrag(int itemIndex);
    void hoverDropTarget(const std::optional<QString>& rowID);
    // The keyboard's row's menu, opened at that row.
    void openFocusedRowMenu();
    // The row id a drag over this point would target, or none (no line, or outside the main block).
    std::optional<QString> dropRowIDAt(const QPoint& viewportPos) const;
    bool isTrashRow(int itemIndex) const;
    // The first row showing a selected conversation among the trash rows (`trash`) or the rows
    // above them, else the first of those; -1 when there is none.
    int rowToFocusFirstIn(bool trash) const;
    // The line each Tab stop of the list lands on, in order, and the stop a line belongs to (-1: none).
    QList<int> tabStops() const;
    int tabStopOf(int itemIndex) const;
    // The row a key press moves to from `from` (-1: none yet), or -1 when there is none.
    int rowAfterKey(int key, int from) const;
    // The first row showing a selected conversation or the selected folder, else the first row.
    int rowToFocusFirst() const;
    // The first row showing a selected conversation or the selected folder, or -1.
    int firstSelectedRow() const;
    bool isSelectedItem(int itemIndex) const;
    // Moves the keyboard's row onto the selection when it changed while the list lacked the keys.
    // `scroll`: the row is also brought into view, as when the selection itself changes; a
    // reload leaves the rows where the user put them.
    void followSelectionMadeElsewhere(bool scroll = true);
    void scrollToItem(int itemIndex);
    // Moves the keyboard's row onto a shown row when the one it stood on is gone; `trashPlace`:
    // the place in the Trash of the trash row it stood on.
    void keepKeyboardRowShown(std::optional<int> trashPlace = std::nullopt);
    // The trash row at this place in the Trash, else the last one; -1 when there is none.
    int trashRowAt(int place) const;
    void announceFocusedRow();
    // What a screen reader hears of the row the keys are on (empty without one or a reader).
    QString focusedRowName() const;
    void takeKeysBack(bool byKeyboard);
    // With no row left to stand on, hands the keys to `m_keysWhenEmpty`; whether it did.
    bool handKeysOnWhenEmpty();
    // Once a date drawn now reads otherwise (at `nextChange`, or the turn of the minute), the
    // dates are drawn again.
    void scheduleDateRepaint(const QDateTime& now, qint64 nextChange);

    SidebarListState* m_state;
    const SidebarListActions* m_actions;
    SidebarListContent m_content;
    SidebarListModel m_model;
    QList<int> m_tops; // top of each line, plus the total height at the end
    SidebarRowPainter m_painter;
    SidebarRenameField* m_renameField = nullptr;

    int m_pressItem = -1;
    QPoint m_pressPos;
    bool m_pressOnEmptyTrash = false;
    std::optional<QString> m_hoverDropRowID;
    QString m_focusKey; // SidebarListModel::itemKey of the keyboard's row
    QPointer<QWidget> m_keysWhenEmpty;
    bool m_keyboardFocus = false; // the mark shows only for focus reached or used with the keyboard
    // From a row's question or removal until the list is used again: the keys follow the
    // selection, which the owner settles once the row is gone.
    bool m_keysFollowSelection = false;

    AppClock* m_clock;
    std::optional<qint64> m_dateRepaintDue; // wall-clock time of the repaint scheduled, if any
    quint64 m_dateRepaintGeneration = 0;

    QString m_animatingFolderID;
    bool m_animationOpens = false;
    qreal m_animationProgress = 1.0;
    QPointer<QVariantAnimation> m_folderAnimation;
};
