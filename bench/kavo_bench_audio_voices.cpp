// Cost of the Audio pane's system voice list and samples: 1,000 installed voices gathered and
// sorted off the GUI thread, then shown in the pane (the GUI thread's share should stay under
// 16 ms), and a 60 s sample WAV from its bytes to playing (under 100 ms). Also the speech text of
// a long reply: splitting and packing a 100,000-character reply as the speak pipeline and the
// voice session do (under 20 ms).
#include "BenchFigures.h"
#include "app/PreferencesViewModel.h"
#include "platform/AudioClipPlayer.h"
#include "platform/SystemVoiceCatalog.h"
#include "platform/WavAudio.h"
#include "settings/AudioPrefsModel.h"
#include "settings/AudioPrefsPane.h"
#include "settings/AudioPrefsTexts.h"
#include "voice/TTSManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

QList<SystemVoiceInfo> benchVoices()
{
    QList<SystemVoiceInfo> voices;
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("voice %1").arg((i * 7919) % 1000);
        voices.append({QStringLiteral("en_US:") + name, name, i % 3 ? QStringLiteral("en-US") : QString()});
    }
    return voices;
}

// Runs the event loop until the model has shown its system voices (or 10 s passed).
void benchWaitForVoices(AudioPrefsModel* model)
{
    QEventLoop loop;
    QObject::connect(model, &AudioPrefsModel::appleVoicesLoaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

// A reply of `chars` characters: sentences of varied length and ending, some paragraphs, a few
// abbreviations and numbers.
QString benchReply(qsizetype chars)
{
    static const QStringList sentences{
        QStringLiteral("The meeting moved to Thursday at 3.30 p.m. in the small room."),
        QStringLiteral("Did you want me to book the train as well?"),
        QStringLiteral("I checked the three folders you named, and the report is in the second one, next to last year's draft!"),
        QStringLiteral("Dr. Rivera sent the figures: 12.5% up on the quarter, which is more than expected."),
        QStringLiteral("Short one."),
    };
    QString text;
    text.reserve(chars + 200);
    for (int i = 0; text.size() < chars; ++i) {
        text += sentences.at(i % sentences.size());
        text += i % 7 == 6 ? QStringLiteral("\n\n") : QStringLiteral(" ");
    }
    text.truncate(chars);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SystemVoiceCatalog::setSource(benchVoices);
    AudioClipPlayer::setFactory([] { return std::make_unique<ScriptedClipPlayer>(); });

    std::vector<double> sorts;
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QList<AppleVoiceEntry> entries = AudioPrefsTexts::appleVoiceEntries(SystemVoiceCatalog::installedVoices());
        sorts.push_back(double(timer.nsecsElapsed()) / 1e6);
        Q_UNUSED(entries);
    }

    std::vector<double> shows;
    PreferencesViewModel store;
    for (int run = 0; run < 10; ++run) {
        AudioPrefsPane pane(&store, PreferencesEnvironment{});
        pane.model()->loadFromPreferences();
        benchWaitForVoices(pane.model());
        // The GUI thread's part (CPU time, the worker's excluded): the list applied and the picker filled.
        const double started = BenchFigures::threadCpuMilliseconds();
        pane.model()->loadFromPreferences();
        benchWaitForVoices(pane.model());
        shows.push_back(BenchFigures::threadCpuMilliseconds() - started);
    }

    const QByteArray wav = WavAudio::encodeMono16(QVector<float>(16000 * 60, 0.1f), 16000);
    std::vector<double> starts;
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<WavAudio> clip = WavAudio::parse(wav);
        std::unique_ptr<AudioClipPlayer> player = AudioClipPlayer::make();
        if (clip)
            player->play(*clip);
        starts.push_back(double(timer.nsecsElapsed()) / 1e6);
        player->stop();
    }
    const QString reply = benchReply(100000);
    std::vector<double> splits;
    std::vector<double> packs;
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QStringList chunks = TTSManager::splitSentences(reply, 8);
        splits.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const QStringList pieces = TTSManager::packSentences(reply, 220, 6);
        packs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (chunks.isEmpty() || pieces.isEmpty())
            std::printf("the reply gave no speech text\n");
    }

    std::printf("1,000 voices gathered and sorted (worker): median %.3f ms, worst %.3f ms\n", BenchFigures::median(sorts),
                BenchFigures::worst(sorts));
    std::printf("1,000 voices shown (GUI thread CPU): median %.3f ms, worst %.3f ms\n", BenchFigures::median(shows),
                BenchFigures::worst(shows));
    std::printf("60 s sample WAV to playing: median %.3f ms, worst %.3f ms\n", BenchFigures::median(starts),
                BenchFigures::worst(starts));
    std::printf("100,000-character reply split into sentences (8 chunks): median %.3f ms, worst %.3f ms\n",
                BenchFigures::median(splits), BenchFigures::worst(splits));
    std::printf("100,000-character reply packed (220 characters, 6 pieces): median %.3f ms, worst %.3f ms (target < 20 ms)\n",
                BenchFigures::median(packs), BenchFigures::worst(packs));
    return 0;
}
