#include "window/sidebar/SidebarConversationListCanvas.h"

#include "design/MotionAnimation.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/AppClock.h"
#include "platform/WallClock.h"
#include "window/sidebar/SidebarConversationListAccessible.h"
#include "window/sidebar/SidebarListActions.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarRenameField.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>

SidebarConversationListCanvas::SidebarConversationListCanvas(SidebarListState* state, const SidebarListActions* actions,
                                                             QWidget* parent)
    : QAbstractScrollArea(parent), m_state(state), m_actions(actions), m_clock(&AppClock::system())
{
    installSidebarConversationListAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Conversations"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(SidebarListMetrics::modernRowHeight / 2);

    m_renameField = new SidebarRenameField(viewport());
    m_renameField->hide();

    const auto repaint = [this] { viewport()->update(); };
    connect(m_state, &SidebarListState::selectedConversationIDsChanged, this, [this] {
        followSelectionMadeElsewhere();
        keepKeyboardRowShown();
        viewport()->update();
    });
    connect(m_state, &SidebarListState::selectedFolderIDChanged, this, [this] {
        followSelectionMadeElsewhere();
        viewport()->update();
    });
    connect(m_state, &SidebarListState::dropTargetRowIDChanged, this, repaint);
    connect(m_state, &SidebarListState::expandedFolderIDsChanged, this, [this] { setContent(m_content); });
    connect(m_state, &SidebarListState::editingConversationIDChanged, this, [this] {
        placeRenameField();
        viewport()->update();
    });
    connect(m_state, &SidebarListState::renameTextChanged, this, [this] {
        if (m_renameField->text() != m_state->renameText())
            m_renameField->setText(m_state->renameText());
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

void SidebarConversationListCanvas::restyle()
{
    SidebarRowStyle style;
    style.layout = KavoLayoutEnvironment::layout(this);
    style.theme = ThemeLookup::currentTheme();
    style.appearance = ThemeLookup::currentAppearance();
    style.base = font();
    m_painter.setStyle(style);
    m_renameField->setFont(style.modern() ? style.subheadlineFont() : style.bodyFont());
    QPalette palette = m_renameField->palette();
    palette.setColor(QPalette::Text, style.primary());
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, style.tertiary());
    m_renameField->setPalette(palette);
    relayout();
}

bool SidebarConversationListCanvas::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType() || event->type() == QEvent::ParentChange)
        restyle();
    return QAbstractScrollArea::event(event);
}

void SidebarConversationListCanvas::setContent(const SidebarListContent& content)
{
    const std::optional<ScrollAnchor> anchor = topAnchor();
    const int focusedBefore = focusedItem();
    const QString focusKeyBefore = m_focusKey;
    const QString focusedNameBefore = focusedRowName();
    std::optional<int> trashPlace;
    if (focusedBefore >= 0 && m_model.items.at(focusedBefore).kind == SidebarListItem::Kind::trashConversation)
        trashPlace = m_model.items.at(focusedBefore).index;
    m_content = content;
    QSet<QString> expanded = m_state->expandedFolderIDs();
    // A closing folder keeps its rows until they have shrunk away.
    if (isAnimatingFolder() && !m_animationOpens)
        expanded.insert(m_animatingFolderID);
    m_model = SidebarListModel::build(m_content, expanded);
    relayout();
    if (anchor)
        restoreAnchor(*anchor);
    if (m_pressItem >= m_model.items.size())
        m_pressItem = -1;
    followSelectionMadeElsewhere(false);
    keepKeyboardRowShown(trashPlace);
    // A rename lands after the keys are back on its row: the reader heard the old title.
    if (hasFocus() && m_focusKey == focusKeyBefore && focusedRowName() != focusedNameBefore) {
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        renamed.setChild(focusedItem());
        QAccessible::updateAccessibility(&renamed);
    }
}

void SidebarConversationListCanvas::followSelectionMadeElsewhere(bool scroll)
{
    // Without the keys the list cannot have chosen: what is selected now was opened elsewhere (a
    // search hit, a command), and the keys coming back should stand on it. So it is, keys or not,
    // while a row the keys stood on is being taken out (trashed, restored, erased): the owner
    // then chooses what is open, and the keys must not stay on a row it did not choose.
    if ((hasFocus() && !m_keysFollowSelection) || isSelectedItem(focusedItem()))
        return;
    const int selected = firstSelectedRow();
    if (selected < 0)
        return;
    m_focusKey = m_model.itemKey(m_model.items.at(selected));
    if (scroll)
        scrollToItem(selected);
    if (hasFocus()) {
        viewport()->update();
        announceFocusedRow();
    }
}

bool SidebarConversationListCanvas::isSelectedItem(int itemIndex) const
{
    if (!isRowItem(itemIndex))
        return false;
    const SidebarListItem& item = m_model.items.at(itemIndex);
    if (const Conversation* conversation = m_model.conversation(item))
        return m_state->selectedConversationIDs().contains(conversation->threadID);
    const std::optional<QString>& selectedFolder = m_state->selectedFolderID();
    return selectedFolder && m_model.rows.at(item.index).folder.id == *selectedFolder;
}

