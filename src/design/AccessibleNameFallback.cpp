#include "design/AccessibleNameFallback.h"

#include "platform/AccessibleButton.h"
#include "platform/AccessibleComboBox.h"
#include "platform/AccessibleLineEdit.h"
#include "platform/AccessibleRole.h"
#include "platform/AccessibleScrollArea.h"
#include "platform/AccessibleSeparatorLine.h"
#include "platform/AccessibleTabBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QBoxLayout>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QModelIndex>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

// The name the rule gave a widget, to tell it from one its owner gave.
const char* const kFallbackNameProperty = "kavoFallbackAccessibleName";

bool namedByItsText(const QWidget* widget)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return !QString(button->text()).remove(QLatin1Char('&')).trimmed().isEmpty();
    return false;
}

bool isActionableControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QAbstractSlider*>(widget);
}

// The clear button Qt puts in a text field (setClearButtonEnabled) shows only its icon.
bool isLineEditClearButton(const QWidget* widget)
{
    const auto* button = qobject_cast<const QToolButton*>(widget);
    return button && qobject_cast<const QLineEdit*>(widget->parentWidget()) && button->defaultAction()
        && button->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction");
}

// A row holding a group of single choices (a segmented picker's buttons, radio buttons of
// their own): a screen reader names the choices by the group they are in.
bool isChoiceGroup(const QWidget* widget)
{
    if (widget->isWindow() || qobject_cast<const QAbstractButton*>(widget))
        return false;
    for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool single = button->isCheckable()
            && ((button->group() && button->group()->exclusive()) || button->autoExclusive());
        if (!single)
            return false;
    }
    return !widget->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

// A list a person chooses from: its rows are named by their text, the list by the box it is in.
bool isNamedList(const QWidget* widget)
{
    return qobject_cast<const QAbstractItemView*>(widget);
}

// A dialog the window manager shows without a title, which a screen reader would hear unnamed.
bool isUntitledDialog(const QWidget* widget)
{
    return qobject_cast<const QDialog*>(widget) && widget->isWindow() && widget->windowTitle().trimmed().isEmpty();
}

// The first text the dialog shows, its heading as a sighted user reads it.
QString dialogHeading(const QWidget* dialog)
{
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(dialog))
            continue;
        const QString text = label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())
                                 ? label->text()
                                 : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        if (const QString heading = QString(text).remove(QLatin1Char('&')).simplified(); !heading.isEmpty())
            return heading;
    }
    return {};
}

bool isMenu(const QWidget* widget)
{
    return qobject_cast<const QMenu*>(widget);
}

// The button a menu drops from, when it is that button's own menu.
const QAbstractButton* buttonOfMenu(const QWidget* menu)
{
    QWidget* parent = menu->parentWidget();
    if (auto* tool = qobject_cast<const QToolButton*>(parent); tool && tool->menu() == menu)
        return tool;
    if (auto* push = qobject_cast<const QPushButton*>(parent); push && push->menu() == menu)
        return push;
    return nullptr;
}

// A context menu the pointer asked for in this turn of the event loop: where, over which widget.
struct PointerContextMenuAsk
{
    QPointer<QWidget> widget;
    QPoint globalPosition;
};

PointerContextMenuAsk& pointerContextMenuAsk()
{
    static PointerContextMenuAsk ask;
    return ask;
}

// Notes a context menu asked for by the pointer, forgotten once the turn is over: the menu it
// asks for opens within it.
void notePointerContextMenuAsk(QObject* watched, const QEvent* event)
{
    const auto* asked = static_cast<const QContextMenuEvent*>(event);
    if (asked->reason() != QContextMenuEvent::Mouse || !watched->isWidgetType())
        return;
    pointerContextMenuAsk() = {static_cast<QWidget*>(watched), asked->globalPos()};
    QTimer::singleShot(0, qApp, [] { pointerContextMenuAsk() = {}; });
}

// The element a screen reader knows for `widget`: a list's, for the viewport it draws its rows in.
QAccessibleInterface* elementDrawnIn(QWidget* widget)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()); area && area->viewport() == widget)
        widget = area;
    return QAccessible::queryAccessibleInterface(widget);
}

QString nameOfRowOrControl(QAccessibleInterface* row, QAccessibleInterface* control)
{
    if (row && row != control)
        if (const QString name = row->text(QAccessible::Name).trimmed(); !name.isEmpty())
            return name;
    return control->text(QAccessible::Name).trimmed();
}

// What a context menu acts on: the row or control the pointer asked for it over, else the one
// the keys stand on outside `menu` (the row of a list they are on, else the control itself).
// What an open context menu was opened for, kept while it is open: by then the keys are in it.
const char* const kMenuActsOnProperty = "kavoMenuActsOn";

