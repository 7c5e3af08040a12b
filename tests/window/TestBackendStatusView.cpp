#include "activity/ActivityItem.h"
#include "design/CanvasInspectorCover.h"
#include "support/AccessibilityEar.h"
#include "support/AccessibleControls.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "trust/DiagnosticsReport.h"
#include "window/BackendStatusView.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QDateTime kStatusViewTestDate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

ActivityItem statusViewTestItem(int index, const QString& summary, const QString& runID = {})
{
    ActivityItem item;
    item.source = QStringLiteral("agent");
    item.state = QStringLiteral("done");
    item.summary = summary;
    item.runID = runID;
    item.timestamp = kStatusViewTestDate.addSecs(index);
    return item;
}

// A main window in small: a sidebar button beside the workspace column, which shows the
// composer of a conversation while the backend is ready and the status view while it is not.
struct StatusViewWindow
{
    QWidget window;
    QPushButton* sidebar = new QPushButton(QStringLiteral("New conversation"), &window);
    QWidget* column = new QWidget(&window);
    QStackedLayout* stack = new QStackedLayout(column);
    QLineEdit* composer = new QLineEdit;
    int retries = 0;
    BackendStatusView* view = new BackendStatusView([this] { ++retries; }, {});

    StatusViewWindow()
    {
        composer->setPlaceholderText(QStringLiteral("Type a message..."));
        auto* row = new QVBoxLayout(&window);
        row->addWidget(sidebar);
        row->addWidget(column, 1);
        stack->addWidget(composer);
        stack->addWidget(view);
        window.resize(720, 560);
        window.show();
        window.activateWindow();
    }
    bool isActive() const { return QTest::qWaitForWindowActive(const_cast<QWidget*>(&window)); }
};

QString statusViewFocusName()
{
    QWidget* focus = QApplication::focusWidget();
    QAccessibleInterface* element = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    return element ? element->text(QAccessible::Name) : QString();
}

} // namespace

