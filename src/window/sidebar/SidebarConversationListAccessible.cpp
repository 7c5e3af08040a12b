#include "window/sidebar/SidebarConversationListAccessible.h"

#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarListItems.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarRowPainter.h"

#include <QAbstractScrollArea>
#include <QStringList>
#include <QWidget>

namespace {

QAccessibleInterface* sidebarConversationListAccessibleFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("SidebarConversationListCanvas"))
        return nullptr;
    if (auto* canvas = qobject_cast<SidebarConversationListCanvas*>(object))
        return new SidebarConversationListAccessible(canvas);
    return nullptr;
}

bool isSidebarLineFlagSet(const std::optional<bool>& flag)
{
    return flag.value_or(false);
}

} // namespace

void installSidebarConversationListAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(sidebarConversationListAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// --- the list ----------------------------------------------------------------------------------------

SidebarConversationListAccessible::SidebarConversationListAccessible(SidebarConversationListCanvas* canvas)
    : QAccessibleWidget(canvas, QAccessible::List)
{
}

SidebarConversationListAccessible::~SidebarConversationListAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_lineIDs))
        QAccessible::deleteAccessibleInterface(id);
}

SidebarConversationListCanvas* SidebarConversationListAccessible::canvas() const
{
    return static_cast<SidebarConversationListCanvas*>(widget());
}

int SidebarConversationListAccessible::childCount() const
{
    return int(canvas()->model().items.size());
}

QAccessibleInterface* SidebarConversationListAccessible::child(int index) const
{
    const SidebarListModel& model = canvas()->model();
    if (index < 0 || index >= model.items.size())
        return nullptr;
    const QString key = model.itemKey(model.items.at(index));
    auto found = m_lineIDs.constFind(key);
    if (found == m_lineIDs.cend()) {
        // Lines of conversations long gone would pile up over a session; drop them now and then.
        if (m_lineIDs.size() > 2 * model.items.size() + 64) {
            for (auto it = m_lineIDs.begin(); it != m_lineIDs.end();) {
                if (canvas()->indexOfItemKey(it.key()) < 0) {
                    QAccessible::deleteAccessibleInterface(it.value());
                    it = m_lineIDs.erase(it);
                } else {
                    ++it;
                }
            }
        }
        found = m_lineIDs.insert(key, QAccessible::registerAccessibleInterface(
                                          new SidebarConversationLineAccessible(canvas(), key)));
    }
    return QAccessible::accessibleInterface(found.value());
}

int SidebarConversationListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Its lines only: the viewport it draws them in (a rename field's holder) has this for its
    // parent too, but is no line of it.
    const auto* line = dynamic_cast<const SidebarConversationLineAccessible*>(child);
    if (!line || line->parent() != this)
        return -1;
    return canvas()->indexOfItemKey(line->itemKey());
}

QAccessibleInterface* SidebarConversationListAccessible::childAt(int x, int y) const
{
    const QPoint viewportPos = canvas()->viewport()->mapFromGlobal(QPoint(x, y));
    const int index = canvas()->itemAt(viewportPos);
    return index >= 0 ? child(index) : nullptr;
}

QAccessible::State SidebarConversationListAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiSelectable = true;
    return state;
}

QAccessibleInterface* SidebarConversationListAccessible::focusChild() const
{
    if (!canvas()->hasFocus())
        return nullptr;
    const int focused = canvas()->focusedItem();
    QAccessibleInterface* line = focused >= 0 ? child(focused) : nullptr;
    if (line && canvas()->isEmptyTrashStop(focused))
        return line->child(0);
    return line;
}

// --- one line -----------------------------------------------------------------------------------------

SidebarConversationLineAccessible::SidebarConversationLineAccessible(SidebarConversationListCanvas* canvas,
                                                                     const QString& itemKey)
    : m_canvas(canvas)
    , m_itemKey(itemKey)
{
}

SidebarConversationLineAccessible::~SidebarConversationLineAccessible()
{
    if (m_emptyTrashID)
        QAccessible::deleteAccessibleInterface(m_emptyTrashID);
}

int SidebarConversationLineAccessible::itemIndex() const
{
    return m_canvas ? m_canvas->indexOfItemKey(m_itemKey) : -1;
}

