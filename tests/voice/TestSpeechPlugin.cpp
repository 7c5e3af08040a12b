#include "app/SourceTree.h"
#include "platform/PluginLibrary.h"
#include "platform/SpeechDecoderPlugin.h"
#include "platform/SpeechRecognizer.h"
#include "support/TestRegistry.h"
#include "voice/VoiceInputManager.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

// Speech recognition lives in a plug-in loaded with the first utterance: without it recognition
// is unavailable, dictation says so, and the app carries on.
class TestSpeechPlugin : public QObject
{
    Q_OBJECT

    static SpeechDecoderModel installedModel()
    {
        const QDir dir(SpeechRecognizer::modelDirectory());
        return {dir.filePath(QStringLiteral("en-us")).toLocal8Bit(), dir.filePath(QStringLiteral("en-us.lm.bin")).toLocal8Bit(),
                dir.filePath(QStringLiteral("cmudict-en-us.dict")).toLocal8Bit()};
    }

private slots:
    void cleanup()
    {
        PluginLibrary::setSearchFolders({buildTreePath()});
        SpeechDecoderPlugin::forgetForTesting();
    }

    void withoutThePlugInRecognitionIsUnavailable()
    {
        const QTemporaryDir empty;
        PluginLibrary::setSearchFolders({empty.path()});
        SpeechDecoderPlugin::forgetForTesting();
        QVERIFY(!SpeechDecoderPlugin::isInstalled());

        PocketSphinxRecognizer recognizer;
        QVERIFY(!recognizer.isAvailable());
        QSignalSpy failed(&recognizer, &SpeechRecognizer::failed);
        recognizer.startUtterance();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        QCOMPARE(failed.at(0).at(0).toString(), QString::fromLatin1(SpeechRecognizer::kDisabledDomain));
        QCOMPARE(failed.at(0).at(1).toInt(), SpeechRecognizer::kDisabledCode);
        QCOMPARE(failed.at(0).at(2).toString(), SpeechDecoderPlugin::notInstalledText());

        VoiceInputManager manager;
        QStringList failures;
        manager.onFailure = [&](const QString& text) { failures << text; };
        manager.startListening();
        QCOMPARE(manager.state(), VoiceInputManager::VoiceState::idle);
        QCOMPARE(failures, QStringList{"Speech recognition unavailable for this system or locale"});
    }

    void thePlugInOfThisBuildDecodes()
    {
        QVERIFY(SpeechDecoderPlugin::isInstalled());
        bool notInstalled = true;
        const std::unique_ptr<SpeechDecoder> decoder = SpeechDecoderPlugin::openDecoder(installedModel(), &notInstalled);
        QVERIFY(!notInstalled);
        QVERIFY(decoder);
        QVERIFY(decoder->startUtterance());
        const std::vector<qint16> silence(16000, 0);
        decoder->process(silence.data(), qsizetype(silence.size()));
        QVERIFY(!decoder->inSpeech());
        decoder->endUtterance();
        QCOMPARE(decoder->hypothesis(), QString());
    }

    void aModelThatDoesNotLoadOpensNoDecoder()
    {
        const QTemporaryDir empty;
        bool notInstalled = true;
        const QByteArray missing = QDir(empty.path()).filePath(QStringLiteral("none")).toLocal8Bit();
        QVERIFY(!SpeechDecoderPlugin::openDecoder({missing, missing, missing}, &notInstalled));
        QVERIFY(!notInstalled);
    }
};

KAVO_TEST(TestSpeechPlugin)
#include "TestSpeechPlugin.moc"
