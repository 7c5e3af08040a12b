#include "window/sidebar/SidebarRenameField.h"

#include <QKeyEvent>

SidebarRenameField::SidebarRenameField(QWidget* parent) : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("Title"));
    setFrame(false);
}

void SidebarRenameField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit cancelled();
        return;
    }
    QLineEdit::keyPressEvent(event);
    // QLineEdit lets Return go on to its parent: the list would also click its keyboard's row.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}
