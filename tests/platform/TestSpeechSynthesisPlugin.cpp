#include "platform/PluginLibrary.h"
#include "platform/SpeechSynthesisPlugin.h"
#include "platform/SystemVoice.h"
#include "platform/SystemVoiceCatalog.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The system voices live in a plug-in loaded with their first use: without it no voice is listed
// and none starts speaking, and the app carries on.
class TestSpeechSynthesisPlugin : public QObject
{
    Q_OBJECT

    QStringList m_buildFolders;

private slots:
    void initTestCase() { m_buildFolders = PluginLibrary::searchFolders(); }

    void cleanup()
    {
        PluginLibrary::setSearchFolders(m_buildFolders);
        SpeechSynthesisPlugin::forgetForTesting();
    }

    void thePlugInOfThisBuildOpensAnEngine()
    {
        QVERIFY(SpeechSynthesisPlugin::isInstalled());
        const std::unique_ptr<SpeechSynthesisEngine> engine = SpeechSynthesisPlugin::openEngine();
        QVERIFY(engine);
        // Without a name it knows, the engine keeps its voice.
        const QStringList before = engine->voiceNames();
        engine->setVoiceNamed(QStringLiteral("no voice is called this"));
        QCOMPARE(engine->voiceNames(), before);
    }

    void withoutThePlugInNoVoiceIsListedOrSpeaks()
    {
        const QTemporaryDir empty;
        PluginLibrary::setSearchFolders({empty.path()});
        SpeechSynthesisPlugin::forgetForTesting();
        QVERIFY(!SpeechSynthesisPlugin::isInstalled());
        QVERIFY(!SpeechSynthesisPlugin::openEngine());
        QVERIFY(!SpeechSynthesisPlugin::notInstalledText().isEmpty());
        QCOMPARE(SystemVoiceCatalog::installedVoices().size(), 0);

        QtSystemVoice voice;
        QSignalSpy started(&voice, &SystemVoice::started);
        QSignalSpy cancelled(&voice, &SystemVoice::cancelled);
        voice.speak(QStringLiteral("Hello"), QStringLiteral("en_US:female1"));
        QVERIFY(!voice.isSpeaking());
        voice.stopImmediately();
        QVERIFY(!voice.isSpeaking());
        QCOMPARE(started.size(), 0);
        QCOMPARE(cancelled.size(), 0);
    }
};

KAVO_TEST(TestSpeechSynthesisPlugin)
#include "TestSpeechSynthesisPlugin.moc"