bool SidebarConversationLineAccessible::isTrashHeading() const
{
    const int index = itemIndex();
    return index >= 0 && m_canvas->model().items.at(index).kind == SidebarListItem::Kind::trashHeader;
}

QAccessibleInterface* SidebarConversationLineAccessible::emptyTrashButton() const
{
    if (!isTrashHeading())
        return nullptr;
    if (!m_emptyTrashID)
        m_emptyTrashID = QAccessible::registerAccessibleInterface(new SidebarEmptyTrashAccessible(m_canvas));
    return QAccessible::accessibleInterface(m_emptyTrashID);
}

int SidebarConversationLineAccessible::childCount() const
{
    return isTrashHeading() ? 1 : 0;
}

QAccessibleInterface* SidebarConversationLineAccessible::child(int index) const
{
    return index == 0 ? emptyTrashButton() : nullptr;
}

int SidebarConversationLineAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    return child && m_emptyTrashID && child == QAccessible::accessibleInterface(m_emptyTrashID) && isTrashHeading() ? 0 : -1;
}

QAccessibleInterface* SidebarConversationLineAccessible::childAt(int x, int y) const
{
    QAccessibleInterface* button = emptyTrashButton();
    return button && button->rect().contains(x, y) ? button : nullptr;
}

bool SidebarConversationLineAccessible::isValid() const
{
    return !m_canvas.isNull();
}

QWindow* SidebarConversationLineAccessible::window() const
{
    QAccessibleInterface* host = parent();
    return host ? host->window() : nullptr;
}

QAccessibleInterface* SidebarConversationLineAccessible::parent() const
{
    return m_canvas ? QAccessible::queryAccessibleInterface(m_canvas.data()) : nullptr;
}

QString SidebarConversationLineAccessible::text(QAccessible::Text type) const
{
    const int index = itemIndex();
    if (index < 0 || (type != QAccessible::Name && type != QAccessible::Description))
        return {};
    const SidebarListModel& model = m_canvas->model();
    const SidebarListItem& item = model.items.at(index);
    const bool name = type == QAccessible::Name;
    switch (item.kind) {
    case SidebarListItem::Kind::archivedHeader:
        return name ? QStringLiteral("Archived") : QString();
    case SidebarListItem::Kind::trashHeader:
        return name ? QStringLiteral("Trash") : QString();
    case SidebarListItem::Kind::trashNote:
        return name ? SidebarRowPainter::trashNoteText() : QString();
    case SidebarListItem::Kind::displayRow:
        if (model.rows.at(item.index).kind == SidebarDisplayRow::Kind::folder)
            return name ? model.rows.at(item.index).folder.name : QString();
        break;
    case SidebarListItem::Kind::archivedConversation:
    case SidebarListItem::Kind::trashConversation:
        break;
    }
    const Conversation* conversation = model.conversation(item);
    if (!conversation)
        return {};
    // What the row draws besides its title, in the words the row's symbols carry: the pin mark is
    // part of what the row is, so its name says it; where it lies, the date under the title and
    // the unread dot are told after.
    const bool marked = item.kind != SidebarListItem::Kind::trashConversation;
    if (name) {
        if (marked && isSidebarLineFlagSet(conversation->pinned))
            return conversation->title + QStringLiteral(", Pinned");
        return conversation->title;
    }
    QStringList after;
    // Arrowed to, a trash row is heard without the Trash heading above it.
    if (!marked)
        after << QStringLiteral("In Trash");
    if (const QString date = m_canvas->shownDateLine(*conversation); !date.isEmpty())
        after << date;
    if (marked && m_canvas->content().mentionedThreadIDs.contains(conversation->threadID))
        after << QStringLiteral("Unread activity");
    return after.join(QStringLiteral(", "));
}

