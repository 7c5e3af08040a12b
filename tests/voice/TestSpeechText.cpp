#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "voice/TTSManager.h"

#include <QJsonDocument>
#include <QTest>

// Sentence splitting and packing, synthesis bodies, error texts and the engine choice.
class TestSpeechText : public QObject
{
    Q_OBJECT

private slots:
    void splitSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxChunks");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("spaces and a fragment") << QStringLiteral("One here.  \nTwo  there! and a tail") << 8
                                               << QStringList{"One here.", "Two there!", "and a tail"};
        QTest::newRow("decimal point") << QStringLiteral("Pi is 3.14 today. Yes.") << 8
                                       << QStringList{"Pi is 3.14 today.", "Yes."};
        QTest::newRow("ellipsis") << QStringLiteral("Wait... then go.") << 8 << QStringList{"Wait...", "then go."};
        QTest::newRow("question and exclamation") << QStringLiteral("Really?! Yes.") << 8
                                                  << QStringList{"Really?!", "Yes."};
        QTest::newRow("overflow joined") << QStringLiteral("A. B. C. D.") << 2 << QStringList{"A.", "B. C. D."};
        QTest::newRow("blank") << QStringLiteral(" \n\t ") << 8 << QStringList{};
        QTest::newRow("no limit") << QStringLiteral("A.  B.") << 0 << QStringList{"A. B."};
        QTest::newRow("no terminator") << QStringLiteral("just words") << 8 << QStringList{"just words"};
    }

    void splitSentences()
    {
        QFETCH(QString, text);
        QFETCH(int, maxChunks);
        QFETCH(QStringList, expected);
        QCOMPARE(TTSManager::splitSentences(text, maxChunks), expected);
    }

    void packSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<int>("maxPieces");
        QTest::addColumn<QStringList>("expected");
        const QString shortSentence = QStringLiteral("Hi.");
        const QString longSentence = QStringLiteral("This sentence is 26 chars.");
        QTest::newRow("short piece takes the next") << shortSentence + " " + longSentence << 20 << 6
                                                    << QStringList{shortSentence + " " + longSentence};
        const QString fifteen = QStringLiteral("Fifteen chars..");
        QTest::newRow("two of fifteen") << QStringLiteral("Fifteen chars.. Fifteen chars..") << 20 << 6
                                        << QStringList{fifteen, fifteen};
        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten << QStringLiteral("Sentence number %1 is long enough.").arg(i);
        QStringList packed = ten.mid(0, 5);
        packed << ten.mid(5).join(' ');
        QTest::newRow("ten pieces into six") << ten.join(' ') << 20 << 6 << packed;
        QTest::newRow("no width splits") << QStringLiteral("A. B. C.") << 0 << 2 << QStringList{"A.", "B. C."};
        QTest::newRow("packs to width") << QStringLiteral("One. Two. Three.") << 220 << 6
                                        << QStringList{"One. Two. Three."};
    }

    void packSentences()
    {
        QFETCH(QString, text);
        QFETCH(int, maxChars);
        QFETCH(int, maxPieces);
        QFETCH(QStringList, expected);
        QCOMPARE(TTSManager::packSentences(text, maxChars, maxPieces), expected);
    }

    void requestBodies_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("mlx defaults") << "mlx_audio" << QByteArray("{}")
                                      << QByteArray("{\"text\":\"Hi.\",\"tts_engine\":\"mlx_audio\",\"voice\":\"\",\"speed\":1}");
        QTest::newRow("mlx set") << "mlx_audio" << QByteArray("{\"mlx_audio_voice\":\"v\",\"mlx_audio_speed\":1.5}")
                                 << QByteArray("{\"text\":\"Hi.\",\"tts_engine\":\"mlx_audio\",\"voice\":\"v\",\"speed\":1.5}");
        QTest::newRow("chatterbox without voice") << "chatterbox" << QByteArray("{}") << QByteArray();
        QTest::newRow("chatterbox empty voice") << "chatterbox" << QByteArray("{\"chatterbox_voice\":\"\"}")
                                                << QByteArray();
        QTest::newRow("chatterbox") << "chatterbox" << QByteArray("{\"chatterbox_voice\":\"me\",\"chatterbox_allow_tags\":1}")
                                    << QByteArray("{\"text\":\"Hi.\",\"tts_engine\":\"chatterbox\",\"voice\":\"me\",\"variant\":\"turbo\",\"language_id\":\"en\",\"allow_tags\":false}");
        QTest::newRow("supertonic defaults") << "supertonic" << QByteArray("{}")
                                             << QByteArray("{\"text\":\"Hi.\",\"tts_engine\":\"supertonic\",\"voice\":\"M1\",\"lang\":\"en\",\"speed\":1.05,\"steps\":5}");
        QTest::newRow("supertonic set, text numbers ignored")
            << "supertonic" << QByteArray("{\"supertonic_voice\":\"F2\",\"supertonic_speed\":\"1.3\",\"supertonic_total_steps\":7.9,\"supertonic_lang\":\"\"}")
            << QByteArray("{\"text\":\"Hi.\",\"tts_engine\":\"supertonic\",\"voice\":\"F2\",\"lang\":\"\",\"speed\":1.05,\"steps\":7}");
        QTest::newRow("unknown engine speaks supertonic") << "other" << QByteArray("{\"supertonic_voice\":\"\"}")
                                                          << QByteArray("{\"text\":\"Hi.\",\"tts_engine\":\"supertonic\",\"voice\":\"M1\",\"lang\":\"en\",\"speed\":1.05,\"steps\":5}");
    }

    void requestBodies()
    {
        QFETCH(QString, engine);
        QFETCH(QByteArray, prefs);
        QFETCH(QByteArray, expected);
        const std::optional<QJsonObject> body =
            TTSManager::synthesizeRequestBody(engine, QStringLiteral("Hi."), QJsonDocument::fromJson(prefs).object());
        if (expected.isEmpty()) {
            QVERIFY(!body);
            return;
        }
        QVERIFY(body);
        QCOMPARE(*body, QJsonDocument::fromJson(expected).object());
    }

    void userVoiceWinsEvenEmpty()
    {
        UserDefaults::standard().setValue(QStringLiteral("kavo_supertonic_voice"), QString());
        const std::optional<QJsonObject> body = TTSManager::synthesizeRequestBody(
            QStringLiteral("supertonic"), QStringLiteral("Hi."), QJsonObject{{"supertonic_voice", "F2"}});
        QVERIFY(body);
        QCOMPARE(body->value("voice").toString(), QString());
        UserDefaults::standard().remove(QStringLiteral("kavo_supertonic_voice"));
    }

    void errorTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("error text trimmed") << QByteArray("{\"error\":\"  engine down \\n\"}") << "engine down";
        QTest::newRow("blank error") << QByteArray("{\"error\":\"   \"}") << "Synthesis failed.";
        QTest::newRow("error not text") << QByteArray("{\"error\":5}") << "Synthesis failed.";
        QTest::newRow("empty body") << QByteArray() << "Synthesis returned no audio.";
        QTest::newRow("not JSON") << QByteArray("<html>") << "Synthesis failed.";
    }

    void errorTexts()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(TTSManager::synthesizeErrorText(body), expected);
    }

    void engineChoice_data()
    {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("capital chatterbox") << QByteArray("{\"tts_engine\":\"Chatterbox\"}") << "chatterbox";
        QTest::newRow("bad tts_engine hides engine") << QByteArray("{\"tts_engine\":\"x\",\"engine\":\"mlx_audio\"}") << "apple";
        QTest::newRow("bad tts_engine with supertonic flag")
            << QByteArray("{\"tts_engine\":\"x\",\"engine\":\"mlx_audio\",\"use_supertonic_tts\":true}") << "supertonic";
        QTest::newRow("engine in capitals") << QByteArray("{\"engine\":\"MLX_AUDIO\"}") << "mlx_audio";
        QTest::newRow("nothing") << QByteArray("{}") << "apple";
        QTest::newRow("untrimmed") << QByteArray("{\"tts_engine\":\" apple\"}") << "apple";
    }

    void engineChoice()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(QString, expected);
        QCOMPARE(TTSManager::chooseEngine(QJsonDocument::fromJson(prefs).object()), expected);
    }

    void timeouts()
    {
        using std::chrono::seconds;
        QCOMPARE(TTSManager::synthesisTimeout("chatterbox", false), seconds(900));
        QCOMPARE(TTSManager::synthesisTimeout("chatterbox", true), seconds(180));
        QCOMPARE(TTSManager::synthesisTimeout("supertonic", false), seconds(300));
        QCOMPARE(TTSManager::synthesisTimeout("mlx_audio", true), seconds(60));
    }
};

KAVO_TEST(TestSpeechText)
#include "TestSpeechText.moc"
