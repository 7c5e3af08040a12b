#include "knowledge/KnowledgeCorpusNavigatorColumn.h"
#include "knowledge/KnowledgeLibraryNavigatorPane.h"
#include "knowledge/KnowledgeLibraryView.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

// The add menu's keys pressed in the library column: each acts once, whether the window's menu
// bar binds the same key (the main window) or not (a window of its own), and never ambiguously.
class TestKnowledgeLibraryKeys : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    static QAction* addMenuItem(KnowledgeLibraryNavigatorPane* pane, const QString& title)
    {
        for (QAction* action : pane->addMenuButton()->menu()->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("Ambiguous shortcut"))); }

    void addMenuKeyActsOnce_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<bool>("withMenuBar");
        QTest::addColumn<bool>("barAfterShow");
        const QKeySequence addDocuments(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
        const QKeySequence newFolder(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
        QTest::newRow("add documents, menu bar") << "Add Documents…" << addDocuments << true << false;
        QTest::newRow("new folder, menu bar") << "New Folder" << newFolder << true << false;
        QTest::newRow("add documents, menu bar installed after") << "Add Documents…" << addDocuments << true << true;
        QTest::newRow("add documents, own window") << "Add Documents…" << addDocuments << false << false;
        QTest::newRow("new folder, own window") << "New Folder" << newFolder << false << false;
    }
    void addMenuKeyActsOnce()
    {
        QFETCH(QString, item);
        QFETCH(QKeySequence, key);
        QFETCH(bool, withMenuBar);
        QFETCH(bool, barAfterShow);
        auto model = m_standin.makeModel();
        QMainWindow window;
        QAction* barItem = nullptr;
        // As the application's menu binds its items: for the whole window.
        const auto installBar = [&] {
            barItem = window.menuBar()->addMenu(QStringLiteral("File"))->addAction(item);
            barItem->setShortcut(key);
            barItem->setShortcutContext(Qt::WindowShortcut);
        };
        if (withMenuBar && !barAfterShow)
            installBar();
        auto* column = new KnowledgeCorpusNavigatorColumn(model.get(), nullptr, &window);
        window.setCentralWidget(column);
        window.resize(600, 500);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (withMenuBar && barAfterShow) {
            installBar();
            QTRY_VERIFY(window.menuBar()->isVisible());
        }
        KnowledgeLibraryNavigatorPane* pane = column->libraryView()->navigator();
        QAction* paneItem = addMenuItem(pane, item);
        QVERIFY(paneItem);
        QSignalSpy paneTriggered(paneItem, &QAction::triggered);
        std::unique_ptr<QSignalSpy> barTriggered;
        if (barItem)
            barTriggered = std::make_unique<QSignalSpy>(barItem, &QAction::triggered);
        auto* outline = pane->findChild<QTreeView*>();
        QVERIFY(outline);
        outline->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(outline->hasFocus());

        QTest::keySequence(outline, key);
        if (withMenuBar) {
            QTRY_COMPARE(barTriggered->size(), 1);
            QCOMPARE(paneTriggered.size(), 0);
        } else {
            QTRY_COMPARE(paneTriggered.size(), 1);
        }
    }
};

KAVO_TEST(TestKnowledgeLibraryKeys)
#include "TestKnowledgeLibraryKeys.moc"