// The start-up and failure views of the main window's workspace and the support snippet
// behind "Copy support snippet".
class TestBackendStatusView : public QObject
{
    Q_OBJECT
private slots:
    void failureBannerShowsTheRedactedOutput()
    {
        int retries = 0;
        int copies = 0;
        BackendStatusView view([&] { ++retries; }, [&] { ++copies; });
        view.resize(720, 520);
        view.show();
        QVERIFY(!view.isShowingFailure());
        QCOMPARE(view.startingLabel()->text(), QStringLiteral("Starting backend..."));
        // A start that never fails builds no failure page.
        QVERIFY(!view.failureMessageLabel());
        QVERIFY(!view.errorOutputView());

        const QString output = QStringLiteral("Traceback in ") + QDir::homePath()
                               + QStringLiteral("/.kavo/app.py\nOPENAI_API_KEY=sk-abcdefghijklmnopqrstuvwx\n");
        view.showFailure(QStringLiteral("Backend crashed 3 times.\nTry Retry."), output);
        QVERIFY(view.isShowingFailure());
        QCOMPARE(view.failureMessageLabel()->text(), QStringLiteral("Backend crashed 3 times.\nTry Retry."));
        const QString shown = view.errorOutputView()->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("Traceback in ~/.kavo/app.py")));
        QVERIFY2(!shown.contains(QStringLiteral("sk-abcdefghijklmnopqrstuvwx")), qPrintable(shown));
        QVERIFY(view.errorOutputView()->isVisible());
        QVERIFY(view.errorOutputView()->isReadOnly());
        QVERIFY(view.errorOutputView()->maximumHeight() <= 160);

        QVERIFY(view.retryButton()->isDefault());
        QTest::keyClick(view.retryButton(), Qt::Key_Return);
        view.copySnippetButton()->click();
        QCOMPARE(retries, 1);
        QCOMPARE(copies, 1);
        QCOMPARE(view.copySnippetButton()->toolTip(),
                 QStringLiteral("Copy a redacted diagnostics snippet to share with support."));

        view.showFailure(QStringLiteral("No Python found."), QString());
        QVERIFY(!view.errorOutputView()->isVisible());
    }

    // The keys stand on one named control of the page shown, each move heard once by that
    // control's name; keys outside the workspace stay where they are.
    void keysLandOnANamedControl_data()
    {
        QTest::addColumn<QString>("keysIn");
        QTest::addColumn<QString>("heard");
        QTest::newRow("crash while typing") << "composer" << "Starting backend...";
        QTest::newRow("Retry pressed") << "retry" << "Starting backend...";
        QTest::newRow("keys in the sidebar") << "sidebar" << "New conversation";
    }
    void keysLandOnANamedControl()
    {
        QFETCH(QString, keysIn);
        QFETCH(QString, heard);
        StatusViewWindow w;
        QVERIFY(w.isActive());
        if (keysIn == QLatin1String("retry")) {
            w.composer->setFocus();
            w.view->showFailure(QStringLiteral("Backend crashed 3 times. Try Retry."), QString());
            w.stack->setCurrentWidget(w.view);
            QTRY_COMPARE(QApplication::focusWidget(), w.view->retryButton());
        } else {
            (keysIn == QLatin1String("composer") ? static_cast<QWidget*>(w.composer) : w.sidebar)->setFocus();
            QTRY_VERIFY(QApplication::focusWidget());
        }
        AccessibilityEar ear;
        if (keysIn == QLatin1String("retry")) {
            QTest::keyClick(w.view->retryButton(), Qt::Key_Space);
            QCOMPARE(w.retries, 1);
        }
        // The backend goes down (or restarts after Retry), then fails for good.
        w.view->showStarting();
        w.stack->setCurrentWidget(w.view);
        QTRY_COMPARE(statusViewFocusName(), heard);
        QVERIFY(QApplication::focusWidget()->isVisible());
        const int heardMoves = keysIn == QLatin1String("sidebar") ? 0 : 1;
        QTRY_COMPARE(ear.ofType(QAccessible::Focus).size(), heardMoves);
        for (const AccessibilityEar::Heard& move : ear.ofType(QAccessible::Focus))
            QCOMPARE(move.name, heard);

        w.view->showFailure(QStringLiteral("Backend crashed 3 times. Try Retry."), QString());
        QTRY_COMPARE(statusViewFocusName(), keysIn == QLatin1String("sidebar") ? heard : QStringLiteral("Retry"));
    }

    // Typing on the busy bar writes in the text field the workspace had the keys in, Space and
    // Return included whatever was pressed before; Tab still moves on. Keys that came from no
    // editable field write nowhere.
    void typingOnTheBusyBarGoesToTheFieldLeft_data()
    {
        QTest::addColumn<QString>("keysIn");
        QTest::addColumn<QString>("written");
        QTest::newRow("composer") << "composer" << "ab c";
        QTest::newRow("read-only field") << "read-only" << "";
        QTest::newRow("sidebar") << "sidebar" << "";
    }
    void typingOnTheBusyBarGoesToTheFieldLeft()
    {
        QFETCH(QString, keysIn);
        QFETCH(QString, written);
        StatusViewWindow w;
        QVERIFY(w.isActive());
        w.composer->setReadOnly(keysIn == QLatin1String("read-only"));
        int returns = 0;
        QObject::connect(w.composer, &QLineEdit::returnPressed, [&returns] { ++returns; });
        w.view->keepTypingFor(keysIn == QLatin1String("sidebar") ? static_cast<QWidget*>(w.sidebar) : w.composer);
        w.view->showStarting();
        w.stack->setCurrentWidget(w.view);
        w.view->startingBar()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w.view->startingBar());
        QTest::keyClicks(w.view->startingBar(), QStringLiteral("abx"));
        QTest::keyClick(w.view->startingBar(), Qt::Key_Backspace);
        QTest::keyClick(w.view->startingBar(), Qt::Key_Left); // a key of no use here changes nothing
        QTest::keyClicks(w.view->startingBar(), QStringLiteral(" c"));
        QTest::keyClick(w.view->startingBar(), Qt::Key_Return);
        QCOMPARE(w.composer->text(), written);
        QCOMPARE(returns, written.isEmpty() ? 0 : 1);
        QTest::keyClick(w.view->startingBar(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != w.view->startingBar());
        QCOMPARE(w.composer->text(), written);
    }

    // Both pages name every control a screen reader stops on, the error output among them.
    void everyStopIsNamed()
    {
        AccessibilityEar ear; // accessibility on, as with a screen reader
        StatusViewWindow w;
        w.view->showStarting();
        w.stack->setCurrentWidget(w.view);
        QVERIFY(w.isActive());
        QCOMPARE(AccessibleControls::unnamedActionable(w.view), QStringList());
        QCOMPARE(AccessibleControls::focusableContainers(w.view), QStringList());
        w.view->showFailure(QStringLiteral("Backend crashed 3 times. Try Retry."), QStringLiteral("cannot take the instance lock"));
        QCOMPARE(AccessibleControls::unnamedActionable(w.view), QStringList());
        QCOMPARE(AccessibleControls::focusableContainers(w.view), QStringList());
    }

    // The failure is heard once as an alert when it shows (not again at each refresh of the
    // window), and again for a failure after another start.
    void failureIsHeardOnceAsAnAlert()
    {
        StatusViewWindow w;
        QVERIFY(w.isActive());
        AccessibilityEar ear;
        w.view->showStarting();
        w.stack->setCurrentWidget(w.view);
        const QString message = QStringLiteral("Backend crashed 3 times. Try Retry.");
        w.view->showFailure(message, QStringLiteral("cannot take the instance lock"));
        w.view->showFailure(message, QStringLiteral("cannot take the instance lock"));
        QTRY_COMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().role, QAccessible::AlertMessage);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("Backend failed to start. Backend crashed 3 times. Try Retry."));
        w.view->showStarting();
        w.view->showFailure(message, QString());
        QTRY_COMPARE(ear.announcements().size(), 2);
    }

    // An inspector floating over the workspace's right part leaves the pages in sight whole.
    void pagesKeepClearOfAFloatingInspector()
    {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new BackendStatusView({}, {});
        layout->addWidget(view);
        column.resize(720, 560);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        CanvasInspectorCover::set(&column, 400);
        const auto freeRight = [view] { return view->width() - CanvasInspectorCover::coveredRight(view); };
        const auto rightEdge = [view](QWidget* part) { return part->mapTo(view, QPoint(part->width(), 0)).x(); };
        QTRY_VERIFY(rightEdge(view->startingLabel()) <= freeRight());
        QVERIFY(rightEdge(view->startingBar()) <= freeRight());
        view->showFailure(QStringLiteral("Backend crashed 3 times. Try Retry."), QStringLiteral("cannot take the lock"));
        QTRY_VERIFY(rightEdge(view->copySnippetButton()) <= freeRight());
        QVERIFY(rightEdge(view->failureMessageLabel()) <= freeRight());
        CanvasInspectorCover::set(&column, 0);
        QTRY_COMPARE(view->contentsMargins().right(), 0);
    }

    void rendersBothStates_data() { addAppearanceRows(); }

    void rendersBothStates()
    {
        RowAppearance look;
        BackendStatusView view({}, {});
        view.resize(720, 520);
        view.show();
        QVERIFY(view.grab().save(shotPath(QStringLiteral("backend-starting-") + look.suffix())));
        view.showFailure(QStringLiteral("The backend exited during start-up (status 1)."),
                         QStringLiteral("Traceback (most recent call last):\n  File \"kavo_backend.py\", line 3\n"
                                        "ModuleNotFoundError: No module named 'kavo_server'\n"));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("backend-failed-") + look.suffix())));
    }

    void regularReportListsTheLastEvents()
    {
        QList<ActivityItem> items;
        for (int i = 0; i < 61; ++i)
            items << statusViewTestItem(i, QStringLiteral("step %1").arg(i), i == 60 ? QStringLiteral("r-9") : QString());
        items[59].summary = QString(300, QLatin1Char('a'));
        const QString report = diagnosticsReport(QStringLiteral("0.9.3"), std::nullopt, QStringLiteral("ready"),
                                                 QStringLiteral("Tiny-Model"), items, kStatusViewTestDate);
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("Kavo diagnostics report (kavo-diagnostics-v1)"));
        QCOMPARE(lines.at(1), QStringLiteral("App: 0.9.3 (unknown)"));
        QCOMPARE(lines.at(2), QStringLiteral("Backend: ready"));
        QCOMPARE(lines.at(3), QStringLiteral("Active model: Tiny-Model"));
        QCOMPARE(lines.at(4), QStringLiteral("Generated: 2026-03-04T05:06:07Z"));
        QCOMPARE(lines.at(5), QString());
        QCOMPARE(lines.at(6), QStringLiteral("Recent activity (last 60 redacted events)"));
        QCOMPARE(lines.at(7), QString(61, QLatin1Char('-')));
        QCOMPARE(lines.at(8), QStringLiteral("[2026-03-04T05:06:08Z] agent/done: step 1"));
        QCOMPARE(lines.at(66), QString(QStringLiteral("[2026-03-04T05:07:06Z] agent/done: ")) + QString(240, QLatin1Char('a'))
                                   + QStringLiteral("\u2026"));
        QCOMPARE(lines.at(67), QStringLiteral("[2026-03-04T05:07:07Z] agent/done run=r-9: step 60"));
        QVERIFY(report.endsWith(QLatin1Char('\n')));

        const QString empty = diagnosticsReport(std::nullopt, std::nullopt, QStringLiteral("idle"), QString(), {},
                                                kStatusViewTestDate);
        QVERIFY(empty.contains(QStringLiteral("App: unknown (unknown)\nBackend: idle\nGenerated: ")));
        QVERIFY(empty.endsWith(QStringLiteral("(last 0 redacted events)\n") + QString(61, QLatin1Char('-'))
                               + QStringLiteral("\n(no recent events)\n")));
    }

    void failureReportCarriesTheRedactedOutput()
    {
        const QString report = backendFailureDiagnosticsReport(
            QStringLiteral("0.9.3"), QStringLiteral("42"), QStringLiteral("  token=abcdef123456 failed\n"),
            QStringLiteral("Authorization: Bearer abcdefghijklmnop\n"), kStatusViewTestDate);
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("Kavo diagnostics report (kavo-diagnostics-v1,backend-startup-failure)"));
        QCOMPARE(lines.at(1), QStringLiteral("App: 0.9.3 (42)"));
        QCOMPARE(lines.at(2), QStringLiteral("Backend: failed to start"));
        QCOMPARE(lines.at(5), QStringLiteral("Failure message:"));
        QCOMPARE(lines.at(6), QStringLiteral("token: [redacted] failed"));
        QCOMPARE(lines.at(8), QStringLiteral("Process stderr (redacted, best-effort; capped):"));
        QCOMPARE(lines.at(10), QStringLiteral("authorization: [redacted]"));

        const QString quiet = backendFailureDiagnosticsReport(std::nullopt, std::nullopt, QStringLiteral("x"), QString(),
                                                              kStatusViewTestDate);
        QVERIFY(quiet.endsWith(QStringLiteral("\n(no stderr captured)\n")));
        const QString capped = redactedDiagnosticsErrorOutput(QString(13000, QLatin1Char('e')));
        QCOMPARE(capped.size(), 12001);
        QVERIFY(capped.endsWith(QStringLiteral("\u2026")));
    }
};

KAVO_TEST(TestBackendStatusView)
#include "TestBackendStatusView.moc"
