#include "app/StaticBackendEndpoint.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickPanelComposerTextView.h"
#include "support/TestRegistry.h"

#include <QImage>
#include <QTest>
#include <QToolButton>

// Each of the quick panel's symbol buttons marks the keyboard's focus when it has it.
class TestQuickPanelFocusMarks : public QObject
{
    Q_OBJECT
private slots:
    void everyButtonMarksTheKeyboardFocus()
    {
        StaticBackendEndpoint backend;
        backend.setReady(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&backend, nullptr, &trigger);
        CompactQuickView view(&model, &backend);
        view.resize(560, 200);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        model.setText(QStringLiteral("hello")); // Send is offered once there is something to send
        view.refreshNow();
        QStringList unmarked;
        int buttons = 0;
        for (QToolButton* button : view.findChildren<QToolButton*>()) {
            if (!button->isVisible() || !button->isEnabled() || !(button->focusPolicy() & Qt::TabFocus))
                continue;
            ++buttons;
            view.composer()->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(view.composer()->hasFocus());
            const QImage without = button->grab().toImage();
            button->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(button->hasFocus());
            QCoreApplication::processEvents();
            if (button->grab().toImage() == without)
                unmarked << button->objectName();
        }
        QVERIFY(buttons >= 3);
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral(", "))));
    }
};

KAVO_TEST(TestQuickPanelFocusMarks)
#include "TestQuickPanelFocusMarks.moc"
