#include "platform/FloatingPanelHints.h"
#include "quickpanel/QuickPanelWindow.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// The window manager's stacking of the managed windows, bottom to top.
QList<xcb_window_t> stackingOrder()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    const char* name = "_NET_CLIENT_LIST_STACKING";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(std::strlen(name)), name), nullptr);
    if (!atom)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    std::free(atom);
    QList<xcb_window_t> order;
    if (reply) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t)); ++i)
            order.append(windows[i]);
        std::free(reply);
    }
    return order;
}

bool stackedAbove(const QWidget& upper, const QWidget& lower)
{
    const QList<xcb_window_t> order = stackingOrder();
    const qsizetype up = order.indexOf(xcb_window_t(upper.winId()));
    const qsizetype down = order.indexOf(xcb_window_t(lower.winId()));
    return up >= 0 && down >= 0 && up > down;
}

} // namespace

// A question the main window asks while the quick panel is up, under a window manager: it stands
// over the panel, which otherwise hides it and leaves the application blocked unseen.
class TestModalsOverQuickPanelX11 : public QObject
{
    Q_OBJECT
private:
    WindowManager m_windowManager;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_windowManager.start(&error), qPrintable(error));
    }

    void aModalQuestionStandsOverThePanel_data()
    {
        QTest::addColumn<int>("modality");
        QTest::newRow("application modal") << int(Qt::ApplicationModal);
        QTest::newRow("window modal") << int(Qt::WindowModal);
    }

    void aModalQuestionStandsOverThePanel()
    {
        QFETCH(int, modality);
        QWidget main;
        main.setWindowTitle(QStringLiteral("Kavo"));
        main.setGeometry(80, 80, 640, 420);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        QuickPanelWindow panel;
        panel.setGeometry(60, 60, 700, 460);
        FloatingPanelHints::apply(&panel);
        panel.show();
        panel.raise();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTRY_VERIFY(stackedAbove(panel, main));

        QMessageBox box(QMessageBox::Warning, QStringLiteral("Move to Trash"), QStringLiteral("Move “Harbour survey” to the Trash?"),
                        QMessageBox::Cancel, &main);
        box.setWindowModality(Qt::WindowModality(modality));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(stackedAbove(box, panel));
        QTRY_COMPARE(QApplication::activeWindow(), &box);
        box.reject();

        // A window that asks nothing keeps its place under the panel.
        QWidget plain;
        plain.setGeometry(120, 120, 300, 200);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QTRY_VERIFY(stackingOrder().contains(xcb_window_t(plain.winId())));
        QVERIFY(stackedAbove(panel, plain));
    }
};

KAVO_X11_TEST(TestModalsOverQuickPanelX11)
#include "TestModalsOverQuickPanelX11.moc"