int SidebarConversationListCanvas::trashRowAt(int place) const
{
    int last = -1;
    for (int index = 0; index < m_model.items.size(); ++index) {
        if (!isRowItem(index) || m_model.items.at(index).kind != SidebarListItem::Kind::trashConversation)
            continue;
        last = index;
        if (m_model.items.at(index).index >= place)
            return index;
    }
    return last;
}

void SidebarConversationListCanvas::keepKeyboardRowShown(std::optional<int> trashPlace)
{
    // A row that went (trashed, archived, filed into a closed folder) hands the keyboard to the
    // row of the selection, else the first; the mark would otherwise stand on nothing. A trash
    // row erased hands it to the trash row now in its place, or the one before it.
    if (m_focusKey.isEmpty() || focusedItem() >= 0)
        return;
    const int inTrash = trashPlace ? trashRowAt(*trashPlace) : -1;
    const int row = inTrash >= 0 ? inTrash : rowToFocusFirst();
    m_focusKey = row >= 0 ? m_model.itemKey(m_model.items.at(row)) : QString();
    if (hasFocus() && handKeysOnWhenEmpty())
        return;
    scrollToItem(row);
    viewport()->update();
    announceFocusedRow();
}

bool SidebarConversationListCanvas::handKeysOnWhenEmpty()
{
    // An empty list would hold the keys with no mark and nothing to hear.
    if (focusedItem() >= 0 || rowToFocusFirst() >= 0 || !m_keysWhenEmpty
        || !m_keysWhenEmpty->isVisibleTo(window()) || !m_keysWhenEmpty->isEnabled())
        return false;
    m_keysWhenEmpty->setFocus(m_keyboardFocus ? Qt::TabFocusReason : Qt::OtherFocusReason);
    return true;
}

bool SidebarConversationListCanvas::isIndented(const SidebarListItem& item) const
{
    return item.kind == SidebarListItem::Kind::displayRow
        && m_model.rows.at(item.index).kind == SidebarDisplayRow::Kind::folderChild;
}

void SidebarConversationListCanvas::relayout()
{
    const KavoLayout layout = m_painter.style().layout;
    const int noteHeight = m_painter.trashNoteTextHeight(viewport()->width());
    const bool animating = isAnimatingFolder();
    const qreal shown = std::clamp(m_animationOpens ? m_animationProgress : 1.0 - m_animationProgress, 0.0, 1.0);
    m_tops.resize(m_model.items.size() + 1);
    int y = 0;
    for (qsizetype index = 0; index < m_model.items.size(); ++index) {
        m_tops[index] = y;
        const SidebarListItem& item = m_model.items.at(index);
        int height = SidebarListMetrics::itemHeight(m_model, item, layout, noteHeight);
        if (animating && isIndented(item) && m_model.rows.at(item.index).folderID == m_animatingFolderID)
            height = qRound(height * shown);
        y += height;
    }
    m_tops[m_model.items.size()] = y;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, y - viewport()->height()));
    placeRenameField();
    viewport()->update();
}

std::optional<SidebarConversationListCanvas::ScrollAnchor> SidebarConversationListCanvas::topAnchor() const
{
    const int scroll = verticalScrollBar()->value();
    if (scroll <= 0 || m_model.items.isEmpty())
        return std::nullopt;
    const int index = itemAt(QPoint(0, 0));
    if (index < 0)
        return std::nullopt;
    const SidebarListItem& item = m_model.items.at(index);
    ScrollAnchor anchor;
    anchor.kind = item.kind;
    anchor.key = m_model.itemKey(item);
    anchor.offset = scroll - m_tops.at(index);
    return anchor;
}

bool SidebarConversationListCanvas::itemMatchesKey(int itemIndex, SidebarListItem::Kind kind, const QString& key) const
{
    const SidebarListItem& item = m_model.items.at(itemIndex);
    return item.kind == kind && m_model.itemKey(item) == key;
}

void SidebarConversationListCanvas::restoreAnchor(const ScrollAnchor& anchor)
{
    // After a reload the line usually sits where it was; look there before searching.
    const int guess = itemAt(QPoint(0, 0));
    int found = (guess >= 0 && itemMatchesKey(guess, anchor.kind, anchor.key)) ? guess : -1;
    for (int index = 0; found < 0 && index < m_model.items.size(); ++index) {
        if (m_model.items.at(index).kind == anchor.kind && itemMatchesKey(index, anchor.kind, anchor.key))
            found = index;
    }
    if (found >= 0)
        verticalScrollBar()->setValue(m_tops.at(found) + anchor.offset);
}

QRect SidebarConversationListCanvas::itemRect(int itemIndex) const
{
    if (itemIndex < 0 || itemIndex >= m_model.items.size())
        return {};
    const int top = m_tops.at(itemIndex) - verticalScrollBar()->value();
    return QRect(0, top, viewport()->width(), m_tops.at(itemIndex + 1) - m_tops.at(itemIndex));
}

