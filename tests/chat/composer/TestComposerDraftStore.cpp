#include "chat/composer/ComposerDraftStore.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray draftsFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeDraftsFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList keptAsideCopies(const QDir& folder)
{
    return folder.entryList({QStringLiteral("composer_drafts.json.unreadable-*")}, QDir::Files);
}

} // namespace

// The file of unsent composer texts, read back at start: a damaged one is kept aside before the
// first change replaces it, and what can still be read of it comes back.
class TestComposerDraftStore : public QObject
{
    Q_OBJECT
private slots:
    void aDamagedFileIsKeptAsideAndReadAsFarAsItGoes_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("readBack"); // "composer/thread=text"
        QTest::addColumn<bool>("keptAside");
        const QByteArray whole = R"({"main":{"t1":"alpha","t2":"bravo"},"quick":{"q":"golf"}})";
        QTest::newRow("whole") << whole << QStringList{"main/t1=alpha", "main/t2=bravo", "quick/q=golf"} << false;
        QByteArray invalidByte = whole;
        invalidByte.replace("bravo", "br\xff" "avo");
        QTest::newRow("an invalid byte")
            << invalidByte << QStringList{"main/t1=alpha", QStringLiteral("main/t2=br\uFFFDavo"), "quick/q=golf"} << true;
        // A write cut off keeps each conversation's text that ended before the cut.
        QTest::newRow("cut off in a text") << whole.left(30) << QStringList{"main/t1=alpha"} << true;
        QTest::newRow("cut off in the next composer")
            << whole.left(whole.indexOf("golf")) << QStringList{"main/t1=alpha", "main/t2=bravo"} << true;
        QTest::newRow("cut off at once") << whole.left(5) << QStringList{} << true;
        QTest::newRow("cut off after brackets inside a text")
            << QByteArray(R"({"main":{"t1":"a\"},{\"b]","t2":"bra)") << QStringList{R"(main/t1=a"},{"b])"} << true;
        QTest::newRow("not an object") << QByteArray("[\"alpha\"]") << QStringList{} << false;
    }
    void aDamagedFileIsKeptAsideAndReadAsFarAsItGoes()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, readBack);
        QFETCH(bool, keptAside);
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("composer_drafts.json"));
        writeDraftsFile(path, stored);
        if (keptAside)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Damaged composer drafts")));

        ComposerDraftStore store(path);
        QStringList read;
        for (const QString& composer : {ComposerDraftStore::mainComposerKey, ComposerDraftStore::quickPanelKey}) {
            for (const QString& thread : store.threads(composer))
                read << composer + QLatin1Char('/') + thread + QLatin1Char('=') + store.text(composer, thread);
        }
        QCOMPARE(read, readBack);
        const QStringList copies = keptAsideCopies(QDir(home.path()));
        QCOMPARE(copies.size(), keptAside ? 1 : 0);
        QCOMPARE(store.keptAsidePath().isEmpty(), !keptAside);
        if (keptAside) {
            QCOMPARE(QFileInfo(store.keptAsidePath()).fileName(), copies.first());
            QCOMPARE(draftsFileBytes(store.keptAsidePath()), stored);
            QCOMPARE(QFile::permissions(store.keptAsidePath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        }

        // What was read replaces the damaged file at once: the next start reads it whole, with
        // no second copy and nothing to say.
        store.waitForFiles();
        {
            const ComposerDraftStore nextStart(path);
            QVERIFY(nextStart.keptAsidePath().isEmpty());
            QCOMPARE(nextStart.threads(ComposerDraftStore::mainComposerKey), store.threads(ComposerDraftStore::mainComposerKey));
        }
        QCOMPARE(keptAsideCopies(QDir(home.path())).size(), keptAside ? 1 : 0);

        // The next change writes what is kept now; the damaged bytes stay in their copy.
        store.setText(ComposerDraftStore::mainComposerKey, QStringLiteral("t9"), QStringLiteral("new"));
        store.waitForFiles();
        const ComposerDraftStore reread(path);
        QCOMPARE(reread.text(ComposerDraftStore::mainComposerKey, QStringLiteral("t9")), QStringLiteral("new"));
        QCOMPARE(reread.threads(ComposerDraftStore::mainComposerKey).size(), int(readBack.filter(QRegularExpression(QStringLiteral("^main/"))).size()) + 1);
        QCOMPARE(keptAsideCopies(QDir(home.path())).size(), keptAside ? 1 : 0);
    }
};

KAVO_TEST(TestComposerDraftStore)
#include "TestComposerDraftStore.moc"
