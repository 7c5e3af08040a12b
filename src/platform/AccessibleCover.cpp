#include "platform/AccessibleCover.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QAccessibleWidget>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <typeinfo>

namespace {

QList<QPointer<QWidget>>& coveringLayers()
{
    static QList<QPointer<QWidget>> layers;
    return layers;
}

bool covers(const QWidget* layer)
{
    return layer && layer->isVisible();
}

// Whether `child` of `host` lies beneath a layer that covers now: made or raised before it.
bool isCoveredChild(const QWidget* host, const QWidget* child)
{
    const QObjectList& stacked = host->children();
    for (const QPointer<QWidget>& layer : std::as_const(coveringLayers())) {
        if (!layer || layer == child || layer->parentWidget() != host || !covers(layer))
            continue;
        if (stacked.indexOf(child) < stacked.indexOf(layer.data()))
            return true;
    }
    return false;
}

bool hostsALayer(const QObject* host)
{
    return std::any_of(coveringLayers().cbegin(), coveringLayers().cend(),
                       [host](const QPointer<QWidget>& layer) { return layer && layer->parentWidget() == host; });
}

// A parent of a covering layer, read by a screen reader without the children beneath the layer.
class CoverHostAccessible : public QAccessibleWidget
{
public:
    CoverHostAccessible(QWidget* host, QAccessible::Role role) : QAccessibleWidget(host, role) {}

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

private:
    QList<QAccessibleInterface*> uncoveredChildren() const
    {
        QList<QAccessibleInterface*> children;
        for (int index = 0, count = QAccessibleWidget::childCount(); index < count; ++index) {
            QAccessibleInterface* child = QAccessibleWidget::child(index);
            auto* widget = child ? qobject_cast<QWidget*>(child->object()) : nullptr;
            if (child && !(widget && isCoveredChild(this->widget(), widget)))
                children.append(child);
        }
        return children;
    }
};

QAccessibleInterface* coverHostFactory(const QString& className, QObject* object)
{
    auto* host = qobject_cast<QWidget*>(object);
    // Asked once per class up the hierarchy: answered for the widget's own class only.
    if (!host || className != QLatin1String(object->metaObject()->className()) || !hostsALayer(host))
        return nullptr;
    return new CoverHostAccessible(host, QAccessible::Client);
}

// Tells a screen reader that the host's children changed: the covered ones went or came back.
void tellChildrenChanged(QWidget* host)
{
    if (!host || !QAccessible::isActive())
        return;
    QAccessibleEvent reordered(host, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
}

// The host's element, made again as one that leaves the covered children out.
void remakeHostElement(QWidget* host)
{
    static const bool installed = [] {
        QAccessible::installFactory(coverHostFactory);
        return true;
    }();
    Q_UNUSED(installed);
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(host);
    if (known && typeid(*known) == typeid(QAccessibleWidget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

// Found by its name: it has no meta-object of its own to be cast to.
const char* const kLayerWatchName = "kavoAccessibleCoverWatch";

// Follows the layer's showing and hiding, which start and end its cover.
class LayerWatch : public QObject
{
public:
    explicit LayerWatch(QWidget* layer) : QObject(layer), m_host(layer->parentWidget())
    {
        setObjectName(QLatin1String(kLayerWatchName));
        layer->installEventFilter(this);
    }
    // Gone with its layer's cover: ended, or the layer deleted (still shown while it goes).
    ~LayerWatch() override
    {
        QObject* layer = parent();
        coveringLayers().removeIf([layer](const QPointer<QWidget>& known) { return !known || known == layer; });
        tellChildrenChanged(m_host);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            tellChildrenChanged(m_host);
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_host;
};

QObject* watchOf(QWidget* layer)
{
    return layer->findChild<QObject*>(QLatin1String(kLayerWatchName), Qt::FindDirectChildrenOnly);
}

} // namespace

void AccessibleCover::setCovering(QWidget* layer, bool covering)
{
    if (!layer || !layer->parentWidget())
        return;
    QList<QPointer<QWidget>>& layers = coveringLayers();
    layers.removeIf([](const QPointer<QWidget>& known) { return !known; });
    if (!covering) {
        delete watchOf(layer); // ends the cover and tells the host its children came back
        return;
    }
    if (layers.contains(layer))
        return;
    layers.append(layer);
    remakeHostElement(layer->parentWidget());
    new LayerWatch(layer);
    tellChildrenChanged(layer->parentWidget());
}

bool AccessibleCover::isCovered(const QWidget* widget)
{
    if (coveringLayers().isEmpty())
        return false;
    for (const QWidget* child = widget; child && !child->isWindow(); child = child->parentWidget()) {
        if (const QWidget* host = child->parentWidget(); host && isCoveredChild(host, child))
            return true;
    }
    return false;
}

bool AccessibleCover::isWithinCover(const QWidget* widget)
{
    for (const QWidget* inside = widget; inside; inside = inside->parentWidget()) {
        if (coveringLayers().contains(const_cast<QWidget*>(inside)) && covers(inside))
            return true;
        if (inside->isWindow())
            break;
    }
    return false;
}
