#include "platform/AccessibleCover.h"

#include "platform/AccessibleGroup.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLatin1String>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <typeinfo>

namespace {

using AccessibleCover::Extent;

struct CoveringLayer
{
    QPointer<QWidget> layer;
    Extent extent = Extent::whole;
};

QList<CoveringLayer>& coveringLayers()
{
    static QList<CoveringLayer> layers;
    return layers;
}

void forgetDeletedLayers()
{
    coveringLayers().removeIf([](const CoveringLayer& known) { return !known.layer; });
}

bool covers(const QWidget* layer)
{
    return layer && layer->isVisible();
}

bool isStackedBefore(const QWidget* host, const QWidget* child, const QWidget* layer)
{
    const QObjectList& stacked = host->children();
    return stacked.indexOf(child) < stacked.indexOf(layer);
}

// Whether `child` of `host` lies beneath a layer over the whole of it that covers now: made or
// raised before it.
bool isCoveredChild(const QWidget* host, const QWidget* child)
{
    for (const CoveringLayer& known : std::as_const(coveringLayers())) {
        const QWidget* layer = known.layer;
        if (known.extent != Extent::whole || !layer || layer == child || layer->parentWidget() != host || !covers(layer))
            continue;
        if (isStackedBefore(host, child, layer))
            return true;
    }
    return false;
}

// The child of `host` that holds `widget` in its window, or none.
const QWidget* childOfHostHolding(const QWidget* host, const QWidget* widget)
{
    for (const QWidget* inside = widget; inside && !inside->isWindow(); inside = inside->parentWidget()) {
        if (inside->parentWidget() == host)
            return inside;
    }
    return nullptr;
}

QRect frameIn(const QWidget* host, const QWidget* widget)
{
    return QRect(widget->mapTo(host, QPoint(0, 0)), widget->size());
}

// Whether what shows of `widget` lies wholly within the frame of `pane`, which floats above it.
// One scrolled out of sight goes by its columns: scrolled back, it would show under the pane.
bool liesWhollyUnder(const QWidget* pane, const QWidget* widget)
{
    const QWidget* host = pane->parentWidget();
    const QWidget* beneath = childOfHostHolding(host, widget);
    if (!beneath || beneath == pane || !isStackedBefore(host, beneath, pane))
        return false;
    const QRect frame = pane->geometry();
    const QRect whole = frameIn(host, widget);
    QRect shown = whole;
    for (const QWidget* clip = widget->parentWidget(); clip && clip != host; clip = clip->parentWidget())
        shown &= frameIn(host, clip);
    if (shown.isEmpty())
        return !whole.isEmpty() && whole.left() >= frame.left() && whole.right() <= frame.right();
    return frame.contains(shown);
}

QList<const QWidget*> floatingPanes()
{
    QList<const QWidget*> panes;
    for (const CoveringLayer& known : std::as_const(coveringLayers())) {
        if (known.extent == Extent::part && covers(known.layer))
            panes.append(known.layer);
    }
    return panes;
}

bool isUnderAPane(const QWidget* widget)
{
    const QList<const QWidget*> panes = floatingPanes();
    return std::any_of(panes.cbegin(), panes.cend(), [widget](const QWidget* pane) { return liesWhollyUnder(pane, widget); });
}

// Whether `widget` lies beneath a pane (wholly under it or not): its element may list children
// the pane hides.
bool liesBeneathAPane(const QWidget* widget)
{
    for (const CoveringLayer& known : std::as_const(coveringLayers())) {
        const QWidget* pane = known.layer;
        if (known.extent != Extent::part || !pane)
            continue;
        const QWidget* host = pane->parentWidget();
        const QWidget* beneath = childOfHostHolding(host, widget);
        if (beneath && beneath != pane && isStackedBefore(host, beneath, pane))
            return true;
    }
    return false;
}

// Whether one of the children of `host` lies wholly under a floating pane now.
bool holdsAChildUnderAPane(const QWidget* host)
{
    const QList<QWidget*> children = host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(children.cbegin(), children.cend(), [](const QWidget* child) { return !child->isWindow() && isUnderAPane(child); });
}

bool hostsALayer(const QObject* host)
{
    return std::any_of(coveringLayers().cbegin(), coveringLayers().cend(),
                       [host](const CoveringLayer& known) { return known.layer && known.layer->parentWidget() == host; });
}

// The class of `host` whose element Qt makes as one that only holds the widget's children (a
// plain widget, a frame, a group box), with the role it gives; none where Qt's element for it
// is of another kind (a label, a scroll area, a list).
struct PlainContainer
{
    QLatin1String className;
    QAccessible::Role role = QAccessible::Client;
};

std::optional<PlainContainer> plainContainerOf(const QObject* host)
{
    static const PlainContainer kinds[] = {{QLatin1String("QGroupBox"), QAccessible::Grouping},
                                           {QLatin1String("QFrame"), QAccessible::Border},
                                           {QLatin1String("QWidget"), QAccessible::Client}};
    for (const QMetaObject* meta = host->metaObject(); meta; meta = meta->superClass()) {
        const QLatin1String name(meta->className());
        for (const PlainContainer& kind : kinds)
            if (name == kind.className)
                return kind;
        // Qt's own classes are named Q and a capital; the application's are not.
        if (name.size() > 1 && name.front() == QLatin1Char('Q') && QChar(name.at(1)).isUpper())
            return std::nullopt;
    }
    return std::nullopt;
}

class CoverHostAccessible;

QList<CoverHostAccessible*>& coverHostElements()
{
    static QList<CoverHostAccessible*> elements;
    return elements;
}

// A widget's element, read by a screen reader without the children a layer covers.
class CoverHostAccessible : public QAccessibleWidget
{
public:
    CoverHostAccessible(QWidget* host, QAccessible::Role role) : QAccessibleWidget(host, role)
    {
        coverHostElements().append(this);
    }
    ~CoverHostAccessible() override { coverHostElements().removeOne(this); }

