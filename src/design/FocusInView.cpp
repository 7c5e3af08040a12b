#include "design/FocusInView.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

namespace {

void focusInViewEnsure(QScrollArea* scroll, QWidget* focused, int margin)
{
    QWidget* content = scroll->widget();
    if (!focused || !content || !content->isAncestorOf(focused) || !focused->isVisible())
        return;
    scroll->ensureWidgetVisible(focused, margin, margin);
}

} // namespace

void keepFocusInView(QScrollArea* scroll, int margin)
{
    if (!scroll)
        return;
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll, margin](QWidget*, QWidget* now) {
        focusInViewEnsure(scroll, now, margin);
    });
}
