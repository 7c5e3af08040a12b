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
}