    int childCount() const override { return int(uncoveredChildren().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAccessibleInterface*> children = uncoveredChildren();
        return index >= 0 && index < children.size() ? children.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return int(uncoveredChildren().indexOf(const_cast<QAccessibleInterface*>(child)));
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The topmost first: a point over the layer is the layer's.
        const QList<QAccessibleInterface*> children = uncoveredChildren();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            if (!(*it)->state().invisible && (*it)->rect().contains(x, y))
                return *it;
        }
        return nullptr;
    }

    QWidget* host() const { return widget(); }

    // A group box is heard by its title and checked state, as Qt's own element for it is.
    QString text(QAccessible::Text kind) const override
    {
        auto* box = qobject_cast<QGroupBox*>(widget());
        if (box && kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QString(box->title()).remove(QLatin1Char('&')).trimmed();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (auto* box = qobject_cast<QGroupBox*>(widget()); box && box->isCheckable()) {
            state.checkable = true;
            state.checked = box->isChecked();
        }
        return state;
    }

    // Whether the children a reader was last told of changed since; they are remembered as told.
    bool childrenChangedSinceTold()
    {
        QList<QObject*> objects;
        for (QAccessibleInterface* child : uncoveredChildren())
            objects.append(child->object());
        const bool changed = objects != m_told;
        m_told = objects;
        return changed;
    }

private:
    QList<QAccessibleInterface*> uncoveredChildren() const
    {
        QList<QAccessibleInterface*> children;
        // A host going (its window taken down as a layout switches) has no children to read.
        if (!isValid())
            return children;
        for (int index = 0, count = QAccessibleWidget::childCount(); index < count; ++index) {
            QAccessibleInterface* child = QAccessibleWidget::child(index);
            auto* widget = child ? qobject_cast<QWidget*>(child->object()) : nullptr;
            if (child && !(widget && (isCoveredChild(this->widget(), widget) || isUnderAPane(widget))))
                children.append(child);
        }
        return children;
    }

    QList<QObject*> m_told;
};

QAccessibleInterface* coverHostFactory(const QString& className, QObject* object)
{
    auto* host = qobject_cast<QWidget*>(object);
    if (!host)
        return nullptr;
    // Asked once per class up the hierarchy: a layer's parent for its own class only; a plain
    // container beneath a pane (a widget, a frame, a group box) only where nothing else made it
    // an element of its own, in the role Qt gives it.
    const bool ownClass = className == QLatin1String(object->metaObject()->className());
    const std::optional<PlainContainer> plain = plainContainerOf(host);
    if (ownClass && hostsALayer(host))
        return new CoverHostAccessible(host, plain ? plain->role : QAccessible::Client);
    // A frame or a group box is Qt's own element until a pane hides one of its children; one
    // marked as one element of its own keeps that mark's (its parent leaves it out when covered).
    if (AccessibleGroup::isMarked(host))
        return nullptr;
    const bool plainWidget = plain && plain->role == QAccessible::Client;
    if (plain && className == plain->className && liesBeneathAPane(host) && (plainWidget || holdsAChildUnderAPane(host)))
        return new CoverHostAccessible(host, plain->role);
    return nullptr;
}

// Tells a screen reader that the host's children changed: the covered ones went or came back.
void tellChildrenChanged(QWidget* host)
{
    if (!host || !QAccessible::isActive())
        return;
    // Nor is a host that is itself being taken down told of: it cannot be read any more.
    if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(host); !element || !element->isValid())
        return;
    QAccessibleEvent reordered(host, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
}

// The widget's element, made again as one that leaves the covered children out.
void remakeHostElement(QWidget* host)
{
    static const bool installed = [] {
        QAccessible::installFactory(coverHostFactory);
        return true;
    }();
    Q_UNUSED(installed);
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(host);
    // Qt's element of a plain container, or of a group box, which holds its children alike.
    const std::optional<PlainContainer> plain = plainContainerOf(host);
    const bool qtsOwn = known && (typeid(*known) == typeid(QAccessibleWidget)
                                  || (plain && plain->role == QAccessible::Grouping && !dynamic_cast<CoverHostAccessible*>(known)));
    if (qtsOwn) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
        tellChildrenChanged(host->parentWidget());
    }
}

// The containers beneath `pane` whose children it hides wholly, made before it came: read again
// as ones that leave those children out.
void remakeContainersUnder(const QWidget* pane, QWidget* container)
{
    const QRect frame = pane->geometry();
    const QWidget* host = pane->parentWidget();
    for (QObject* object : container->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child == pane || child->isWindow() || !child->isVisible())
            continue;
        if (liesWhollyUnder(pane, child)) {
            if (container != host)
                remakeHostElement(container);
            continue;
        }
        const QRect columns = frameIn(host, child);
        if (columns.right() >= frame.left() && columns.left() <= frame.right())
            remakeContainersUnder(pane, child);
    }
}