int SidebarConversationListCanvas::itemAt(const QPoint& viewportPos) const
{
    if (m_model.items.isEmpty() || viewportPos.x() < 0 || viewportPos.x() >= viewport()->width())
        return -1;
    const int y = viewportPos.y() + verticalScrollBar()->value();
    if (y < 0 || y >= m_tops.last())
        return -1;
    // The last line whose top is at or above y, skipping lines squeezed to nothing.
    const auto next = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, y);
    return int(next - m_tops.cbegin()) - 1;
}

int SidebarConversationListCanvas::indexOfItemKey(const QString& key) const
{
    for (int index = 0; index < m_model.items.size(); ++index) {
        if (m_model.itemKey(m_model.items.at(index)) == key)
            return index;
    }
    return -1;
}

QRect SidebarConversationListCanvas::emptyTrashButtonRect() const
{
    return m_painter.emptyTrashButtonRect(itemRect(indexOfItemKey(QStringLiteral("header:trash"))));
}

QRect SidebarConversationListCanvas::unreadDotRect(int itemIndex) const
{
    if (itemIndex < 0 || itemIndex >= m_model.items.size() || isEditingItem(itemIndex))
        return {};
    const SidebarListItem& item = m_model.items.at(itemIndex);
    const Conversation* conversation = m_model.conversation(item);
    if (!conversation || item.kind == SidebarListItem::Kind::trashConversation
        || !m_content.mentionedThreadIDs.contains(conversation->threadID))
        return {};
    return m_painter.unreadDotRect(itemRect(itemIndex), *conversation, isIndented(item));
}

int SidebarConversationListCanvas::rowOfConversation(const QString& threadID) const
{
    for (int index = 0; index < m_model.items.size(); ++index) {
        const SidebarListItem& item = m_model.items.at(index);
        const Conversation* conversation = m_model.conversation(item);
        if (conversation && item.kind != SidebarListItem::Kind::trashConversation && conversation->threadID == threadID)
            return index;
    }
    return -1;
}

bool SidebarConversationListCanvas::isEditingItem(int itemIndex) const
{
    const std::optional<QString>& editing = m_state->editingConversationID();
    if (!editing || itemIndex < 0 || itemIndex >= m_model.items.size())
        return false;
    const SidebarListItem& item = m_model.items.at(itemIndex);
    if (item.kind == SidebarListItem::Kind::trashConversation)
        return false;
    const Conversation* conversation = m_model.conversation(item);
    return conversation && conversation->threadID == *editing;
}

qreal SidebarConversationListCanvas::chevronTurn(const QString& folderID) const
{
    const bool expanded = m_state->expandedFolderIDs().contains(folderID);
    if (!isAnimatingFolder() || folderID != m_animatingFolderID)
        return expanded ? 1.0 : 0.0;
    const qreal progress = std::clamp(m_animationProgress, 0.0, 1.0);
    return m_animationOpens ? progress : 1.0 - progress;
}

QString SidebarConversationListCanvas::shownDateLine(const Conversation& conversation) const
{
    return m_painter.style().modern() ? SidebarRowPainter::dateLine(conversation, WallClock::shared().now()) : QString();
}

void SidebarConversationListCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const SidebarRowStyle& style = m_painter.style();
    if (!style.modern() && !style.theme.usesSurfaceTokens)
        painter.fillRect(viewport()->rect(), KavoSystemColors::underPageBackground(style.appearance));
    if (m_model.items.isEmpty())
        return;
    // The dates follow the application's wall clock, which tests set.
    const QDateTime now = WallClock::shared().now();
    m_painter.takeNextDateChange();
    const std::optional<QString>& dropTarget = m_state->dropTargetRowID();
    const std::optional<QString>& selectedFolder = m_state->selectedFolderID();
    const QSet<QString>& selected = m_state->selectedConversationIDs();
    const int first = std::max(0, itemAt(QPoint(0, 0)));
    const int focused = showsFocusMark() ? focusedItem() : -1;
    for (int index = first; index < m_model.items.size(); ++index) {
        const QRect row = itemRect(index);
        if (row.top() >= viewport()->height())
            break;
        if (row.height() <= 0 || isEditingItem(index))
            continue;
        const SidebarListItem& item = m_model.items.at(index);
        painter.save();
        painter.setClipRect(row);
        switch (item.kind) {
        case SidebarListItem::Kind::displayRow: {
            const SidebarDisplayRow& displayRow = m_model.rows.at(item.index);
            if (displayRow.kind == SidebarDisplayRow::Kind::folder) {
                m_painter.paintFolderRow(painter, row, displayRow.folder, chevronTurn(displayRow.folder.id),
                                         selectedFolder == displayRow.folder.id);
            } else {
                const Conversation& conversation = displayRow.conversation;
                m_painter.paintConversationRow(painter, row, conversation, isIndented(item),
                                               selected.contains(conversation.threadID),
                                               m_content.mentionedThreadIDs.contains(conversation.threadID), now);
            }
            if (dropTarget && *dropTarget == displayRow.id())
                m_painter.paintDropIndicator(painter, row, isIndented(item));
            break;
        }
        case SidebarListItem::Kind::archivedConversation: {
            const Conversation& conversation = m_model.archived.at(item.index);
            m_painter.paintConversationRow(painter, row, conversation, false, selected.contains(conversation.threadID),
                                           m_content.mentionedThreadIDs.contains(conversation.threadID), now);
            break;
        }
        case SidebarListItem::Kind::archivedHeader:
            m_painter.paintSectionHeader(painter, row, QStringLiteral("Archived"));
            break;
        case SidebarListItem::Kind::trashHeader:
            m_painter.paintTrashHeader(painter, row, !m_model.trashed.isEmpty(), m_pressOnEmptyTrash);
            break;
        case SidebarListItem::Kind::trashConversation: {
            const Conversation& conversation = m_model.trashed.at(item.index);
            // Trash rows take part in the list's selection like the others.
            if (selected.contains(conversation.threadID))
                m_painter.paintSelection(painter, row, false);
            m_painter.paintTrashRow(painter, row, conversation);
            break;
        }
        case SidebarListItem::Kind::trashNote:
            m_painter.paintTrashNote(painter, row);
            break;
        }
        if (index == focused)
            m_painter.paintFocusMark(painter, row, isIndented(item));
        painter.restore();
    }
    if (style.modern())
        scheduleDateRepaint(now, m_painter.takeNextDateChange());
}

void SidebarConversationListCanvas::scheduleDateRepaint(const QDateTime& now, qint64 nextChange)
{
    // The day's labels change only with the minute, a "Just now" a minute after its row was made;
    // a list nobody paints (hidden, or classic, which draws no dates) schedules nothing more.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 nextMinute = nowMs - nowMs % (60 * 1000) + 60 * 1000;
    const qint64 due = std::max(nowMs, std::min(nextMinute, nextChange)) + 50;
    if (m_dateRepaintDue && *m_dateRepaintDue <= due)
        return;
    m_dateRepaintDue = due;
    const quint64 generation = ++m_dateRepaintGeneration;
    m_clock->schedule(due - nowMs, this, [this, generation] {
        if (generation != m_dateRepaintGeneration)
            return;
        m_dateRepaintDue.reset();
        viewport()->update();
    });
}

void SidebarConversationListCanvas::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void SidebarConversationListCanvas::scrollContentsBy(int, int)
{
    placeRenameField();
    viewport()->update();
}

void SidebarConversationListCanvas::placeRenameField()
{
    const std::optional<QString>& editing = m_state->editingConversationID();
    int editingItem = -1;
    if (editing) {
        for (int index = 0; index < m_model.items.size() && editingItem < 0; ++index) {
            if (isEditingItem(index))
                editingItem = index;
        }
    }
    if (editingItem < 0) {
        // Hidden with the focus, the field would hand it to the next widget in the window's
        // chain; Return or Escape in it leaves the keyboard on the row it named instead.
        const bool hadFocus = m_renameField->hasFocus();
        if (hadFocus) {
            const int edited = rowOfConversation(m_renameField->threadID);
            if (edited >= 0)
                m_focusKey = m_model.itemKey(m_model.items.at(edited));
            setFocus(Qt::OtherFocusReason);
            m_keyboardFocus = true;
        }
        m_renameField->hide();
        if (hadFocus) {
            scrollToItem(focusedItem());
            announceFocusedRow();
        }
        return;
    }
    const bool wasHidden = m_renameField->isHidden() || m_renameField->threadID != *editing;
    m_renameField->threadID = *editing;
    if (m_renameField->text() != m_state->renameText())
        m_renameField->setText(m_state->renameText());
    const SidebarListItem& item = m_model.items.at(editingItem);
    m_renameField->setGeometry(SidebarRowPainter::contentRect(itemRect(editingItem), isIndented(item)));
    m_renameField->show();
    if (wasHidden) {
        // The whole title stands selected, so the row reads as being edited and typing replaces it.
        m_renameField->setFocus(Qt::OtherFocusReason);
        m_renameField->selectAll();
    }
}

