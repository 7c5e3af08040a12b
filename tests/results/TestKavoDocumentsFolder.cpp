#include "app/KavoDocumentsFolder.h"
#include "results/ResultsFolder.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

// The documents folder is the desktop's own, as the user's folder settings name it.
class TestKavoDocumentsFolder : public QObject
{
    Q_OBJECT
private:
    QString userDirsFile() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
    }

private slots:
    void cleanup()
    {
        QFile::remove(userDirsFile());
    }

    void followsTheDesktopsDocumentsFolder()
    {
        QDir().mkpath(QFileInfo(userDirsFile()).path());
        QFile file(userDirsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        file.close();
        QCOMPARE(kavoDocumentsFolder(), QDir::homePath() + "/Dokumente/Kavo");
        QCOMPARE(resultsFolderPath(), QDir::homePath() + "/Dokumente/Kavo/Results");
    }

    void usualFolderWithoutSettings()
    {
        QCOMPARE(kavoDocumentsFolder(), QDir::homePath() + "/Documents/Kavo");
    }
};

KAVO_TEST(TestKavoDocumentsFolder)
#include "TestKavoDocumentsFolder.moc"
