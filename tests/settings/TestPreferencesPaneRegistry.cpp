#include "app/PreferencesPage.h"
#include "app/PreferencesPane.h"
#include "settings/PreferencesPaneRegistry.h"
#include "settings/PreferencesView.h"
#include "support/TestRegistry.h"

#include <QListWidget>
#include <QSet>
#include <QTest>

Q_DECLARE_METATYPE(PreferencesPane)

// Every registered pane can be reached: from its sidebar row, and by searching its title or any
// of its keywords; and every pane has exactly one registration.
class TestPreferencesPaneRegistry : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PreferencesView> m_view;

    QListWidgetItem* sidebarRow(const QString& title) const
    {
        for (int row = 0; row < m_view->sidebarList()->count(); ++row) {
            QListWidgetItem* item = m_view->sidebarList()->item(row);
            if (item->text() == title && item->flags().testFlag(Qt::ItemIsSelectable))
                return item;
        }
        return nullptr;
    }

    static void addPaneRows()
    {
        QTest::addColumn<PreferencesPane>("pane");
        for (const PreferencesPaneRegistration& registration : preferencesPaneRegistrations())
            QTest::newRow(qPrintable(registration.pane.rawValue())) << registration.pane;
    }

private slots:
    void initTestCase()
    {
        m_view = std::make_unique<PreferencesView>(nullptr, nullptr, nullptr, PreferencesEnvironment{}, nullptr);
        m_view->resize(920, 720);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanupTestCase() { m_view.reset(); }

    void cleanup() { m_view->setSidebarFilter(QString()); }

    void everyPaneIsRegisteredOnce()
    {
        QList<PreferencesPane> registered;
        for (const PreferencesPaneRegistration& registration : preferencesPaneRegistrations()) {
            QVERIFY(registration.build);
            registered.append(registration.pane);
        }
        QCOMPARE(QSet<PreferencesPane>(registered.begin(), registered.end()).size(), registered.size());
        QCOMPARE(registered, PreferencesPane::allCases());
    }

    void reachableFromItsSidebarRow_data() { addPaneRows(); }
    void reachableFromItsSidebarRow()
    {
        QFETCH(PreferencesPane, pane);
        const PreferencesPane other = pane == PreferencesPane::General ? PreferencesPane::Profile : PreferencesPane::General;
        m_view->setSelectedPane(other);
        QListWidgetItem* row = sidebarRow(pane.title());
        QVERIFY2(row, qPrintable(pane.title()));
        m_view->sidebarList()->setCurrentItem(row);
        QCOMPARE(m_view->selectedPane(), pane);
        QWidget* shown = m_view->currentPaneView();
        QVERIFY(shown);
        // Its own view, not the stand-in an unregistered pane gets.
        QVERIFY(shown->metaObject() != &QWidget::staticMetaObject);
        // A page built on the page base is the page of the pane it was registered for.
        if (const auto* page = qobject_cast<const PreferencesPage*>(shown))
            QCOMPARE(page->pane(), pane);
    }

    void foundByItsTitleAndKeywords_data()
    {
        QTest::addColumn<PreferencesPane>("pane");
        QTest::addColumn<QString>("search");
        for (const PreferencesPaneRegistration& registration : preferencesPaneRegistrations()) {
            const PreferencesPane pane = registration.pane;
            const QString key = pane.rawValue();
            QTest::addRow("%s title", qPrintable(key)) << pane << pane.title();
            for (const QString& keyword : pane.searchKeywords())
                QTest::addRow("%s %s", qPrintable(key), qPrintable(keyword)) << pane << keyword.toUpper();
        }
    }
    void foundByItsTitleAndKeywords()
    {
        QFETCH(PreferencesPane, pane);
        QFETCH(QString, search);
        m_view->setSidebarFilter(search);
        QVERIFY2(m_view->sidebarPanes().contains(pane), qPrintable(search));
        QVERIFY(sidebarRow(pane.title()));
    }
};

KAVO_TEST(TestPreferencesPaneRegistry)
#include "TestPreferencesPaneRegistry.moc"
