#include "dashboard/DashboardVitalsSeverity.h"
#include "dashboard/VitalsGaugeCards.h"
#include "support/TestRegistry.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <cstdlib>

// The vitals' figures are written with the dashboard's C formats, a full stop before the decimals,
// also in a process started in a locale that writes numbers with a comma.
class TestVitalsFigures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A German locale of our own, made from the system's locale sources.
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty() || !m_locales.isValid())
            QSKIP("no localedef to make a German locale with");
        QProcess make;
        make.start(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                               m_locales.filePath(QStringLiteral("de_DE.UTF-8"))});
        make.waitForFinished(60000);
        qputenv("LOCPATH", QFile::encodeName(m_locales.path()));
        m_before = QByteArray(std::setlocale(LC_NUMERIC, nullptr));
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            QSKIP("the system has no German locale sources");
        char written[16];
        std::snprintf(written, sizeof written, "%.2f", 61.7);
        QCOMPARE(QByteArray(written), QByteArray("61,70"));
    }

    void cleanupTestCase()
    {
        if (!m_before.isEmpty())
            std::setlocale(LC_NUMERIC, m_before.constData());
        qunsetenv("LOCPATH");
    }

    void figuresUseAFullStop()
    {
        QCOMPARE(DiskVitalsGaugeCard::freeSpaceText(std::nullopt, std::nullopt, 61.7).value_or(QString()), QStringLiteral("61.70 GB available"));
        QCOMPARE(vitalsRateText(2048 + 512), QStringLiteral("2.5 MB/s"));
        QCOMPARE(vitalsFormat("%.0f / %.0f GB", 15.6, 32), QStringLiteral("16 / 32 GB"));
    }

private:
    QTemporaryDir m_locales;
    QByteArray m_before;
};

KAVO_TEST(TestVitalsFigures)
#include "TestVitalsFigures.moc"