// Tells a screen reader of each element whose children changed as panes moved.
void tellChangedChildren()
{
    const QList<CoverHostAccessible*> elements = coverHostElements();
    for (CoverHostAccessible* element : elements) {
        if (element->isValid() && element->childrenChangedSinceTold())
            tellChildrenChanged(element->host());
    }
}

// Found by its name: it has no meta-object of its own to be cast to.
const char* const kLayerWatchName = "kavoAccessibleCoverWatch";

// Follows the layer's showing and hiding, which start and end its cover, and a pane's moves,
// which change what it hides.
class LayerWatch : public QObject
{
public:
    LayerWatch(QWidget* layer, Extent extent) : QObject(layer), m_host(layer->parentWidget()), m_extent(extent)
    {
        setObjectName(QLatin1String(kLayerWatchName));
        layer->installEventFilter(this);
    }
    // Gone with its layer's cover: ended, or the layer deleted (still shown while it goes).
    ~LayerWatch() override
    {
        QObject* layer = parent();
        coveringLayers().removeIf([layer](const CoveringLayer& known) { return !known.layer || known.layer == layer; });
        tellChildrenChanged(m_host);
        // Told once the turn is over: a pane goes with its window, whose widgets, half taken
        // down, cannot be read now; their elements are gone by then.
        if (m_extent == Extent::part)
            QTimer::singleShot(0, qApp, [] { tellChangedChildren(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (m_extent == Extent::whole && (type == QEvent::Show || type == QEvent::Hide))
            tellChildrenChanged(m_host);
        if (m_extent == Extent::part
            && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize))
            reviewOnceSettled();
        return QObject::eventFilter(watched, event);
    }

private:
    // Once per turn of the event loop, however many steps a pane's slide takes in it.
    void reviewOnceSettled()
    {
        if (m_reviewPending || !QAccessible::isActive())
            return;
        m_reviewPending = true;
        QTimer::singleShot(0, this, [this] {
            m_reviewPending = false;
            auto* pane = static_cast<QWidget*>(parent());
            if (m_host && covers(pane))
                remakeContainersUnder(pane, m_host);
            tellChangedChildren();
        });
    }

    QPointer<QWidget> m_host;
    Extent m_extent;
    bool m_reviewPending = false;
};

QObject* watchOf(QWidget* layer)
{
    return layer->findChild<QObject*>(QLatin1String(kLayerWatchName), Qt::FindDirectChildrenOnly);
}

} // namespace

void AccessibleCover::setCovering(QWidget* layer, bool covering, Extent extent)
{
    if (!layer || !layer->parentWidget())
        return;
    forgetDeletedLayers();
    if (!covering) {
        delete watchOf(layer); // ends the cover and tells the host its children came back
        return;
    }
    QList<CoveringLayer>& layers = coveringLayers();
    if (std::any_of(layers.cbegin(), layers.cend(), [layer](const CoveringLayer& known) { return known.layer == layer; }))
        return;
    layers.append({layer, extent});
    remakeHostElement(layer->parentWidget());
    new LayerWatch(layer, extent);
    tellChildrenChanged(layer->parentWidget());
    if (extent == Extent::part && covers(layer))
        remakeContainersUnder(layer, layer->parentWidget());
}

bool AccessibleCover::isCoveredWhole(const QWidget* widget)
{
    if (coveringLayers().isEmpty())
        return false;
    for (const QWidget* child = widget; child && !child->isWindow(); child = child->parentWidget()) {
        if (const QWidget* host = child->parentWidget(); host && isCoveredChild(host, child))
            return true;
    }
    return false;
}

bool AccessibleCover::isCovered(const QWidget* widget)
{
    return widget && !coveringLayers().isEmpty() && (isCoveredWhole(widget) || isUnderAPane(widget));
}

bool AccessibleCover::isWithinCover(const QWidget* widget)
{
    for (const QWidget* inside = widget; inside; inside = inside->parentWidget()) {
        const bool wholeLayer = std::any_of(coveringLayers().cbegin(), coveringLayers().cend(), [inside](const CoveringLayer& known) {
            return known.layer == inside && known.extent == Extent::whole;
        });
        if (wholeLayer && covers(inside))
            return true;
        if (inside->isWindow())
            break;
    }
    return false;
}