QString nameOfWhatMenuOpensFor(const QWidget* menu)
{
    // The widget asked may be a part drawn over the list (an overlay): its list names the row.
    const PointerContextMenuAsk& ask = pointerContextMenuAsk();
    for (QWidget* asked = ask.widget; asked && asked != menu && !asked->isWindow(); asked = asked->parentWidget()) {
        QAccessibleInterface* control = elementDrawnIn(asked);
        if (!control)
            continue;
        const QPoint at = ask.globalPosition;
        if (const QString name = nameOfRowOrControl(control->childAt(at.x(), at.y()), control); !name.isEmpty())
            return name;
    }
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == menu || menu->isAncestorOf(focused))
        return {};
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused);
    if (!element)
        return {};
    if (auto* view = qobject_cast<const QAbstractItemView*>(focused);
        view && view->currentIndex().isValid() && !element->focusChild()) {
        const QModelIndex current = view->currentIndex();
        const QString spoken = current.data(Qt::AccessibleTextRole).toString().trimmed();
        return spoken.isEmpty() ? current.data(Qt::DisplayRole).toString().simplified() : spoken;
    }
    return nameOfRowOrControl(element->focusChild(), element);
}

QString nameOfWhatMenuActsOn(QWidget* menu)
{
    if (!QAccessible::isActive())
        return {};
    if (!menu->isVisible())
        return nameOfWhatMenuOpensFor(menu);
    if (const QVariant kept = menu->property(kMenuActsOnProperty); kept.isValid())
        return kept.toString();
    const QString name = nameOfWhatMenuOpensFor(menu);
    menu->setProperty(kMenuActsOnProperty, name);
    return name;
}

// A menu closed is opened afresh for something else.
void forgetWhatMenuActedOn(QObject* watched, QEvent::Type type)
{
    if (type == QEvent::Hide && qobject_cast<QMenu*>(watched))
        watched->setProperty(kMenuActsOnProperty, QVariant());
}

// A menu opens as a window of its own, which Qt names by its window title only: a submenu is
// heard by its title, a button's menu by the button it drops from, and a context menu by what it
// acts on.
QString menuName(const QWidget* widget)
{
    const auto* menu = static_cast<const QMenu*>(widget);
    if (const QString title = QString(menu->title()).remove(QLatin1Char('&')).trimmed(); !title.isEmpty())
        return title;
    const QAbstractButton* button = buttonOfMenu(menu);
    if (!button)
        return nameOfWhatMenuActsOn(const_cast<QMenu*>(menu)); // notes what it opened for, nothing else
    if (const QString name = button->accessibleName().trimmed(); !name.isEmpty())
        return name;
    if (const QString text = QString(button->text()).remove(QLatin1Char('&')).trimmed(); !text.isEmpty())
        return text;
    return button->toolTip().trimmed();
}

QString plainLabelText(const QLabel* label)
{
    QString text = Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText
                       ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                       : label->text();
    text = text.remove(QLatin1Char('&')).simplified();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// The text of the label beside `widget` whose buddy it is; empty without one.
QString buddyLabelText(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return {};
    for (const QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->buddy() == widget)
            return plainLabelText(label);
    return {};
}

// Whether a label beside `widget` names it already (Qt reads a buddy among its siblings).
bool hasBuddyLabel(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return false;
    for (const QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->buddy() == widget)
            return true;
    return false;
}

// The layout under `layout` that holds `widget` itself.
QLayout* layoutHolding(QLayout* layout, const QWidget* widget)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return layout;
        if (QLayout* inner = layoutHolding(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

// The label drawn for `widget` in its row: a form row's label, or the one label before it in a
// row of its own (a label, room, the control).
QString labelOfRow(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    QLayout* layout = parent ? layoutHolding(parent->layout(), widget) : nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        auto* label = qobject_cast<QLabel*>(form->labelForField(const_cast<QWidget*>(widget)));
        return label ? plainLabelText(label) : QString();
    }
    auto* row = qobject_cast<QBoxLayout*>(layout);
    if (!row || (row->direction() != QBoxLayout::LeftToRight && row->direction() != QBoxLayout::RightToLeft))
        return {};
    const QLabel* only = nullptr;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* item = row->itemAt(i)->widget();
        if (item == widget)
            break;
        if (!item || item->isHidden())
            continue;
        auto* label = qobject_cast<QLabel*>(item);
        if (!label || only || label->buddy())
            return {};
        only = label;
    }
    return only ? plainLabelText(only) : QString();
}

// Whether `widget` is the one control among `others` without text of its own.
bool isTheOneUntitledControl(const QWidget* widget, const QList<QWidget*>& others)
{
    for (const QWidget* other : others) {
        if (other != widget && !other->isHidden() && isActionableControl(other) && !namedByItsText(other)
            && !widget->isAncestorOf(other))
            return false;
    }
    return true;
}

// The widgets laid out in `layout` and the layouts inside it.
QList<QWidget*> widgetsLaidOutIn(const QLayout* layout)
{
    QList<QWidget*> widgets;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            widgets << widget;
        else if (const QLayout* inner = item->layout())
            widgets << widgetsLaidOutIn(inner);
    }
    return widgets;
}

