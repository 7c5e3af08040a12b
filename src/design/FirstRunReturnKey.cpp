#include "design/FirstRunReturnKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

void FirstRunReturnKey::install(QWidget* screen)
{
    if (screen && !screen->findChild<FirstRunReturnKey*>(QString(), Qt::FindDirectChildrenOnly))
        new FirstRunReturnKey(screen);
}

FirstRunReturnKey::FirstRunReturnKey(QWidget* screen)
    : QObject(screen), m_screen(screen)
{
    screen->installEventFilter(this);
}

bool FirstRunReturnKey::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_screen || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    QWidget* focus = QApplication::focusWidget();
    // A focused button took the key already (ReturnPressesFocusedButton); a check box or radio
    // button keeps Space to itself, and Return still means the default button.
    // The default button of the part that holds the focus: the nearest one around it, so a
    // screen still fading out beside it never answers.
    QWidget* around = focus && m_screen->isAncestorOf(focus) ? focus->parentWidget() : m_screen;
    for (; around; around = around == m_screen ? nullptr : around->parentWidget()) {
        for (QPushButton* candidate : around->findChildren<QPushButton*>()) {
            if (candidate->isDefault() && candidate->isVisible() && candidate->isEnabled()) {
                candidate->click();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
