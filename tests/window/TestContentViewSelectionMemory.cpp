#include "app/KavoHomePath.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/MainWindowFrame.h"
#include "window/MainChatInfluence.h"
#include "window/MLXDownloadProgress.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

// Selection memory and the small window functions: plain rules on defaults, payloads and paths.
class TestContentViewSelectionMemory : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void initialSelection_data()
    {
        QTest::addColumn<QString>("requested"); // "<none>" for no request
        QTest::addColumn<QString>("stored");    // "<none>" for no stored id
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("expected"); // "" for none
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("requested trimmed") << " b\n" << "c" << abc << "b";
        QTest::newRow("requested not listed, stored") << "zz" << "c" << abc << "c";
        QTest::newRow("stored not trimmed") << "<none>" << " c" << abc << "a";
        QTest::newRow("blank request, stored") << "  " << "b" << abc << "b";
        QTest::newRow("empty stored, unlisted request") << "zz" << "" << abc << "a";
        QTest::newRow("nothing listed") << "a" << "a" << QStringList{} << "";
    }

    void initialSelection()
    {
        QFETCH(QString, requested);
        QFETCH(QString, stored);
        QFETCH(QStringList, listed);
        QFETCH(QString, expected);
        if (stored != QLatin1String("<none>"))
            UserDefaults::standard().setValue(ConversationSelection::lastSelectedThreadKey, stored);
        QList<Conversation> conversations;
        for (const QString& id : listed)
            conversations.append(Conversation{id, id, QString()});
        const std::optional<QString> request =
            requested == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(requested);
        const std::optional<Conversation> chosen = ConversationSelection::initialSelection(conversations, request);
        QCOMPARE(chosen ? chosen->threadID : QString(), expected);
    }

    void rememberingAnEmptyIDRemovesTheKey()
    {
        ConversationSelection::rememberThread(QStringLiteral("t1"));
        QCOMPARE(UserDefaults::standard().stringValue(ConversationSelection::lastSelectedThreadKey), QStringLiteral("t1"));
        ConversationSelection::rememberThread(QString());
        QVERIFY(!UserDefaults::standard().contains(ConversationSelection::lastSelectedThreadKey));
    }

    void memoryInspectorMigrationRunsOnceAndKeepsAChoice()
    {
        UserDefaults& defaults = UserDefaults::standard();
        MainChatInfluence::migrateTurnInspectorDefaultOff();
        QCOMPARE(defaults.value(MainChatInfluence::showTurnInspectorKey), QVariant(false));
        QVERIFY(defaults.boolValue(MainChatInfluence::turnInspectorDefaultOffKey));
        defaults.setValue(MainChatInfluence::showTurnInspectorKey, true);
        MainChatInfluence::migrateTurnInspectorDefaultOff();
        QVERIFY(defaults.boolValue(MainChatInfluence::showTurnInspectorKey));
        defaults.remove(MainChatInfluence::turnInspectorDefaultOffKey);
        MainChatInfluence::migrateTurnInspectorDefaultOff(); // a user's true survives a first run too
        QVERIFY(defaults.boolValue(MainChatInfluence::showTurnInspectorKey));
    }

    void splitFramesAreCleared()
    {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setValue(QStringLiteral("NSSplitView Subview Frames KavoMainSplit"), QStringLiteral("x"));
        defaults.setValue(QStringLiteral("NSSplitView Subview Frames KavoMainSplit/right"), 3);
        defaults.setValue(QStringLiteral("nsSplitView Subview Frames KavoMainSplit"), 1);
        defaults.setValue(QStringLiteral("kavo_inspector_width"), 400);
        MainWindowFrame::clearMainSplitAutosaveFrames();
        QCOMPARE(defaults.keys().size(), 2);
        QVERIFY(defaults.contains(QStringLiteral("nsSplitView Subview Frames KavoMainSplit")));
        QVERIFY(defaults.contains(QStringLiteral("kavo_inspector_width")));
    }

    void downloadProgress_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<double>("expected"); // -1: none
        QTest::newRow("direct") << QByteArray("{\"download_progress\": 0.4}") << 0.4;
        QTest::newRow("above one") << QByteArray("{\"download_progress\": 1.7}") << 1.0;
        QTest::newRow("below zero") << QByteArray("{\"download_progress\": -2}") << 0.0;
        QTest::newRow("nested") << QByteArray("{\"download_progress\": \"x\", \"download\": {\"progress\": 0.25}}") << 0.25;
        QTest::newRow("nested text") << QByteArray("{\"download\": {\"progress\": \"half\"}}") << -1.0;
        QTest::newRow("nothing") << QByteArray("{\"download\": {}}") << -1.0;
    }

    void downloadProgress()
    {
        QFETCH(QByteArray, payload);
        QFETCH(double, expected);
        const std::optional<double> progress = mlxDownloadProgress(QJsonDocument::fromJson(payload).object());
        QCOMPARE(progress.value_or(-1.0), expected);
    }

    void pathsInsideKavoHome()
    {
        const QString home = QDir::homePath();
        QVERIFY(QDir().mkpath(home + "/.kavo/notes"));
        QVERIFY(QDir().mkpath(home + "/.kavo-other"));
        QVERIFY(QDir().mkpath(home + "/elsewhere"));
        QFile::remove(home + "/elsewhere/link");
        QVERIFY(QFile::link(home + "/.kavo/notes", home + "/elsewhere/link"));
        QVERIFY(isPathInsideKavoHome(QStringLiteral("~/.kavo")));
        QVERIFY(isPathInsideKavoHome(home + "/.kavo/notes"));
        QVERIFY(isPathInsideKavoHome(home + "/elsewhere/link"));
        QVERIFY(!isPathInsideKavoHome(home + "/.kavo-other"));
        QVERIFY(!isPathInsideKavoHome(home + "/.kavo/missing"));
        QVERIFY(!isPathInsideKavoHome(QString()));
        QVERIFY(!isPathInsideKavoHome(home + "/elsewhere"));
    }
};

KAVO_TEST(TestContentViewSelectionMemory)
#include "TestContentViewSelectionMemory.moc"
