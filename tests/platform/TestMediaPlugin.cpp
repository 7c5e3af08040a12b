#include "platform/AudioCapture.h"
#include "platform/AudioClipPlayer.h"
#include "platform/MediaPlugin.h"
#include "platform/PluginLibrary.h"
#include "platform/WavAudio.h"
#include "support/TestRegistry.h"

#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

// Sound and video live in a plug-in loaded with their first use: without it the microphone, the
// speakers and the players say so or do nothing, and the app carries on.
class TestMediaPlugin : public QObject
{
    Q_OBJECT

    static WavAudio silentClip()
    {
        WavAudio clip;
        clip.sampleRate = 16000;
        clip.channels = 1;
        clip.bitsPerSample = 16;
        clip.pcm = QByteArray(3200, '\0');
        return clip;
    }

    QStringList m_buildFolders;

private slots:
    // The build's own plug-in folders, as the test program was started with.
    void initTestCase() { m_buildFolders = PluginLibrary::searchFolders(); }

    void cleanup()
    {
        PluginLibrary::setSearchFolders(m_buildFolders);
        MediaPlugin::forgetForTesting();
    }

    void withoutThePlugInSoundAndVideoAreUnavailable()
    {
        const QTemporaryDir empty;
        PluginLibrary::setSearchFolders({empty.path()});
        MediaPlugin::forgetForTesting();
        QVERIFY(!MediaPlugin::isInstalled());

        QtAudioCapture microphone;
        QCOMPARE(microphone.start(), std::optional<QString>(MediaPlugin::notInstalledText()));
        QVERIFY(!microphone.isRunning());
        QCOMPARE(microphone.sampleRate(), 0.0);

        QtAudioClipPlayer speakers;
        QVERIFY(!speakers.play(silentClip()));
        QVERIFY(!speakers.isPlaying());

        QObject owner;
        QVERIFY(!MediaPlugin::makePlayback(&owner));
        QVERIFY(!MediaPlugin::openVoiceRecorder());
    }

    void thePlugInOfThisBuildMakesPlayersThatGoWithTheirParent()
    {
        QVERIFY(MediaPlugin::isInstalled());
        auto parent = std::make_unique<QWidget>();
        MediaPlayback* playback = MediaPlugin::makePlayback(parent.get());
        QVERIFY(playback);
        QCOMPARE(playback->object()->parent(), parent.get());
        QVERIFY(playback->player());
        QVERIFY(playback->player()->audioOutput());
        QVERIFY(playback->player()->source().isEmpty());
        QVERIFY(!playback->isPlaying());
        QCOMPARE(playback->position(), 0);
        QWidget* picture = playback->makeVideoOutput(parent.get());
        QCOMPARE(picture->parentWidget(), parent.get());
        const QPointer<QObject> owner = playback->object();
        parent.reset();
        QVERIFY(!owner);
    }

    void thePlugInOfThisBuildOpensTheDevices()
    {
        QVERIFY(MediaPlugin::openMicrophone());
        QVERIFY(MediaPlugin::openClipOutput());
        const std::unique_ptr<MediaVoiceRecorder> recorder = MediaPlugin::openVoiceRecorder();
        QVERIFY(recorder);
        QVERIFY(!recorder->isRecording());
        bool written = false;
        recorder->stop([&written] { written = true; });
        QVERIFY(written);
    }
};

KAVO_TEST(TestMediaPlugin)
#include "TestMediaPlugin.moc"