QRect SidebarConversationLineAccessible::rect() const
{
    const int index = itemIndex();
    if (index < 0)
        return {};
    const QRect local = m_canvas->itemRect(index);
    return QRect(m_canvas->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role SidebarConversationLineAccessible::role() const
{
    const int index = itemIndex();
    if (index < 0)
        return QAccessible::StaticText;
    if (m_canvas->isRowItem(index))
        return QAccessible::ListItem;
    switch (m_canvas->model().items.at(index).kind) {
    case SidebarListItem::Kind::archivedHeader:
    case SidebarListItem::Kind::trashHeader:
        return QAccessible::Heading;
    default:
        return QAccessible::StaticText;
    }
}

QAccessible::State SidebarConversationLineAccessible::state() const
{
    QAccessible::State state;
    const int index = itemIndex();
    if (index < 0) {
        state.invisible = true;
        return state;
    }
    const QRect line = m_canvas->itemRect(index);
    if (!m_canvas->isVisible() || line.bottom() < 0 || line.top() >= m_canvas->viewport()->height())
        state.offscreen = true;
    if (!m_canvas->isRowItem(index))
        return state;
    state.focusable = true;
    state.focused = m_canvas->hasFocus() && m_canvas->focusedItem() == index;
    const SidebarListModel& model = m_canvas->model();
    const SidebarListItem& item = model.items.at(index);
    const SidebarListState* sidebar = m_canvas->state();
    if (const Conversation* conversation = model.conversation(item)) {
        state.selectable = true;
        state.selected = sidebar->selectedConversationIDs().contains(conversation->threadID);
    } else {
        const ConversationFolder& folder = model.rows.at(item.index).folder;
        state.selected = sidebar->selectedFolderID() == folder.id;
        state.expandable = true;
        state.expanded = sidebar->expandedFolderIDs().contains(folder.id);
        state.collapsed = !state.expanded;
    }
    return state;
}

void* SidebarConversationLineAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList SidebarConversationLineAccessible::actionNames() const
{
    const int index = itemIndex();
    if (index < 0 || !m_canvas->isRowItem(index))
        return {};
    return {QAccessibleActionInterface::pressAction()};
}

void SidebarConversationLineAccessible::doAction(const QString& actionName)
{
    if (actionName == QAccessibleActionInterface::pressAction() && m_canvas && m_canvas->isRowItem(itemIndex()))
        m_canvas->activateItem(itemIndex());
}

// --- the Empty Trash button --------------------------------------------------------------------------

SidebarEmptyTrashAccessible::SidebarEmptyTrashAccessible(SidebarConversationListCanvas* canvas)
    : m_canvas(canvas)
{
}

bool SidebarEmptyTrashAccessible::isValid() const
{
    return !m_canvas.isNull();
}

bool SidebarEmptyTrashAccessible::isStop() const
{
    return m_canvas && m_canvas->emptyTrashStop() >= 0;
}

QWindow* SidebarEmptyTrashAccessible::window() const
{
    QAccessibleInterface* heading = parent();
    return heading ? heading->window() : nullptr;
}

QAccessibleInterface* SidebarEmptyTrashAccessible::parent() const
{
    if (!m_canvas)
        return nullptr;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_canvas.data());
    const int heading = m_canvas->indexOfItemKey(QStringLiteral("header:trash"));
    return list && heading >= 0 ? list->child(heading) : nullptr;
}

QString SidebarEmptyTrashAccessible::text(QAccessible::Text type) const
{
    return type == QAccessible::Name ? QStringLiteral("Empty Trash") : QString();
}

QRect SidebarEmptyTrashAccessible::rect() const
{
    if (!m_canvas)
        return {};
    const QRect local = m_canvas->emptyTrashButtonRect();
    return QRect(m_canvas->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State SidebarEmptyTrashAccessible::state() const
{
    QAccessible::State state;
    if (QAccessibleInterface* heading = parent())
        state.offscreen = heading->state().offscreen;
    if (!isStop()) {
        state.disabled = true;
        return state;
    }
    state.focusable = true;
    state.focused = m_canvas->hasFocus() && m_canvas->focusedItem() == m_canvas->emptyTrashStop();
    return state;
}

void* SidebarEmptyTrashAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList SidebarEmptyTrashAccessible::actionNames() const
{
    return isStop() ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList{};
}

void SidebarEmptyTrashAccessible::doAction(const QString& actionName)
{
    if (actionName == QAccessibleActionInterface::pressAction() && isStop())
        emit m_canvas->emptyTrashClicked();
}
