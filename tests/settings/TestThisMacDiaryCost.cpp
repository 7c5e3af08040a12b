#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/ThisMacChangeRow.h"
#include "settings/ThisMacPrefsPane.h"
#include "support/TestRegistry.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr int kDiaryCostChanges = 5000;

// A diary of `count` changes; `variant` changes every row's texts.
QByteArray diaryCostBody(int count, int variant)
{
    QJsonArray changes;
    for (int i = 0; i < count; ++i)
        changes.append(QJsonObject{{"id", QStringLiteral("change-%1").arg(i)},
                                   {"what", QStringLiteral("Dock: autohide delay %1").arg(i + variant)},
                                   {"before", QString::number(i % 7)},
                                   {"was_unset", i % 11 == 0},
                                   {"after", QString::number((i + variant) % 5)},
                                   {"when", "2026-12-01T10:00:00Z"},
                                   {"verified", i % 3 != 0}});
    return QJsonDocument(QJsonObject{{"changes", changes}}).toJson(QJsonDocument::Compact);
}

} // namespace

// What the This Mac pane's diary costs the GUI thread: a long diary arrives and is shown in
// short turns, a reload keeps the rows it has, and a newer read replaces one under way.
class TestThisMacDiaryCost : public QObject
{
    Q_OBJECT
private:
    QByteArray m_bodies[2];
    int m_variant = 0;
    int m_firstDelayMs = 0;
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    std::unique_ptr<PreferencesViewModel> m_model;

    // Turns the event loop one turn at a time until `done`, checking what each turn did: no more
    // rows than a turn may make (the time a turn takes is measured by bench/kavo_bench_settings_lists).
    void turnUntil(ThisMacPrefsPane& pane, const std::function<bool()>& done)
    {
        QTimer wake;
        wake.start(20);
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 20000) {
            const int before = pane.changeRows().size();
            QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
            // A loaded machine can hand one turn both a reply and a due slice timer: what is
            // bounded is each box of rows, and a turn makes no more than those two.
            const QList<ThisMacChangeRow*> rows = pane.changeRows();
            QHash<QWidget*, int> madeInBox;
            for (qsizetype i = before; i < rows.size(); ++i)
                ++madeInBox[rows.at(i)->parentWidget()];
            for (const int made : std::as_const(madeInBox))
                QVERIFY2(made <= ThisMacPrefsPane::kChangeRowsPerTurn,
                         qPrintable(QStringLiteral("one box got %1 rows").arg(made)));
            QVERIFY2(madeInBox.size() <= 2, qPrintable(QStringLiteral("one turn made %1 boxes").arg(madeInBox.size())));
        }
        QVERIFY(done());
    }

private slots:
    void initTestCase()
    {
        m_bodies[0] = diaryCostBody(kDiaryCostChanges, 0);
        m_bodies[1] = diaryCostBody(kDiaryCostChanges, 1);
        m_server = std::make_unique<ScriptedHttpServer>([this](const ScriptedHttpServer::Request& request) {
            if (!request.target.contains("this_mac/changes"))
                return ScriptedHttpServer::json(200, "{}");
            ScriptedHttpServer::Response response = ScriptedHttpServer::json(200, m_bodies[m_variant % 2]);
            response.delayMs = std::exchange(m_firstDelayMs, 0);
            return response;
        });
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_server->baseUrl(), QStringLiteral("token"));
        m_endpoint->setState(BackendState::ready());
    }

    void init()
    {
        m_variant = 0;
        m_firstDelayMs = 0;
        m_model = std::make_unique<PreferencesViewModel>();
        QSignalSpy loaded(m_model.get(), &PreferencesViewModel::loadFinished);
        m_model->loadPreferences(m_endpoint.get());
        QVERIFY(loaded.wait(10000));
    }

    void aLongDiaryIsShownInShortTurns()
    {
        ThisMacPrefsPane pane(m_model.get(), PreferencesEnvironment{});
        pane.resize(640, 900);
        QSignalSpy listed(&pane, &ThisMacPrefsPane::changesLoadFinished);
        pane.show();
        turnUntil(pane, [&] { return listed.size() > 0; });
        QCOMPARE(pane.changes().size(), kDiaryCostChanges);
        // The turn that landed the list made the first rows.
        QVERIFY(!pane.changeRows().isEmpty());
        QCOMPARE(pane.changeRows().first()->change().id, QStringLiteral("change-0"));
        turnUntil(pane, [&] { return pane.changeRows().size() >= 60; });
        QTest::qWait(50);
        QCOMPARE(pane.changeRows().size(), 60);
        for (int i = 0; i < 60; ++i)
            QCOMPARE(pane.changeRows().at(i)->change(), pane.changes().at(i));
    }

    void aReloadKeepsItsRowsAndShowsTheNewTexts()
    {
        ThisMacPrefsPane pane(m_model.get(), PreferencesEnvironment{});
        pane.resize(640, 900);
        QSignalSpy listed(&pane, &ThisMacPrefsPane::changesLoadFinished);
        pane.show();
        QTRY_COMPARE_WITH_TIMEOUT(pane.changeRows().size(), 60, 20000);
        const QList<ThisMacChangeRow*> rows = pane.changeRows();

        m_variant = 1;
        pane.loadChanges();
        turnUntil(pane, [&] { return listed.size() == 2; });
        QCOMPARE(pane.changeRows(), rows);
        QCOMPARE(rows.first()->change().what, QStringLiteral("Dock: autohide delay 1"));
        QStringList texts;
        for (QLabel* label : rows.first()->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY2(texts.contains("Dock: autohide delay 1"), qPrintable(texts.join(" | ")));
        QVERIFY(texts.contains("now 1"));
        // Change 1 is verified, change 0 is not: the logout line follows the change.
        QVERIFY(rows.at(0)->findChild<QLabel*>("thisMacLogoutLine"));
        QVERIFY(!rows.at(1)->findChild<QLabel*>("thisMacLogoutLine"));
    }

    void aNewerReadReplacesOneUnderWay()
    {
        ThisMacPrefsPane pane(m_model.get(), PreferencesEnvironment{});
        QSignalSpy listed(&pane, &ThisMacPrefsPane::changesLoadFinished);
        // The first read (the pane's own, on showing) is answered late, with the old texts.
        m_firstDelayMs = 400;
        const int before = m_server->requestCount("this_mac/changes");
        pane.show();
        QTRY_COMPARE(m_server->requestCount("this_mac/changes"), before + 1);
        m_variant = 1;
        pane.loadChanges();
        QVERIFY(listed.wait(20000));
        QTest::qWait(600);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(pane.changes().first().what, QStringLiteral("Dock: autohide delay 1"));
    }
};

KAVO_TEST(TestThisMacDiaryCost)
#include "TestThisMacDiaryCost.moc"
