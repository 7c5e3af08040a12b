#include "design/TabLeavesTextFields.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

const char* const kTabLeavesTextFieldsKey = "kavoTabLeavesTextFields";

bool passesTabOn(const QWidget* field)
{
    const QWidget* window = field->window();
    return window && (qobject_cast<const QDialog*>(window) || window->property(kTabLeavesTextFieldsKey).toBool());
}

} // namespace

void TabLeavesTextFields::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application)
        || application->findChild<TabLeavesTextFields*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new TabLeavesTextFields(application));
}

void TabLeavesTextFields::applyWithin(QWidget* window)
{
    if (window)
        window->setProperty(kTabLeavesTextFieldsKey, true);
}

bool TabLeavesTextFields::eventFilter(QObject* watched, QEvent* event)
{
    // Polished once it is first shown, when the window it lies in is known.
    if (event->type() == QEvent::Polish) {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(watched); plain && passesTabOn(plain))
            plain->setTabChangesFocus(true);
        else if (auto* rich = qobject_cast<QTextEdit*>(watched); rich && passesTabOn(rich))
            rich->setTabChangesFocus(true);
    }
    return QObject::eventFilter(watched, event);
}