bool SidebarConversationListCanvas::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const bool onDot = unreadDotRect(itemAt(help->pos())).adjusted(-3, -3, 3, 3).contains(help->pos());
        if (onDot)
            QToolTip::showText(help->globalPos(), SidebarRowPainter::unreadHelpText(), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SidebarConversationListCanvas::mousePressEvent(QMouseEvent* event)
{
    m_keysFollowSelection = false;
    m_pressItem = -1;
    m_pressOnEmptyTrash = false;
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int index = itemAt(pos);
    if (index < 0 || isEditingItem(index))
        return;
    m_pressItem = index;
    m_pressPos = pos;
    if (isRowItem(index)) {
        m_focusKey = m_model.itemKey(m_model.items.at(index));
        m_keyboardFocus = false;
        viewport()->update();
    }
    if (m_model.items.at(index).kind == SidebarListItem::Kind::trashHeader) {
        m_pressOnEmptyTrash = !m_model.trashed.isEmpty() && m_painter.emptyTrashButtonRect(itemRect(index)).contains(pos);
        viewport()->update();
    }
    event->accept();
}

void SidebarConversationListCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressItem < 0 || !(event->buttons() & Qt::LeftButton) || m_pressOnEmptyTrash)
        return;
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const int item = m_pressItem;
    m_pressItem = -1;
    startDrag(item);
}

void SidebarConversationListCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressItem;
    const bool onEmptyTrash = m_pressOnEmptyTrash;
    m_pressItem = -1;
    m_pressOnEmptyTrash = false;
    if (onEmptyTrash)
        viewport()->update();
    if (event->button() != Qt::LeftButton || pressed < 0)
        return;
    const QPoint pos = event->position().toPoint();
    if (itemAt(pos) != pressed || pressed >= m_model.items.size())
        return;
    if (m_model.items.at(pressed).kind == SidebarListItem::Kind::trashHeader) {
        if (onEmptyTrash && emptyTrashButtonRect().contains(pos))
            emit emptyTrashClicked();
        return;
    }
    activateItem(pressed, event->modifiers());
}

bool SidebarConversationListCanvas::isRowItem(int itemIndex) const
{
    if (itemIndex < 0 || itemIndex >= m_model.items.size() || m_tops.at(itemIndex + 1) <= m_tops.at(itemIndex))
        return false;
    switch (m_model.items.at(itemIndex).kind) {
    case SidebarListItem::Kind::displayRow:
    case SidebarListItem::Kind::archivedConversation:
    case SidebarListItem::Kind::trashConversation:
        return true;
    case SidebarListItem::Kind::archivedHeader:
    case SidebarListItem::Kind::trashHeader:
    case SidebarListItem::Kind::trashNote:
        break;
    }
    return false;
}

void SidebarConversationListCanvas::activateItem(int itemIndex, Qt::KeyboardModifiers modifiers)
{
    if (!isRowItem(itemIndex))
        return;
    // Copies: a handler may reload the lists, and with them the model.
    const SidebarListItem item = m_model.items.at(itemIndex);
    switch (item.kind) {
    case SidebarListItem::Kind::displayRow: {
        const SidebarDisplayRow row = m_model.rows.at(item.index);
        if (row.kind == SidebarDisplayRow::Kind::folder)
            emit folderClicked(row.folder);
        else
            emit conversationClicked(row.conversation, modifiers);
        break;
    }
    case SidebarListItem::Kind::archivedConversation: {
        const Conversation conversation = m_model.archived.at(item.index);
        emit conversationClicked(conversation, modifiers);
        break;
    }
    case SidebarListItem::Kind::trashConversation: {
        const Conversation conversation = m_model.trashed.at(item.index);
        emit trashRowClicked(conversation);
        break;
    }
    case SidebarListItem::Kind::archivedHeader:
    case SidebarListItem::Kind::trashHeader:
    case SidebarListItem::Kind::trashNote:
        break;
    }
}

bool SidebarConversationListCanvas::isEmptyTrashStop(int itemIndex) const
{
    return itemIndex >= 0 && itemIndex < m_model.items.size() && m_tops.at(itemIndex + 1) > m_tops.at(itemIndex)
           && m_model.items.at(itemIndex).kind == SidebarListItem::Kind::trashHeader && !m_model.trashed.isEmpty();
}

int SidebarConversationListCanvas::focusedItem() const
{
    if (m_focusKey.isEmpty())
        return -1;
    const int index = indexOfItemKey(m_focusKey);
    return isRowItem(index) || isEmptyTrashStop(index) ? index : -1;
}

void SidebarConversationListCanvas::setFocusedItem(int itemIndex)
{
    const QString key = isRowItem(itemIndex) || isEmptyTrashStop(itemIndex) ? m_model.itemKey(m_model.items.at(itemIndex))
                                                                            : QString();
    if (key == m_focusKey)
        return;
    m_focusKey = key;
    scrollToItem(itemIndex);
    viewport()->update();
    announceFocusedRow();
}

bool SidebarConversationListCanvas::showsFocusMark() const
{
    return hasFocus() && m_keyboardFocus && focusedItem() >= 0;
}

int SidebarConversationListCanvas::firstSelectedRow() const
{
    for (int index = 0; index < m_model.items.size(); ++index) {
        if (isSelectedItem(index))
            return index;
    }
    return -1;
}

int SidebarConversationListCanvas::rowToFocusFirst() const
{
    if (const int selected = firstSelectedRow(); selected >= 0)
        return selected;
    for (int index = 0; index < m_model.items.size(); ++index) {
        if (isRowItem(index))
            return index;
    }
    return -1;
}