// The form row's label of the row layout holding `widget` (a key field, its state and its Clear
// button laid out as the field of one form row).
QString labelOfFormRowLayout(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    QLayout* row = parent ? layoutHolding(parent->layout(), widget) : nullptr;
    auto* form = row ? qobject_cast<QFormLayout*>(row->parent()) : nullptr;
    if (!form || !isTheOneUntitledControl(widget, widgetsLaidOutIn(row)))
        return {};
    auto* label = qobject_cast<QLabel*>(form->labelForField(row));
    return label ? plainLabelText(label) : QString();
}

// The label of the row `widget` is a field of, or of the row holding it when it is the one
// control there without text of its own (a key field beside its Clear button).
QString rowLabel(const QWidget* widget)
{
    if (const QString own = labelOfRow(widget); !own.isEmpty())
        return own;
    if (const QString formRow = labelOfFormRowLayout(widget); !formRow.isEmpty())
        return formRow;
    const QWidget* row = widget->parentWidget();
    if (!row || row->isWindow() || !isTheOneUntitledControl(widget, row->findChildren<QWidget*>()))
        return {};
    return labelOfRow(row);
}

// The combo box whose popup a list is: the popup is a window of its own, made the combo's child.
const QComboBox* comboOfPopupList(const QWidget* list)
{
    const QWidget* popup = list->window();
    return popup != list && (popup->windowFlags() & Qt::Popup) ? qobject_cast<const QComboBox*>(popup->parentWidget())
                                                               : nullptr;
}

// The title of the box a list is the one list of ("Download MLX Models" over its models).
QString boxTitleOfList(const QWidget* list)
{
    for (const QWidget* up = list->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        auto* box = qobject_cast<const QGroupBox*>(up);
        if (!box)
            continue;
        // A combo box's popup list lies in a window of its own.
        const QList<QAbstractItemView*> views = box->findChildren<QAbstractItemView*>();
        if (std::count_if(views.begin(), views.end(), [box](const QWidget* view) { return view->window() == box->window(); }) != 1)
            return {};
        return QString(box->title()).remove(QLatin1Char('&')).trimmed();
    }
    return {};
}

bool rewatches(QEvent::Type type)
{
    return type == QEvent::Polish || type == QEvent::Show || type == QEvent::ToolTipChange || type == QEvent::FocusIn;
}

// A button named by the rule that gains text while shown: Qt tells no event but the repaint, and
// the rule's name would hide the new text from a screen reader.
bool gainedText(QObject* watched, QEvent::Type type)
{
    if (type != QEvent::Paint)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    return button && namedByItsText(button) && button->property(kFallbackNameProperty).isValid();
}

// The tooltip a control had at its last change.
constexpr char kToldToolTipProperty[] = "_kavo_told_tooltip";

// A control without a description of its own is described by its tooltip or placeholder, and Qt
// tells a reader nothing when either changes: the reader would go on with the hint of the
// control's last state.
void tellDescriptionOfHint(QWidget* widget)
{
    if (!QAccessible::isActive() || !widget->accessibleDescription().isEmpty())
        return;
    QAccessibleEvent changed(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

// Qt sends the tooltip's change for every call, the same text again too: only a new text is told.
void tellDescriptionOfToolTip(QWidget* widget)
{
    const QVariant before = widget->property(kToldToolTipProperty);
    widget->setProperty(kToldToolTipProperty, widget->toolTip());
    if (before.isValid() && before.toString() == widget->toolTip())
        return;
    tellDescriptionOfHint(widget);
}

// A row holding single choices is heard as a group, whose name a screen reader says as the keys
// go into it ("Filter by run kind", then "All"); Qt's plain holder is passed over unsaid.
void showAsGroup(QWidget* row)
{
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
    if (element && element->role() == QAccessible::Client)
        AccessibleRole::showAs(row, QAccessible::Grouping);
}

} // namespace

void AccessibleNameFallback::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application)
        || application->findChild<AccessibleNameFallback*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    AccessibleButton::install();
    AccessibleComboBox::install();
    AccessibleLineEdit::install();
    AccessibleTabBar::install();
    AccessibleScrollArea::install();
    AccessibleSeparatorLine::install();
    application->installEventFilter(new AccessibleNameFallback(application));
    // Controls made before this ran are polished already.
    for (QWidget* widget : QApplication::allWidgets())
        apply(widget);
}

