#include "dashboard/DashboardNewsFeedsEditorView.h"
#include "dashboard/DashboardViewModel.h"
#include "design/WindowFrameAutosaveModifier.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QPointer>
#include <QRect>
#include <QTest>
#include <QWidget>

// The news feeds editor's rows, validation messages and closing.
class TestDashboardNewsFeedsEditor : public QObject
{
    Q_OBJECT
private slots:
    void saveValidatesTheList_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("message");
        QTest::newRow("all blank") << QStringList{"  ", ""} << QStringLiteral("Add at least one feed URL.");
        QTest::newRow("no scheme") << QStringList{"example.org/rss"}
                                   << QStringLiteral("Each feed URL must start with http:// or https://");
        QTest::newRow("ftp") << QStringList{"ftp://example.org/rss"}
                             << QStringLiteral("Each feed URL must start with http:// or https://");
        QTest::newRow("duplicate before bad scheme")
            << QStringList{"https://a.example/rss", " https://a.example/rss ", "ftp://x"}
            << QStringLiteral("Duplicate feed URLs are not allowed.");
        QTest::newRow("case and slash differ") << QStringList{"https://a.example/rss", "HTTPS://a.example/rss/"} << QString();
    }

    void saveValidatesTheList()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, message);
        DashboardViewModel model;
        int closed = 0;
        DashboardNewsFeedsEditorView editor(&model, [&closed] { ++closed; });
        editor.restoreDefaults();
        while (editor.rows().size() > 1)
            editor.removeFeeds({editor.rows().last().id});
        editor.editRow(0, QString(), urls.first());
        for (int i = 1; i < urls.size(); ++i) {
            editor.addFeed();
            editor.editRow(i, QString(), urls.at(i));
        }
        editor.save();
        if (message.isEmpty()) {
            QVERIFY(!editor.errorMessage());
            QCOMPARE(closed, 1);
            QVERIFY(editor.isSaving());
        } else {
            QCOMPARE(editor.errorMessage().value_or(QString()), message);
            QCOMPARE(closed, 0);
            // Editing a cell clears the message.
            editor.editRow(0, QStringLiteral("x"), std::nullopt);
            QVERIFY(!editor.errorMessage());
        }
    }

    void rowsAddRemoveAndRestore()
    {
        DashboardViewModel model;
        DashboardNewsFeedsEditorView editor(&model, {});
        QCOMPARE(editor.rows().size(), 3);
        editor.removeFeeds({editor.rows().at(0).id, editor.rows().at(1).id, editor.rows().at(2).id});
        QCOMPARE(editor.errorMessage().value_or(QString()), QStringLiteral("Keep at least one feed."));
        QCOMPARE(editor.rows().size(), 3);
        editor.addFeed();
        QCOMPARE(editor.rows().last().title, QStringLiteral("New feed"));
        const QUuid keptFirst = editor.rows().at(0).id;
        const QUuid keptLast = editor.rows().at(3).id;
        editor.removeFeeds({editor.rows().at(1).id, editor.rows().at(2).id});
        QCOMPARE(editor.rows().size(), 2);
        QCOMPARE(editor.rows().at(0).id, keptFirst);
        QCOMPARE(editor.rows().at(1).id, keptLast);
        QVERIFY(!editor.errorMessage());
        for (int i = 0; i < 10; ++i)
            editor.addFeed();
        QCOMPARE(editor.rows().size(), qsizetype(DashboardNewsFeedsEditorView::kFeedLimit));
        editor.restoreDefaults();
        QCOMPARE(editor.rows().size(), 3);
        QCOMPARE(editor.rows().first().title, DashboardNewsFeedEntry::defaultFeeds().first().title);
    }

    void presentingAgainReplacesTheWindow()
    {
        DashboardViewModel model;
        QWidget panel;
        panel.show();
        DashboardNewsFeedsWindowController::present(&model, &panel);
        QPointer<QWidget> first = DashboardNewsFeedsWindowController::presentedWindow();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->parentWidget(), &panel);
        DashboardNewsFeedsWindowController::present(&model, &panel);
        QTRY_VERIFY(!first);
        QVERIFY(DashboardNewsFeedsWindowController::presentedWindow());
        DashboardNewsFeedsWindowController::presentedWindow()->close();
    }

    void theWindowOpensWhereItWasLeft()
    {
        DashboardViewModel model;
        QWidget panel;
        panel.show();
        DashboardNewsFeedsWindowController::present(&model, &panel);
        QPointer<QWidget> first = DashboardNewsFeedsWindowController::presentedWindow();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        const QRect moved(40, 30, 560, 360);
        first->setGeometry(moved);
        QTRY_COMPARE(first->geometry(), moved);
        first->close();
        QTRY_VERIFY(!first);
        QCOMPARE(WindowFrameAutosaveModifier::frameFromString(
                     UserDefaults::standard().value(QString::fromLatin1(DashboardNewsFeedsWindowController::frameAutosaveName)).toString()),
                 moved);

        DashboardNewsFeedsWindowController::present(&model, &panel);
        QWidget* again = DashboardNewsFeedsWindowController::presentedWindow();
        QVERIFY(again);
        QCOMPARE(again->geometry(), moved);
        again->close();
        UserDefaults::standard().remove(QString::fromLatin1(DashboardNewsFeedsWindowController::frameAutosaveName));
    }

    void rendersLightAndDark_data()
    {
        addAppearanceRows();
    }

    void rendersLightAndDark()
    {
        const RowAppearance appearance;
        DashboardViewModel model;
        DashboardNewsFeedsEditorView editor(&model, {});
        editor.editRow(0, QString(), QStringLiteral("ftp://nope"));
        editor.save();
        editor.resize(620, 420);
        QVERIFY(editor.grab().save(shotPath(QStringLiteral("dashboard-feeds-editor-") + appearance.suffix())));
    }
};

KAVO_TEST(TestDashboardNewsFeedsEditor)
#include "TestDashboardNewsFeedsEditor.moc"
