#include "platform/WavAudio.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QtEndian>

namespace {

QByteArray wavLe32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(value, out.data());
    return out;
}

QByteArray wavLe16(quint16 value)
{
    QByteArray out(2, Qt::Uninitialized);
    qToLittleEndian<quint16>(value, out.data());
    return out;
}

QByteArray wavFmt(quint16 format, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 align = quint16(channels * bits / 8);
    return "fmt " + wavLe32(16) + wavLe16(format) + wavLe16(channels) + wavLe32(rate) + wavLe32(rate * align)
        + wavLe16(align) + wavLe16(bits);
}

QByteArray wavFile(const QByteArray& chunks)
{
    return "RIFF" + wavLe32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

} // namespace

// The RIFF reader every synthesised clip and echo reference passes before it plays.
class TestWavAudio : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<qint64>("frames");

        const QByteArray fourFrames(8, '\x01');
        QTest::newRow("16-bit mono") << wavFile(wavFmt(1, 1, 16000, 16) + "data" + wavLe32(8) + fourFrames) << true
                                     << 16000 << 1 << qint64(4);
        QTest::newRow("16-bit stereo") << wavFile(wavFmt(1, 2, 48000, 16) + "data" + wavLe32(8) + fourFrames) << true
                                       << 48000 << 2 << qint64(2);
        QTest::newRow("32-bit float") << wavFile(wavFmt(3, 1, 22050, 32) + "data" + wavLe32(8) + fourFrames) << true
                                      << 22050 << 1 << qint64(2);
        QTest::newRow("odd chunk padded before fmt")
            << wavFile("LIST" + wavLe32(3) + "abc" + QByteArray(1, '\0') + wavFmt(1, 1, 8000, 16) + "data" + wavLe32(8)
                       + fourFrames)
            << true << 8000 << 1 << qint64(4);
        QTest::newRow("data claims more than it has")
            << wavFile(wavFmt(1, 1, 16000, 16) + "data" + wavLe32(0xFFFFFFF0) + fourFrames) << true << 16000 << 1
            << qint64(4);
        QTest::newRow("half a frame only") << wavFile(wavFmt(1, 2, 16000, 16) + "data" + wavLe32(2) + "ab") << false << 0
                                           << 0 << qint64(0);
        QTest::newRow("data before fmt") << wavFile("data" + wavLe32(8) + fourFrames + wavFmt(1, 1, 16000, 16)) << false
                                         << 0 << 0 << qint64(0);
        QTest::newRow("8-bit") << wavFile(wavFmt(1, 1, 16000, 8) + "data" + wavLe32(8) + fourFrames) << false << 0 << 0
                               << qint64(0);
        QTest::newRow("zero channels") << wavFile(wavFmt(1, 0, 16000, 16) + "data" + wavLe32(8) + fourFrames) << false
                                       << 0 << 0 << qint64(0);
        QTest::newRow("chunk size past the end")
            << wavFile("junk" + wavLe32(0xFFFFFFFF) + wavFmt(1, 1, 16000, 16)) << false << 0 << 0 << qint64(0);
        QTest::newRow("not RIFF") << QByteArray("RIFX0000WAVEfmt ") << false << 0 << 0 << qint64(0);
        QTest::newRow("empty") << QByteArray() << false << 0 << 0 << qint64(0);
    }

    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const std::optional<WavAudio> clip = WavAudio::parse(bytes);
        QCOMPARE(clip.has_value(), valid);
        if (!valid)
            return;
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(qint64, frames);
        QCOMPARE(clip->sampleRate, rate);
        QCOMPARE(clip->channels, channels);
        QCOMPARE(clip->frameCount(), frames);
    }

    void sizeCapIsInclusive()
    {
        const QByteArray header = wavFile(wavFmt(1, 1, 16000, 16) + "data" + wavLe32(4) + "abcd");
        QVERIFY(WavAudio::parse(header, header.size()).has_value());
        QVERIFY(!WavAudio::parse(header, header.size() - 1).has_value());
    }

    void encodeRoundTrip()
    {
        const QVector<float> samples{0.0f, 0.5f, -0.5f, 1.5f};
        const std::optional<WavAudio> clip = WavAudio::parse(WavAudio::encodeMono16(samples, 16000));
        QVERIFY(clip);
        QCOMPARE(clip->durationSeconds(), 4.0 / 16000);
        const QVector<float> back = clip->firstChannel();
        QCOMPARE(back.size(), 4);
        QVERIFY(qAbs(back[1] - 0.5f) < 0.001f);
        QVERIFY(qAbs(back[3] - 1.0f) < 0.001f);
    }
};

KAVO_TEST(TestWavAudio)
#include "TestWavAudio.moc"
