#include "app/PreferencesPage.h"
#include "app/PreferencesPane.h"
#include "app/PrefsPaneHeader.h"
#include "settings/PreferencesPaneLabels.h"
#include "settings/PreferencesPaneRegistry.h"
#include "settings/PreferencesView.h"
#include "support/TestRegistry.h"

#include <QHash>
#include <QLayout>
#include <QListWidget>
#include <QSet>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(PreferencesPane)

// Every registered pane can be reached: from its sidebar row, and by searching its title, any of
// its keywords or a label of its controls; and every pane has exactly one registration.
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

    // Every pane is a page of its own pane under one title line, the page frame's; Diagnostics
    // heads its column itself.
    void everyPaneIsAPageUnderItsTitle_data() { addPaneRows(); }
    void everyPaneIsAPageUnderItsTitle()
    {
        QFETCH(PreferencesPane, pane);
        const std::unique_ptr<QWidget> view(m_view->paneContent(pane));
        const auto* page = qobject_cast<const PreferencesPage*>(view.get());
        QVERIFY2(page, view->metaObject()->className());
        QCOMPARE(page->pane(), pane);
        const QList<PrefsPaneHeader*> titles = view->findChildren<PrefsPaneHeader*>(Qt::FindDirectChildrenOnly);
        if (pane == PreferencesPane::Diagnostics) {
            QVERIFY(titles.isEmpty());
            return;
        }
        QCOMPARE(titles.size(), 1);
        QCOMPARE(titles.first()->text(), pane.title());
        QCOMPARE(view->layout()->itemAt(0)->widget(), titles.first());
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

    // Read from the pane's own controls: a control added to a pane is found with no word
    // written anywhere else.
    void foundByALabelOfItsControls_data()
    {
        QTest::addColumn<PreferencesPane>("pane");
        QTest::addColumn<QString>("search");
        const QHash<PreferencesPane, QString> labels = {
            {PreferencesPane::Profile, "Assistant"},
            {PreferencesPane::You, "About You"},
            {PreferencesPane::General, "Show agent thinking"},
            {PreferencesPane::LLMs, "Use Exo engine"},
            {PreferencesPane::Network, "Allow agent to open URLs in my browser"},
            {PreferencesPane::Advanced, "Accept inbound webhooks"},
            {PreferencesPane::ThisMac, "Remember what changes on this computer"},
            {PreferencesPane::Audio, "Speak agent replies"},
            {PreferencesPane::Software, "Blessed Optional Software"},
            {PreferencesPane::Messaging, "Enable Discord bot"},
            {PreferencesPane::Heartbeats, "Suggest follow-ups after downloads"},
            {PreferencesPane::Plugins, "Installed plugins"},
            {PreferencesPane::Dashboard, "Global shortcut"},
            {PreferencesPane::Access, "Allow Kavo to control your apps"},
            {PreferencesPane::Mesh, "Remember mesh peer relationships"},
            {PreferencesPane::Kanban, "Allow agents to tag tasks mesh-eligible"},
            {PreferencesPane::Motion, "Smooth streaming reveal"},
            {PreferencesPane::MCP, "Enable connected tools for the agent"},
            {PreferencesPane::Knowledge, "Store original files"},
            {PreferencesPane::Abilities, "What each level means"},
            {PreferencesPane::Diagnostics, "Memory Knowledge Inspector SSE telemetry"},
        };
        for (const PreferencesPaneRegistration& registration : preferencesPaneRegistrations()) {
            const PreferencesPane pane = registration.pane;
            QVERIFY2(labels.contains(pane), qPrintable(pane.rawValue()));
            QTest::newRow(qPrintable(pane.rawValue())) << pane << labels.value(pane);
        }
    }
    void foundByALabelOfItsControls()
    {
        QFETCH(PreferencesPane, pane);
        QFETCH(QString, search);
        QVERIFY2(preferencesPaneLabels(pane).contains(search), qPrintable(preferencesPaneLabels(pane).join(" | ")));
        // Any part of it, in any case.
        const QString part = search.mid(search.size() / 4).toUpper();
        m_view->setSidebarFilter(part);
        QVERIFY2(m_view->sidebarPanes().contains(pane), qPrintable(part));
        QVERIFY(sidebarRow(pane.title()));
    }

    // A field is found by the label that names it: where the titles and keywords find nothing,
    // "api key" finds each pane that holds one.
    void aFieldIsFoundByItsName_data()
    {
        QTest::addColumn<PreferencesPane>("pane");
        QTest::addColumn<QString>("name");
        QTest::newRow("a form row's label") << PreferencesPane(PreferencesPane::LLMs) << QStringLiteral("API key");
        QTest::newRow("a field named by its title") << PreferencesPane(PreferencesPane::Network) << QStringLiteral("Tavily API key");
        QTest::newRow("a key field of its own") << PreferencesPane(PreferencesPane::Knowledge) << QStringLiteral("Firecrawl API key");
    }
    void aFieldIsFoundByItsName()
    {
        QFETCH(PreferencesPane, pane);
        QFETCH(QString, name);
        QVERIFY2(preferencesPaneLabels(pane).contains(name), qPrintable(preferencesPaneLabels(pane).join(" | ")));
        m_view->setSidebarFilter(QStringLiteral("api key"));
        QVERIFY2(m_view->sidebarPanes().contains(pane), qPrintable(pane.rawValue()));
    }
};

KAVO_TEST(TestPreferencesPaneRegistry)
#include "TestPreferencesPaneRegistry.moc"
