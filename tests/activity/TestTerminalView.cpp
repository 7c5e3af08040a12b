#include "activity/TerminalState.h"
#include "activity/TerminalView.h"
#include "design/KavoLayout.h"
#include "design/MotionPreference.h"
#include "design/MotionSurfaceSwitch.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

void feedTerminal(TerminalState& state, const QString& text)
{
    state.appendPending(text);
    state.flushPending();
}

QString terminalSampleOutput()
{
    return QStringLiteral("$ ls -la ~/projects/kavo\n"
                          "total 48\n"
                          "drwxr-xr-x  9 user user 4096 Jan  2 10:14 .\n"
                          "-rw-r--r--  1 user user 1204 Jan  2 10:12 CMakeLists.txt\n"
                          "drwxr-xr-x  4 user user 4096 Jan  2 10:12 src\n"
                          "$ make test\n"
                          "[1/3] Building CXX object src/main.cpp.o\n"
                          "error: expected ';' after expression\n"
                          "make: *** [Makefile:12: test] Error 2\n");
}

} // namespace

class TestTerminalView : public QObject
{
    Q_OBJECT

private slots:
    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        TerminalState state;
        feedTerminal(state, terminalSampleOutput());
        TerminalView view(&state);
        KavoLayoutEnvironment::setLayout(&view, KavoLayout(layout));
        view.resize(720, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(50);
        const QString name = QStringLiteral("terminal-%1-%2").arg(appearance.suffix(), layout == int(KavoLayout::Modern) ? "modern" : "classic");
        QVERIFY(view.grab().save(shotPath(name)));
        view.filterField()->setText(QStringLiteral("error"));
        emit view.filterField()->textEdited(QStringLiteral("error"));
        QCOMPARE(view.output()->toPlainText(), QStringLiteral("error: expected ';' after expression\nmake: *** [Makefile:12: test] Error 2"));
        QVERIFY(view.grab().save(shotPath(name + QStringLiteral("-filtered"))));
    }

    void showsRowsIncrementally()
    {
        TerminalState state;
        TerminalView view(&state);
        QVERIFY(view.output()->toPlainText().isEmpty());
        feedTerminal(state, QStringLiteral("one\ntwo\n"));
        QCOMPARE(view.output()->toPlainText(), QStringLiteral("one\ntwo"));
        feedTerminal(state, QStringLiteral("\nthree\n"));
        QCOMPARE(view.output()->toPlainText(), QStringLiteral("one\ntwo\n\nthree"));
        QCOMPARE(view.output()->document()->blockCount(), 4);
        // At the line cap each flush drops as many old lines as it adds.
        QString many;
        for (int i = 0; i < TerminalState::maxLineCount; ++i)
            many += QStringLiteral("l%1\n").arg(i);
        feedTerminal(state, many);
        feedTerminal(state, QStringLiteral("last\n"));
        QCOMPARE(view.output()->document()->blockCount(), TerminalState::maxLineCount);
        QCOMPARE(view.output()->toPlainText(), state.exportText());
        state.clear();
        QVERIFY(view.output()->toPlainText().isEmpty());
        feedTerminal(state, QStringLiteral("after clear\n"));
        QCOMPARE(view.output()->toPlainText(), QStringLiteral("after clear"));
    }

