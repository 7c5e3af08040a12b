#include "app/KavoDocumentsFolder.h"
#include "results/ResultsFolder.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The documents folder is the desktop's own, as the user's folder settings name it, read once
// per run.
class TestKavoDocumentsFolder : public QObject
{
    Q_OBJECT
    QTemporaryDir m_homes;
    QByteArray m_classHome;

    QString userDirsFile() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
    }
    void nameDocumentsFolder(const QByteArray& underHome)
    {
        QDir().mkpath(QFileInfo(userDirsFile()).path());
        QFile file(userDirsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("XDG_DOCUMENTS_DIR=\"$HOME/" + underHome + "\"\n");
    }

private slots:
    void initTestCase() { m_classHome = qgetenv("HOME"); }
    // Each test starts as a run of its own would, in a home of its own.
    void init()
    {
        const QString home = m_homes.filePath(QString::fromLatin1(QTest::currentTestFunction()));
        QDir().mkpath(home);
        qputenv("HOME", home.toUtf8());
    }
    void cleanup()
    {
        QFile::remove(userDirsFile());
        qputenv("HOME", m_classHome);
    }

    void followsTheDesktopsDocumentsFolder()
    {
        nameDocumentsFolder("Dokumente");
        QCOMPARE(kavoDocumentsFolder(), QDir::homePath() + "/Dokumente/Kavo");
        QCOMPARE(kavoDocumentsParentFolder(), QDir::homePath() + "/Dokumente");
        QCOMPARE(resultsFolderPath(), QDir::homePath() + "/Dokumente/Kavo/Results");
    }

    void usualFolderWithoutSettings()
    {
        QCOMPARE(kavoDocumentsFolder(), QDir::homePath() + "/Documents/Kavo");
    }

    // The backend keeps the folder it was given at its start: the app looks there too until
    // the next start.
    void keptForTheRunWhenTheSettingsChange()
    {
        nameDocumentsFolder("Dokumente");
        QCOMPARE(resultsFolderPath(), QDir::homePath() + "/Dokumente/Kavo/Results");
        nameDocumentsFolder("Eigene Dateien");
        QCOMPARE(resultsFolderPath(), QDir::homePath() + "/Dokumente/Kavo/Results");
        QCOMPARE(kavoDocumentsParentFolder(), QDir::homePath() + "/Dokumente");
    }
};

KAVO_TEST(TestKavoDocumentsFolder)
#include "TestKavoDocumentsFolder.moc"
