#include "design/AccessibleNameFallback.h"

#include "platform/AccessibleComboBox.h"
#include "platform/AccessibleTabBar.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QBoxLayout>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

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

// The label of the row `widget` is a field of, or of the row holding it when it is the one
// control there without text of its own (a key field beside its Clear button).
QString rowLabel(const QWidget* widget)
{
    if (const QString own = labelOfRow(widget); !own.isEmpty())
        return own;
    const QWidget* row = widget->parentWidget();
    if (!row || row->isWindow())
        return {};
    for (const QWidget* other : row->findChildren<QWidget*>()) {
        if (other != widget && !other->isHidden() && isActionableControl(other) && !namedByItsText(other)
            && !widget->isAncestorOf(other))
            return {};
    }
    return labelOfRow(row);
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

} // namespace

void AccessibleNameFallback::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application)
        || application->findChild<AccessibleNameFallback*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    AccessibleComboBox::install();
    AccessibleTabBar::install();
    application->installEventFilter(new AccessibleNameFallback(application));
    // Controls made before this ran are polished already.
    for (QWidget* widget : QApplication::allWidgets())
        apply(widget);
}

QString AccessibleNameFallback::fallbackName(const QWidget* widget)
{
    if (widget && isUntitledDialog(widget))
        return dialogHeading(widget);
    if (widget && isChoiceGroup(widget))
        return hasBuddyLabel(widget) ? QString() : labelOfRow(widget);
    if (!widget || !isActionableControl(widget) || namedByItsText(widget) || hasBuddyLabel(widget))
        return {};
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
    if (!widget || !(isActionableControl(widget) || isUntitledDialog(widget) || isChoiceGroup(widget)))
        return;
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
    return QObject::eventFilter(watched, event);
}

void setAccessibleNameOnChange(QWidget* widget, const QString& name)
{
    if (widget && widget->accessibleName() != name)
        widget->setAccessibleName(name);
}
