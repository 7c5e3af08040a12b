#include "app/ModalDialogs.h"
#include "support/TestRegistry.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The root's children from bottom to top, as the X server stacks them (no window manager here).
QList<xcb_window_t> stackingBottomToTop()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    QList<xcb_window_t> windows;
    if (reply) {
        const xcb_window_t* children = xcb_query_tree_children(reply);
        windows = QList<xcb_window_t>(children, children + xcb_query_tree_children_length(reply));
        std::free(reply);
    }
    return windows;
}

bool isStackedAbove(const QWidget& upper, const QWidget& lower)
{
    const QList<xcb_window_t> order = stackingBottomToTop();
    const qsizetype upperIndex = order.indexOf(xcb_window_t(upper.winId()));
    const qsizetype lowerIndex = order.indexOf(xcb_window_t(lower.winId()));
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}

} // namespace

class TestModalDialogsX11 : public QObject
{
    Q_OBJECT
private:
    static std::unique_ptr<QWidget> shownWindow()
    {
        auto window = std::make_unique<QWidget>();
        window->resize(600, 400);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

private slots:
    void windowModalDialogIsTransientForItsWindow()
    {
        std::unique_ptr<QWidget> window = shownWindow();
        QVERIFY(window);
        auto* content = new QWidget(window.get());
        auto* dialog = new QDialog(content);
        makeDialogModalOver(dialog, content);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(dialog->windowHandle());
        QCOMPARE(dialog->windowHandle()->transientParent(), window->windowHandle());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    }

    void parentlessDialogBecomesTransientForTheWindow()
    {
        std::unique_ptr<QWidget> window = shownWindow();
        QVERIFY(window);
        QDialog dialog;
        makeDialogModalOver(&dialog, window.get());
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowHandle()->transientParent(), window->windowHandle());
        QCOMPARE(dialog.parentWidget(), window.get());
    }

    // With no window manager only the application restacks its windows.
    void dialogStaysAboveItsWindowWhenTheWindowIsRaised()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        std::unique_ptr<QWidget> window = shownWindow();
        QVERIFY(window);
        auto* dialog = new QDialog(window.get());
        dialog->resize(300, 200);
        makeDialogModalOver(dialog, window.get());
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTRY_VERIFY(isStackedAbove(*dialog, *window));

        window->raise();
        QTRY_VERIFY(isStackedAbove(*dialog, *window));
    }
};

KAVO_X11_TEST(TestModalDialogsX11)
#include "TestModalDialogsX11.moc"