int SidebarConversationListCanvas::rowAfterKey(int key, int from) const
{
    const int count = int(m_model.items.size());
    const auto search = [this, count](int start, int step) {
        for (int index = start; index >= 0 && index < count; index += step) {
            if (isRowItem(index) || isEmptyTrashStop(index))
                return index;
        }
        return -1;
    };
    switch (key) {
    case Qt::Key_Home:
        return search(0, 1);
    case Qt::Key_End:
        return search(count - 1, -1);
    case Qt::Key_Up:
        return from < 0 ? rowToFocusFirst() : search(from - 1, -1);
    case Qt::Key_Down:
        return from < 0 ? rowToFocusFirst() : search(from + 1, 1);
    default:
        return -1;
    }
}

void SidebarConversationListCanvas::scrollToItem(int itemIndex)
{
    const QRect row = itemRect(itemIndex);
    if (row.isEmpty())
        return;
    QScrollBar* bar = verticalScrollBar();
    if (row.top() < 0)
        bar->setValue(bar->value() + row.top());
    else if (row.bottom() >= viewport()->height())
        bar->setValue(bar->value() + row.bottom() + 1 - viewport()->height());
}

void SidebarConversationListCanvas::announceFocusedRow()
{
    const int focused = focusedItem();
    if (!hasFocus() || focused < 0 || !QAccessible::isActive())
        return;
    // On the Trash heading the keys stand on its Empty Trash button, a child of the heading.
    if (isEmptyTrashStop(focused)) {
        if (QAccessibleInterface* button = QAccessible::queryAccessibleInterface(this)->focusChild()) {
            QAccessibleEvent focus(button, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
        return;
    }
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(focused);
    QAccessible::updateAccessibility(&focus);
}

QString SidebarConversationListCanvas::focusedRowName() const
{
    const int focused = focusedItem();
    if (focused < 0 || !QAccessible::isActive())
        return {};
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(const_cast<SidebarConversationListCanvas*>(this));
    QAccessibleInterface* row = list ? list->child(focused) : nullptr;
    return row ? row->text(QAccessible::Name) : QString();
}

void SidebarConversationListCanvas::takeKeysBackAfterQuestion()
{
    auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!question || question == window() || question->isAncestorOf(this))
        return;
    const bool byKeyboard = m_keyboardFocus;
    m_keysFollowSelection = true;
    // After the answer's own handlers, which take the answered rows out.
    connect(
        question, &QDialog::finished, this,
        [this, byKeyboard] {
            QMetaObject::invokeMethod(this, [this, byKeyboard] { takeKeysBack(byKeyboard); }, Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
}

void SidebarConversationListCanvas::takeKeysBackAfterRemoval()
{
    const bool byKeyboard = m_keyboardFocus;
    m_keysFollowSelection = true;
    // The menu's closing and the row's going are heard as one: the row the keys stand on once
    // they are still.
    AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
    QMetaObject::invokeMethod(this, [this, byKeyboard] { takeKeysBack(byKeyboard); }, Qt::QueuedConnection);
}

void SidebarConversationListCanvas::takeKeysBack(bool byKeyboard)
{
    // Another question asked meanwhile keeps them.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window())
        return;
    if (!isVisible())
        return;
    window()->activateWindow();
    // The answer handed them on itself (the Trash emptied of the open conversation gives them to
    // its message field): they stay where it put them.
    if (QWidget* keys = window()->focusWidget(); keys && keys != this && !isAncestorOf(keys) && keys->isVisible())
        return;
    m_keyboardFocus = byKeyboard;
    if (handKeysOnWhenEmpty())
        return;
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void SidebarConversationListCanvas::keyPressEvent(QKeyEvent* event)
{
    // The user steers the keys again.
    m_keysFollowSelection = false;
    const int key = event->key();
    const bool onEmptyTrash = isEmptyTrashStop(focusedItem());
    if (key == Qt::Key_Return || key == Qt::Key_Enter || (key == Qt::Key_Space && onEmptyTrash)) {
        m_keyboardFocus = true;
        viewport()->update();
        if (onEmptyTrash) {
            emit emptyTrashClicked();
            takeKeysBackAfterQuestion();
        } else {
            activateItem(focusedItem());
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        openFocusedRowMenu();
        event->accept();
        return;
    }
    if (key == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        // The row menu's Move to Trash, for the keyboard's row.
        const int focused = focusedItem();
        if (isRowItem(focused) && !isEditingItem(focused)) {
            m_keyboardFocus = true;
            viewport()->update();
            emit moveToTrashRequested(focused);
            takeKeysBackAfterQuestion();
        }
        event->accept();
        return;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Home && key != Qt::Key_End) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    m_keyboardFocus = true;
    const int from = focusedItem();
    const int to = rowAfterKey(key, from);
    viewport()->update();
    if (to < 0 || to == from)
        return;
    setFocusedItem(to);
    // Moving onto a conversation or trash row clicks it, Shift extending the range as with the
    // pointer; a folder is only reached, Return opens or closes it.
    const SidebarListItem& item = m_model.items.at(to);
    const bool folder = item.kind == SidebarListItem::Kind::displayRow
        && m_model.rows.at(item.index).kind == SidebarDisplayRow::Kind::folder;
    if (!folder)
        activateItem(to, event->modifiers() & Qt::ShiftModifier);
}

int SidebarConversationListCanvas::emptyTrashStop() const
{
    for (int index = 0; index < m_model.items.size(); ++index) {
        if (isEmptyTrashStop(index))
            return index;
    }
    return -1;
}

bool SidebarConversationListCanvas::isTrashRow(int itemIndex) const
{
    return isRowItem(itemIndex) && m_model.items.at(itemIndex).kind == SidebarListItem::Kind::trashConversation;
}

int SidebarConversationListCanvas::rowToFocusFirstIn(bool trash) const
{
    int first = -1;
    for (int index = 0; index < m_model.items.size(); ++index) {
        if (!isRowItem(index) || isTrashRow(index) != trash)
            continue;
        if (isSelectedItem(index))
            return index;
        if (first < 0)
            first = index;
    }
    return first;
}

QList<int> SidebarConversationListCanvas::tabStops() const
{
    // The rows above the Trash, its Empty Trash, the trash rows: each part the keys stand on
    // keeps its row, the others are entered on their selected row, else their first.
    const int focused = focusedItem();
    const int emptyTrash = emptyTrashStop();
    QList<int> stops;
    for (const bool trash : {false, true}) {
        const bool here = isRowItem(focused) && isTrashRow(focused) == trash;
        if (const int row = here ? focused : rowToFocusFirstIn(trash); row >= 0)
            stops << row;
        if (!trash && emptyTrash >= 0)
            stops << emptyTrash;
    }
    return stops;
}

int SidebarConversationListCanvas::tabStopOf(int itemIndex) const
{
    const QList<int> stops = tabStops();
    for (int stop = 0; stop < stops.size(); ++stop) {
        const int at = stops.at(stop);
        if (at == itemIndex || (isRowItem(itemIndex) && isRowItem(at) && isTrashRow(at) == isTrashRow(itemIndex)))
            return stop;
    }
    return -1;
}

bool SidebarConversationListCanvas::focusNextPrevChild(bool next)
{
    // The list's parts are Tab stops of their own, in the order drawn: the rows, Empty Trash (as
    // its button would be), the trash rows, which the user acts in too. A rename field asks here too.
    const QList<int> stops = tabStops();
    const int from = tabStopOf(focusedItem());
    const int to = from < 0 ? -1 : from + (next ? 1 : -1);
    if (hasFocus() && to >= 0 && to < stops.size()) {
        m_keyboardFocus = true;
        setFocusedItem(stops.at(to));
        viewport()->update();
        return true;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void SidebarConversationListCanvas::focusInEvent(QFocusEvent* event)
{
    // The row is told of here, then Qt tells of the list taking the focus: the list would be the
    // last thing heard. Only the row that has the focus within it is.
    AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
    QAbstractScrollArea::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    const bool byKeyboard =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    // Back from a menu (the menu bar's too) or another window, the list shows what it showed before.
    if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason && reason != Qt::ActiveWindowFocusReason)
        m_keyboardFocus = byKeyboard;
    if (const QList<int> stops = tabStops(); reason == Qt::BacktabFocusReason && stops.size() > 1) {
        // Reached backwards, the list's last stop comes first: its trash rows, else its Empty Trash.
        m_focusKey = m_model.itemKey(m_model.items.at(stops.last()));
        scrollToItem(focusedItem());
    } else if (byKeyboard) {
        // Reached with the keyboard, the list starts on the conversation being shown.
        const int focused = focusedItem();
        const SidebarListItem* item = focused >= 0 ? &m_model.items.at(focused) : nullptr;
        const Conversation* conversation = item ? m_model.conversation(*item) : nullptr;
        if (!conversation || !m_state->selectedConversationIDs().contains(conversation->threadID)) {
            const int first = rowToFocusFirst();
            m_focusKey = first >= 0 ? m_model.itemKey(m_model.items.at(first)) : QString();
        }
        scrollToItem(focusedItem());
    }
    viewport()->update();
    announceFocusedRow();
}

void SidebarConversationListCanvas::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void SidebarConversationListCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key asks at the middle of the list; the keyboard's row is the one meant.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        openFocusedRowMenu();
        event->accept();
        return;
    }
    const QPoint pos = viewport()->mapFrom(this, event->pos());
    const int index = itemAt(pos);
    if (index < 0 || isEditingItem(index))
        return;
    emit contextMenuRequested(index, event->globalPos());
    event->accept();
}

void SidebarConversationListCanvas::openFocusedRowMenu()
{
    const int focused = focusedItem();
    if (!isRowItem(focused) || isEditingItem(focused))
        return;
    m_keyboardFocus = true;
    scrollToItem(focused);
    viewport()->update();
    const QRect row = itemRect(focused);
    emit contextMenuRequested(focused, viewport()->mapToGlobal(QPoint(row.left() + row.height() / 2, row.bottom())));
}

QMimeData* SidebarConversationListCanvas::dragDataForItem(int itemIndex) const
{
    if (itemIndex < 0 || itemIndex >= m_model.items.size() || isEditingItem(itemIndex))
        return nullptr;
    const SidebarListItem& item = m_model.items.at(itemIndex);
    if (item.kind == SidebarListItem::Kind::displayRow) {
        const SidebarDisplayRow& row = m_model.rows.at(item.index);
        if (row.kind == SidebarDisplayRow::Kind::folder)
            return m_actions->folderDragData ? m_actions->folderDragData(row.folder) : nullptr;
        return m_actions->conversationDragData ? m_actions->conversationDragData(row.conversation) : nullptr;
    }
    if (item.kind == SidebarListItem::Kind::archivedConversation && m_actions->conversationDragData)
        return m_actions->conversationDragData(m_model.archived.at(item.index));
    return nullptr;
}

void SidebarConversationListCanvas::startDrag(int itemIndex)
{
    QMimeData* data = dragDataForItem(itemIndex);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QRect row = itemRect(itemIndex);
    drag->setPixmap(viewport()->grab(row));
    drag->setHotSpot(m_pressPos - row.topLeft());
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

std::optional<QString> SidebarConversationListCanvas::dropRowIDAt(const QPoint& viewportPos) const
{
    const int index = itemAt(viewportPos);
    if (index < 0 || isEditingItem(index))
        return std::nullopt;
    return m_model.dropTargetID(m_model.items.at(index));
}

void SidebarConversationListCanvas::hoverDropTarget(const std::optional<QString>& rowID)
{
    if (rowID == m_hoverDropRowID)
        return;
    if (m_hoverDropRowID)
        m_state->setDropTarget(*m_hoverDropRowID, false);
    m_hoverDropRowID = rowID;
    if (rowID)
        m_state->setDropTarget(*rowID, true);
}

bool SidebarConversationListCanvas::dragOverPoint(const QPoint& viewportPos, const QMimeData* data, bool startedHere)
{
    // Only drags that started in this process and carry text are taken; a drag from another
    // application never reaches the drop hooks and marks no row.
    if (!startedHere || !data || !data->hasText()) {
        hoverDropTarget(std::nullopt);
        return false;
    }
    hoverDropTarget(dropRowIDAt(viewportPos));
    const int index = itemAt(viewportPos);
    // Archived rows refuse every drop.
    return !(index >= 0 && m_model.items.at(index).kind == SidebarListItem::Kind::archivedConversation
             && !isEditingItem(index));
}

void SidebarConversationListCanvas::dragLeft()
{
    hoverDropTarget(std::nullopt);
}

bool SidebarConversationListCanvas::dropAtPoint(const QPoint& viewportPos, const QMimeData* data, bool startedHere)
{
    hoverDropTarget(std::nullopt);
    if (!startedHere || !data || !data->hasText())
        return false;
    const int index = itemAt(viewportPos);
    const bool onRow = index >= 0 && !isEditingItem(index);
    if (onRow && m_model.items.at(index).kind == SidebarListItem::Kind::displayRow) {
        // A copy: the hook may reload the lists, and with them the rows.
        const SidebarDisplayRow row = m_model.rows.at(m_model.items.at(index).index);
        return m_actions->onRowDrop && m_actions->onRowDrop(row, data);
    }
    if (onRow && m_model.items.at(index).kind == SidebarListItem::Kind::archivedConversation)
        return false;
    return m_actions->onContainerDrop && m_actions->onContainerDrop(data);
}

void SidebarConversationListCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void SidebarConversationListCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (dragOverPoint(event->position().toPoint(), event->mimeData(), event->source() != nullptr))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarConversationListCanvas::dragLeaveEvent(QDragLeaveEvent* event)
{
    dragLeft();
    event->accept();
}

void SidebarConversationListCanvas::dropEvent(QDropEvent* event)
{
    if (dropAtPoint(event->position().toPoint(), event->mimeData(), event->source() != nullptr))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool SidebarConversationListCanvas::isAnimatingFolder() const
{
    return m_folderAnimation && m_folderAnimation->state() == QAbstractAnimation::Running;
}

void SidebarConversationListCanvas::animateFolderToggle(const QString& folderID, bool opening, const MotionAnimation& motion)
{
    if (m_folderAnimation)
        m_folderAnimation->stop();
    m_animatingFolderID = folderID;
    m_animationOpens = opening;
    m_animationProgress = 0.0;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    motion.apply(animation);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_animationProgress = value.toReal();
        relayout();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_animationProgress = 1.0;
        setContent(m_content);
    });
    m_folderAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
