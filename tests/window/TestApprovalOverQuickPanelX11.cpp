#include "chat/approvals/ShellConfirmPoller.h"
#include "platform/FloatingPanelHints.h"
#include "quickpanel/QuickPanelWindow.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"
#include "window/ApprovalPromptPresenter.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QList>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Counts the times a window is made the active one.
struct WindowActivations : QObject
{
    explicit WindowActivations(QWidget* window) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            ++count;
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
};

} // namespace

// A question the agent asks while the person types in the quick panel, under a window manager:
// it stands above the panel, where it is seen, holds the keys, and gives them back to the
// panel's field once answered.
class TestApprovalOverQuickPanelX11 : public QObject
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

    void aQuestionStandsAboveThePanelAndGivesItsKeysBack_data()
    {
        QTest::addColumn<bool>("panelFirst");
        QTest::newRow("asked once the panel is up") << true;
        QTest::newRow("the panel called up over a waiting question") << false;
    }

    void aQuestionStandsAboveThePanelAndGivesItsKeysBack()
    {
        QFETCH(bool, panelFirst);
        QWidget main;
        main.setWindowTitle(QStringLiteral("Kavo"));
        main.setGeometry(60, 60, 900, 600);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        QuickPanelWindow panel;
        auto* field = new QLineEdit(&panel);
        panel.embed(field);
        panel.setGeometry(260, 200, 520, 300);
        FloatingPanelHints::apply(&panel);
        ShellConfirmPoller poller;
        // The modern layout: without the panel the question would be the card inside the window.
        ApprovalPromptPresenter prompts(&poller, nullptr, &main, [] { return true; });
        const auto showPanel = [&] {
            panel.show();
            panel.raise();
            panel.activateWindow();
            prompts.setWorkingWindow(&panel);
        };
        if (panelFirst) {
            showPanel();
            QTRY_COMPARE(QApplication::activeWindow(), &panel);
            field->setFocus();
        }
        poller.readPendingReply(QJsonObject{{"request_id", "q1"}, {"type", "shell"}, {"command", "ls"}});
        if (!panelFirst) {
            QTRY_VERIFY(prompts.inlineApprovalConfirm().has_value());
            showPanel();
        }
        QTRY_COMPARE(prompts.shownPrompt(), ApprovalPromptPresenter::Prompt::shellSheet);
        QWidget* question = prompts.shownDialog();
        QVERIFY(QTest::qWaitForWindowExposed(question));
        QTRY_VERIFY(windowStackedAbove(*question, panel));
        QTRY_COMPARE(QApplication::activeWindow(), question);
        // A person answers once the window manager is done with the question it just mapped.
        QVERIFY(windowManagerCaughtUp(panel));
        // The panel's content grows as the agent goes on: the question stays above it.
        panel.resize(520, 420);
        QTest::qWait(100);
        QVERIFY(windowStackedAbove(*question, panel));

        // From the answer on, the main window under the panel is never made the active one, not
        // even for a moment: the keys and the activation go back to the panel.
        QList<QWidget*> activated;
        const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, this, [&activated](QWidget*, QWidget*) {
            if (QWidget* active = QApplication::activeWindow(); activated.isEmpty() || activated.last() != active)
                activated << active;
        });
        const auto watchGuard = qScopeGuard([watch] { disconnect(watch); });
        WindowActivations mainActivations(&main);
        QSignalSpy delivered(&poller, &ShellConfirmPoller::answerDelivered);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // refuses
        QTRY_VERIFY(prompts.shownPrompt() != ApprovalPromptPresenter::Prompt::shellSheet);
        // No backend takes the answer here: once the delivery has given up, the alert saying so
        // comes, also above the panel.
        QTRY_COMPARE(delivered.count(), 1);
        if (!delivered.first().at(2).toBool()) {
            QCOMPARE(prompts.shownPrompt(), ApprovalPromptPresenter::Prompt::deliveryError);
            QTRY_VERIFY(windowStackedAbove(*prompts.shownDialog(), panel));
            QTRY_COMPARE(QApplication::activeWindow(), prompts.shownDialog());
            QVERIFY(windowManagerCaughtUp(panel));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QTRY_COMPARE(prompts.shownPrompt(), ApprovalPromptPresenter::Prompt::none);
        QTRY_COMPARE(QApplication::activeWindow(), &panel);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // Later activations the window manager would make are let come.
        QTest::qWait(300);
        QCOMPARE(QApplication::activeWindow(), &panel);
        QVERIFY2(!activated.contains(&main) && mainActivations.count == 0,
                 qPrintable(QStringLiteral("the main window was activated %1 times").arg(mainActivations.count)));
        prompts.setWorkingWindow(nullptr);
    }
};

KAVO_X11_TEST(TestApprovalOverQuickPanelX11)
#include "TestApprovalOverQuickPanelX11.moc"
