#include "design/ReturnPressesFocusedButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVariant>
#include <QWidget>

void ReturnPressesFocusedButton::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application)
        || application->findChild<ReturnPressesFocusedButton*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new ReturnPressesFocusedButton(application));
}

namespace {

constexpr const char* kReturnKeptFromProperty = "_kavo_return_kept_from";

} // namespace

void ReturnPressesFocusedButton::keepReturnFrom(QAbstractButton* button)
{
    button->setProperty(kReturnKeptFromProperty, true);
}

bool ReturnPressesFocusedButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // The key reaches the button's parent only when the button left it unhandled.
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)
        || button->parentWidget() != watched || !button->isEnabled() || !button->isVisible())
        return QObject::eventFilter(watched, event);
    // Held down, the key presses once.
    if (!key->isAutoRepeat() && !button->property(kReturnKeptFromProperty).toBool())
        button->click();
    key->accept();
    return true;
}
