#include "platform/AccessibleGroup.h"

#include "platform/AccessibleElementRemake.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QObject>
#include <QWidget>

namespace {

const char* const kCombinesChildren = "kavoAccessibleCombinesChildren";
const char* const kHandsFocusToProxy = "kavoAccessibleHandsFocusToProxy";
const char* const kChangingText = "kavoAccessibleChangingText";

QHash<const QObject*, std::function<QString()>>& combinedTexts()
{
    static QHash<const QObject*, std::function<QString()>> texts;
    return texts;
}

class CombinedAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit CombinedAccessible(QWidget* widget)
        : QAccessibleWidget(widget, widget->property(kChangingText).toBool() ? QAccessible::EditableText : QAccessible::Grouping)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (widget()->property(kChangingText).toBool())
            state.readOnly = true;
        return state;
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && combinedTexts().contains(widget()))
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Read only, without a caret or a selection of its own.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString whole = wholeText();
        const int start = qBound(0, startOffset, int(whole.size()));
        return whole.mid(start, qMax(0, qMin(endOffset, int(whole.size())) - start));
    }
    using QAccessibleWidget::text;
    int characterCount() const override { return int(wholeText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString wholeText() const
    {
        const auto found = combinedTexts().constFind(widget());
        return found == combinedTexts().constEnd() ? QString() : (*found)();
    }
};

class FocusHolderAccessible : public QAccessibleWidget
{
public:
    explicit FocusHolderAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    QAccessible::State state() const override
    {
        QAccessible::State held = QAccessibleWidget::state();
        held.focusable = false;
        held.focused = false;
        return held;
    }
};

QAccessibleInterface* combinedFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kCombinesChildren).toBool())
        return new CombinedAccessible(widget);
    if (widget && widget->property(kHandsFocusToProxy).toBool())
        return new FocusHolderAccessible(widget);
    return nullptr;
}

void installFactoryOnce()
{
    static const bool installed = [] {
        QAccessible::installFactory(combinedFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

namespace AccessibleGroup {

void combineChildren(QWidget* widget)
{
    installFactoryOnce();
    if (!widget)
        return;
    widget->setProperty(kCombinesChildren, true);
    remakeAccessibleElementUnless<CombinedAccessible>(widget);
}

void combineChildren(QWidget* widget, std::function<QString()> wholeText)
{
    combineChildren(widget);
    if (!widget)
        return;
    if (!combinedTexts().contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { combinedTexts().remove(widget); });
    combinedTexts().insert(widget, std::move(wholeText));
}

void showAsChangingText(QWidget* widget, std::function<QString()> text)
{
    if (!widget)
        return;
    widget->setProperty(kChangingText, true);
    combineChildren(widget, std::move(text));
}

void tellTextChanged(QWidget* widget, const QString& before)
{
    if (!widget || !QAccessible::isActive())
        return;
    const auto found = combinedTexts().constFind(widget);
    const QString now = found == combinedTexts().constEnd() ? QString() : (*found)();
    if (now == before)
        return;
    QAccessibleTextUpdateEvent changed(widget, 0, before, now);
    QAccessible::updateAccessibility(&changed);
}

bool combinesChildren(const QWidget* widget)
{
    return widget && widget->property(kCombinesChildren).toBool();
}

bool isMarked(const QWidget* widget)
{
    return widget && (widget->property(kCombinesChildren).toBool() || widget->property(kHandsFocusToProxy).toBool());
}

void handFocusToProxy(QWidget* widget)
{
    installFactoryOnce();
    if (!widget)
        return;
    widget->setProperty(kHandsFocusToProxy, true);
    remakeAccessibleElementUnless<FocusHolderAccessible>(widget);
}

} // namespace AccessibleGroup