    void copyAndExport()
    {
        TerminalState state;
        TerminalView view(&state);
        view.show();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        view.copyButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), QString()); // nothing shown: an empty copy

        feedTerminal(state, QStringLiteral("keep 1\ndrop\nkeep 2\n"));
        view.filterField()->setText(QStringLiteral("keep"));
        emit view.filterField()->textEdited(QStringLiteral("keep"));
        QCOMPARE(state.filterText(), QStringLiteral("keep"));
        QApplication::clipboard()->setText(QStringLiteral("before"));
        view.exportButton()->click();
        QVERIFY(view.isExportWarningShown());
        QCOMPARE(view.exportWarning()->text(), QStringLiteral("Terminal export may contain sensitive paths and stderr output."));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before")); // nothing before the answer
        QAbstractButton* cancel = nullptr;
        QAbstractButton* copyExport = nullptr;
        for (QAbstractButton* button : view.exportWarning()->buttons()) {
            if (button->text() == QLatin1String("Cancel"))
                cancel = button;
            if (button->text() == QLatin1String("Copy Export"))
                copyExport = button;
        }
        QVERIFY(cancel && copyExport);
        cancel->click();
        QTRY_VERIFY(!view.isExportWarningShown());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

        view.exportButton()->click();
        for (QAbstractButton* button : view.exportWarning()->buttons()) {
            if (button->text() == QLatin1String("Copy Export"))
                button->click();
        }
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("keep 1\nkeep 2"));
        QTRY_VERIFY(!view.isExportWarningShown());

        view.clearButton()->click();
        QVERIFY(state.completeLines().isEmpty());
        QCOMPARE(state.filterText(), QStringLiteral("keep")); // the filter stays
    }

    void toolbarControlsFitThePane_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("narrowest right pane") << 300 << false;
        QTest::newRow("half a small window") << 420 << false;
        QTest::newRow("wide") << 900 << true;
    }
    void toolbarControlsFitThePane()
    {
        QFETCH(int, width);
        QFETCH(bool, oneLine);
        TerminalState state;
        // The inspector holds its pane in a scroll area that keeps the pane at least as wide as
        // the pane's own minimum and scrolls only up and down.
        QScrollArea pane;
        pane.setFrameShape(QFrame::NoFrame);
        pane.setWidgetResizable(true);
        pane.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* view = new TerminalView(&state);
        pane.setWidget(view);
        pane.resize(width, 300);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const QList<QWidget*> controls{view->filterField(), view->autoScrollBox(), view->copyButton(),
                                       view->exportButton(), view->clearButton()};
        // Every control lies whole inside the pane at a width it reads at, none cut off at its edge.
        const auto shownWhole = [&pane](const QWidget* control) {
            const QRect shown(control->mapTo(pane.viewport(), QPoint(0, 0)), control->size());
            return control->isVisible() && pane.viewport()->rect().contains(shown)
                   && control->width() >= control->minimumSizeHint().width();
        };
        for (QWidget* control : controls)
            QTRY_VERIFY2(shownWhole(control), qPrintable(control->metaObject()->className()));
        const auto actionsBelowFilter = [view] {
            const int filterBottom = view->filterField()->mapTo(view, QPoint(0, view->filterField()->height())).y();
            return view->clearButton()->mapTo(view, QPoint(0, 0)).y() >= filterBottom;
        };
        QTRY_COMPARE(actionsBelowFilter(), !oneLine);
        const int clearTop = view->clearButton()->mapTo(view, QPoint(0, 0)).y();
        if (oneLine)
            QCOMPARE(view->filterField()->width(), 220);
        // The output still starts below the toolbar.
        QVERIFY(view->output()->mapTo(view, QPoint(0, 0)).y() >= clearTop + view->clearButton()->height());
    }

    void followsNewOutput_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("streamingAnimation");
        QTest::addColumn<bool>("animated");
        QTest::newRow("standard") << QStringLiteral("standard") << true << true;
        QTest::newRow("calm") << QStringLiteral("calm") << true << false;
        QTest::newRow("switch off") << QStringLiteral("vivid") << false << false;
    }
    void followsNewOutput()
    {
        QFETCH(QString, preference);
        QFETCH(bool, streamingAnimation);
        QFETCH(bool, animated);
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, preference);
        UserDefaults::standard().setValue(MotionSurfaceSwitches::key(MotionSurfaceSwitch::TerminalStreaming), streamingAnimation);
        TerminalState state;
        TerminalView view(&state);
        view.resize(500, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy scrolled(&view, &TerminalView::scrolledToBottom);
        QString lines;
        for (int i = 0; i < 100; ++i)
            lines += QStringLiteral("line %1\n").arg(i);
        feedTerminal(state, lines);
        QTRY_COMPARE(scrolled.size(), 1);
        QCOMPARE(scrolled.at(0).at(0).toBool(), animated);
        QScrollBar* bar = view.output()->verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());

        // A flush that leaves the row count as it was does not scroll; neither does output
        // while auto-scroll is off.
        view.setAutoScroll(false);
        QVERIFY(!view.autoScrollBox()->isChecked());
        bar->setValue(0);
        feedTerminal(state, QStringLiteral("more\n"));
        QTest::qWait(50);
        QCOMPARE(scrolled.size(), 1);
        QCOMPARE(bar->value(), 0);
        UserDefaults::standard().remove(MotionPreferenceStorage::key);
        UserDefaults::standard().remove(MotionSurfaceSwitches::key(MotionSurfaceSwitch::TerminalStreaming));
    }
};

KAVO_TEST(TestTerminalView)
#include "TestTerminalView.moc"
