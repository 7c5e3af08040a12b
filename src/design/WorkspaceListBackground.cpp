#include "design/WorkspaceListBackground.h"

#include <QAbstractScrollArea>

void WorkspaceListBackground::apply(QAbstractScrollArea* list, KavoLayout layout)
{
    if (layout != KavoLayout::Modern)
        return;
    list->setFrameShape(QFrame::NoFrame);
    list->viewport()->setAutoFillBackground(false);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    list->setPalette(palette);
    list->viewport()->setPalette(palette);
}