QString AccessibleNameFallback::fallbackName(const QWidget* widget)
{
    if (widget && isUntitledDialog(widget))
        return dialogHeading(widget);
    if (widget && isMenu(widget))
        return menuName(widget);
    if (widget && isChoiceGroup(widget))
        return hasBuddyLabel(widget) ? QString() : labelOfRow(widget);
    if (widget && isNamedList(widget)) {
        // A combo box's popup list is heard as the combo box it opened from.
        if (const QComboBox* combo = comboOfPopupList(widget)) {
            const QString comboName = combo->accessibleName().trimmed();
            return comboName.isEmpty() ? fallbackName(combo) : comboName;
        }
        return hasBuddyLabel(widget) ? QString() : boxTitleOfList(widget);
    }
    if (!widget || !isActionableControl(widget) || namedByItsText(widget) || hasBuddyLabel(widget))
        return {};
    if (isLineEditClearButton(widget))
        return QStringLiteral("Clear");
    // The field typed into in an editable combo box is heard as the combo box is named.
    if (auto* combo = qobject_cast<const QComboBox*>(widget->parentWidget()); combo && combo->lineEdit() == widget) {
        const QString comboName = combo->accessibleName().trimmed();
        if (!comboName.isEmpty())
            return comboName;
        if (const QString buddy = buddyLabelText(combo); !buddy.isEmpty())
            return buddy;
        if (const QString comboFallback = fallbackName(combo); !comboFallback.isEmpty())
            return comboFallback;
    }
    // The label drawn beside it, before what is written inside it; a button that acts (not a
    // switch) is not what the text before it in its row names ("Library", then its add button).
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button || button->isCheckable())
        if (const QString label = rowLabel(widget); !label.isEmpty())
            return label;
    // Text fields (this application's own composer among them) keep theirs in this property.
    const QString placeholder = widget->property("placeholderText").toString().trimmed();
    if (!placeholder.isEmpty())
        return placeholder;
    if (auto* combo = qobject_cast<const QComboBox*>(widget); combo && combo->isEditable() && combo->lineEdit()) {
        const QString comboPlaceholder = combo->lineEdit()->placeholderText().trimmed();
        if (!comboPlaceholder.isEmpty())
            return comboPlaceholder;
    }
    // A stepper's prefix ("Quality steps: ") is the label a sighted user reads in it.
    if (qobject_cast<const QAbstractSpinBox*>(widget)) {
        QString prefix = widget->property("prefix").toString().trimmed();
        if (prefix.endsWith(QLatin1Char(':')))
            prefix.chop(1);
        if (!prefix.trimmed().isEmpty())
            return prefix.trimmed();
    }
    return widget->toolTip().trimmed();
}

void AccessibleNameFallback::apply(QWidget* widget)
{
    if (!widget
        || !(isActionableControl(widget) || isUntitledDialog(widget) || isMenu(widget) || isChoiceGroup(widget)
             || isNamedList(widget)))
        return;
    if (isChoiceGroup(widget))
        showAsGroup(widget);
    const QString given = widget->property(kFallbackNameProperty).toString();
    const QString current = widget->accessibleName();
    if (!current.isEmpty() && current != given)
        return; // its owner named it
    const QString fallback = fallbackName(widget);
    widget->setProperty(kFallbackNameProperty, fallback.isEmpty() ? QVariant() : QVariant(fallback));
    if (current != fallback)
        widget->setAccessibleName(fallback);
}

bool AccessibleNameFallback::eventFilter(QObject* watched, QEvent* event)
{
    if ((rewatches(event->type()) && watched->isWidgetType()) || gainedText(watched, event->type()))
        apply(static_cast<QWidget*>(watched));
    if (event->type() == QEvent::ToolTipChange && watched->isWidgetType())
        tellDescriptionOfToolTip(static_cast<QWidget*>(watched));
    if (event->type() == QEvent::ContextMenu)
        notePointerContextMenuAsk(watched, event);
    forgetWhatMenuActedOn(watched, event->type());
    return QObject::eventFilter(watched, event);
}

void setAccessibleNameOnChange(QWidget* widget, const QString& name)
{
    if (widget && widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void setAccessibleDescriptionOnChange(QWidget* widget, const QString& description)
{
    if (widget && widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

void setPlaceholderTextTold(QLineEdit* field, const QString& placeholder)
{
    if (!field || field->placeholderText() == placeholder)
        return;
    field->setPlaceholderText(placeholder);
    // A field the rule named (by its placeholder, say) follows it; one named otherwise is described by it.
    if (!field->accessibleName().isEmpty() && field->accessibleName() == field->property(kFallbackNameProperty).toString())
        AccessibleNameFallback::apply(field);
    tellDescriptionOfHint(field);
}
