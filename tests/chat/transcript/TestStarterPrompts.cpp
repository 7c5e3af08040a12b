#include "chat/transcript/ChatStarterPrompt.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>

class TestStarterPrompts : public QObject
{
    Q_OBJECT
private slots:
    void catalogues()
    {
        const QList<ChatHint>& hints = allChatHints();
        const QList<ChatStarterPrompt>& starters = allStarterPrompts();
        QCOMPARE(hints.size(), 38);
        QCOMPARE(starters.size(), 16);
        QSet<QString> hintIDs;
        for (const ChatHint& hint : hints) {
            QVERIFY(!hint.icon.isEmpty());
            hintIDs.insert(hint.id());
        }
        QCOMPARE(hintIDs.size(), 38);
        QCOMPARE(hints.first().icon, QStringLiteral("magnifyingglass"));
        QCOMPARE(hints.last().icon, QStringLiteral("antenna.radiowaves.left.and.right"));
        QCOMPARE(hints.at(4).text, QStringLiteral("Press Ctrl+K for the command palette — every action, searchable"));
        QCOMPARE(starters.at(3).title, QStringLiteral("Use a tool"));
        QCOMPARE(starters.at(3).action, StarterTapAction::grantFolder(QStringLiteral("Documents")));
        QCOMPARE(starters.at(1).action, StarterTapAction::requireFileAttachment());
        QCOMPARE(starters.at(14).action, StarterTapAction::grantFolder(QStringLiteral("Downloads")));
        QVERIFY(starters.at(14).prompt.contains(QStringLiteral("{folder}")));
    }

    void dashboardHintShowsTheStoredShortcut()
    {
        // Built once on first use; the default shortcut is "shift+option+d".
        const QString text = allChatHints().at(5).text;
        QVERIFY2(text.startsWith(QStringLiteral("Press ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Shift")) && text.contains(QStringLiteral("Alt"))
                     && text.contains(QStringLiteral("+D ")),
                 qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral(" for the Dashboard — vitals, weather, calendar, and news at a glance")));
    }

    void rotation_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("next");
        QTest::newRow("wraps at the end") << 607 << 0;
        QTest::newRow("negative") << -1 << 0;
        QTest::newRow("start") << 0 << 1;
        QTest::newRow("out of range") << 608 + 5 << 6;
        QTest::newRow("far negative") << -609 << 0;
    }
    void rotation()
    {
        QFETCH(int, counter);
        QFETCH(int, next);
        QCOMPARE(nextStarterRotation(counter), next);
    }

    void folderExplanations_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("subpath");
        QTest::addColumn<QString>("expected");
        const QString generic = QStringLiteral(
            "Kavo needs access to a folder before it can list files there. Choose a specific folder — not your "
            "entire home directory.");
        QTest::newRow("downloads") << 0 << "Downloads"
                                   << "Kavo needs access to your Downloads folder before it can list and organize "
                                      "files there.";
        QTest::newRow("documents") << 0 << "Documents"
                                   << "Kavo needs access to your Documents folder before it can list files there.";
        QTest::newRow("other folder") << 0 << "Pictures" << generic;
        QTest::newRow("no subpath") << 0 << QString() << generic;
        QTest::newRow("fill") << 1 << QString() << QString();
        QTest::newRow("attach") << 2 << QString() << QString();
        QTest::newRow("send") << 3 << QString() << QString();
    }
    void folderExplanations()
    {
        QFETCH(int, kind);
        QFETCH(QString, subpath);
        QFETCH(QString, expected);
        ChatStarterPrompt starter;
        starter.title = QStringLiteral("t");
        const std::optional<QString> path = subpath.isNull() ? std::nullopt : std::optional<QString>(subpath);
        switch (kind) {
        case 0: starter.action = StarterTapAction::grantFolder(path); break;
        case 1: starter.action = StarterTapAction::fillComposer(); break;
        case 2: starter.action = StarterTapAction::requireFileAttachment(); break;
        default: starter.action = StarterTapAction::sendWhenReady(); break;
        }
        QCOMPARE(folderAccessExplanation(starter).value_or(QString()), expected);
        QCOMPARE(folderAccessExplanation(starter).has_value(), kind == 0);
    }

    void equality()
    {
        QVERIFY(StarterTapAction::grantFolder(QStringLiteral("Documents"))
                != StarterTapAction::grantFolder(QStringLiteral("Downloads")));
        QVERIFY(StarterTapAction::grantFolder(QStringLiteral("Documents")) != StarterTapAction::grantFolder());
        QCOMPARE(StarterTapAction::grantFolder(), StarterTapAction::grantFolder(std::nullopt));
        ChatStarterPrompt a = allStarterPrompts().at(3);
        ChatStarterPrompt b = a;
        QCOMPARE(a, b);
        b.action = StarterTapAction::grantFolder();
        QVERIFY(!(a == b));
    }
};

KAVO_TEST(TestStarterPrompts)
#include "TestStarterPrompts.moc"
