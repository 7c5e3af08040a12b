#include "platform/PluginLibrary.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Finding and loading the plug-ins that hold the large engines.
class TestPluginLibrary : public QObject
{
    Q_OBJECT
    QTemporaryDir m_first;
    QTemporaryDir m_second;

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The build folder, which holds the plug-ins: the test programs lie in its tests/ folder.
    static QString buildFolder() { return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath(); }

private slots:
    void cleanup() { PluginLibrary::setSearchFolders({buildFolder()}); }

    void theFirstFolderHoldingThePlugInWins()
    {
        writeFile(m_second.filePath(QStringLiteral("kavothing.so")), "second");
        const QStringList folders{m_first.path(), m_second.path()};
        QCOMPARE(PluginLibrary::find(QStringLiteral("kavothing.so"), folders), m_second.filePath(QStringLiteral("kavothing.so")));
        writeFile(m_first.filePath(QStringLiteral("kavothing.so")), "first");
        QCOMPARE(PluginLibrary::find(QStringLiteral("kavothing.so"), folders), m_first.filePath(QStringLiteral("kavothing.so")));
        // A folder of that name is no plug-in.
        QVERIFY(QDir(m_first.path()).mkdir(QStringLiteral("kavoother.so")));
        QCOMPARE(PluginLibrary::find(QStringLiteral("kavoother.so"), folders), QString());
    }

    void aFileThatIsNoLibraryDoesNotLoad()
    {
        const QString path = m_first.filePath(QStringLiteral("kavobroken.so"));
        writeFile(path, "not a library");
        QString problem;
        QVERIFY(!PluginLibrary::loadEntry(path, "kavoBrokenPlugin", &problem));
        QVERIFY(!problem.isEmpty());
    }

    void theOutcomeIsKeptUntilForgotten()
    {
        PluginLibrary::setSearchFolders({m_first.path()});
        OnDemandPlugin plugin(QStringLiteral("kavospeech.so"), "kavoSpeechPlugin");
        QVERIFY(!plugin.isInstalled());
        QVERIFY(!plugin.entry());
        // Installed later, it is looked for again only after forget().
        PluginLibrary::setSearchFolders({buildFolder()});
        QVERIFY(plugin.isInstalled());
        QVERIFY(!plugin.entry());
        plugin.forget();
        QVERIFY(plugin.entry() != nullptr);
    }

    void anInstalledProgramLooksOnlyInItsLibraryFolder_data()
    {
        QTest::addColumn<bool>("buildTree");
        QTest::newRow("installed") << false;
        QTest::newRow("build tree") << true;
    }

    void anInstalledProgramLooksOnlyInItsLibraryFolder()
    {
        QFETCH(bool, buildTree);
        const QString programs = m_first.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(programs));
        if (buildTree)
            writeFile(QDir(programs).filePath(QStringLiteral("CMakeCache.txt")), "");
        // A plug-in's name among the programs is never loaded from there by an installed program.
        writeFile(QDir(programs).filePath(QStringLiteral("kavothing.so")), "beside");
        const QString installed = QDir::cleanPath(QDir(programs).filePath(PluginLibrary::installedFolderFromBinary()));
        const QStringList expected = buildTree ? QStringList{programs, installed} : QStringList{installed};
        QCOMPARE(PluginLibrary::searchFoldersFrom(programs), expected);
        QCOMPARE(PluginLibrary::find(QStringLiteral("kavothing.so"), PluginLibrary::searchFoldersFrom(programs)).isEmpty(), !buildTree);
        QFile::remove(QDir(programs).filePath(QStringLiteral("CMakeCache.txt")));
    }

    void theInstalledFolderIsBesideTheProgramsFolder()
    {
        QVERIFY(QDir::isRelativePath(PluginLibrary::installedFolderFromBinary()));
        QVERIFY(PluginLibrary::installedFolderFromBinary().startsWith(QLatin1String("../lib")));
        QVERIFY(PluginLibrary::installedFolderFromBinary().endsWith(QLatin1String("/kavo")));
    }
};

KAVO_TEST(TestPluginLibrary)
#include "TestPluginLibrary.moc"
