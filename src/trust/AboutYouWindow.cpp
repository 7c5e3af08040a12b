#include "trust/AboutYouWindow.h"

#include "app/PythonBackend.h"
#include "design/ThemeController.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QPointer<PythonBackend> aboutYouBackend;
QPointer<ThemeController> aboutYouThemeController;

namespace {
QPointer<QWidget>& openWindow()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void showAboutYouWindow()
{
    if (QWidget* window = openWindow()) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    if (!aboutYouBackend) {
        QApplication::beep();
        return;
    }
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("AboutYouWindow");
    window->setWindowTitle(QObject::tr("About You"));
    window->resize(640, 560);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(QObject::tr("About You"), window));
    layout->addStretch();
    openWindow() = window;
    window->show();
}
