#include "platform/FileReveal.h"
#include "platform/PrivateTemp.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "text/MessageLinkOpener.h"
#include "window/ConversationExportFiles.h"
#include "window/ConversationMarkdownSavePanel.h"
#include "window/ConversationService.h"
#include "window/ConversationShareMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QTest>

// Writing and sharing an exported conversation: file names, the private export folders and the
// share menu that stands in for the system picker.
class TestConversationExport : public QObject
{
    Q_OBJECT

    static QStringList exportFolders()
    {
        return QDir(PrivateTemp::directory()).entryList({QStringLiteral("kavo-export-*")}, QDir::Dirs);
    }

    static QString readFile(const QUrl& url)
    {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<unreadable>");
        return QString::fromUtf8(file.readAll());
    }

    static QStringList actionTexts(const QMenu* menu)
    {
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << action->text();
        return texts;
    }

private slots:
    void cleanup()
    {
        FileReveal::setHandlerForTesting({});
        MessageLinkOpener::setOpenHandlerForTesting({});
        // Deleting one window may take others (its dialogs and menus) with it.
        QList<QPointer<QWidget>> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            windows << widget;
        for (const QPointer<QWidget>& window : std::as_const(windows))
            delete window.data();
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << QStringLiteral("Trip plans") << QStringLiteral("Trip plans.md");
        QTest::newRow("ends trimmed") << QStringLiteral("  Trip \t") << QStringLiteral("Trip.md");
        QTest::newRow("punctuation only") << QStringLiteral("?!…—") << QStringLiteral("conversation.md");
        QTest::newRow("emoji only") << QStringLiteral("🚀🎉") << QStringLiteral("conversation.md");
        QTest::newRow("empty") << QString() << QStringLiteral("conversation.md");
        QTest::newRow("separators removed") << QStringLiteral("a-b_c.d") << QStringLiteral("abcd.md");
        QTest::newRow("slash keeps both spaces") << QStringLiteral("in / out") << QStringLiteral("in  out.md");
        QTest::newRow("no way up") << QStringLiteral("../../etc/passwd") << QStringLiteral("etcpasswd.md");
        QTest::newRow("accents and scripts") << QStringLiteral("Café 日本語 Ελληνικά ½")
                                             << QStringLiteral("Café 日本語 Ελληνικά ½.md");
        QTest::newRow("line breaks removed") << QStringLiteral("one\ntwo\r\nthree") << QStringLiteral("onetwothree.md");
        QTest::newRow("inner tab kept") << QStringLiteral("a\tb") << QStringLiteral("a\tb.md");
        QTest::newRow("ascii cut at 255 bytes") << QString(300, QLatin1Char('a'))
                                                << QString(252, QLatin1Char('a')) + QStringLiteral(".md");
        // 3 bytes each: 84 whole characters fill 252 bytes.
        QTest::newRow("wide characters cut whole") << QString(120, QChar(0x65E5))
                                                   << QString(84, QChar(0x65E5)) + QStringLiteral(".md");
        // "e" + combining acute is one character of 3 bytes: never split between the two.
        QTest::newRow("combining marks stay with their letter")
            << QStringLiteral("e\u0301").repeated(100) << QStringLiteral("e\u0301").repeated(84) + QStringLiteral(".md");
        QTest::newRow("cut leaves no trailing space")
            << QString(251, QLatin1Char('a')) + QStringLiteral(" bb") << QString(251, QLatin1Char('a')) + QStringLiteral(".md");
    }

    void fileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        const QString name = ConversationService::markdownExportFileName(title);
        QCOMPARE(name, fileName);
        QVERIFY(name.toUtf8().size() <= 255);
    }

    void fileIsWrittenPrivatelyAndRemovedWhenReleased()
    {
        const QString document = QStringLiteral("# Café\n\n## User\n\nhé\n\n");
        const auto first = ConversationService::exportMarkdownFile(QStringLiteral("Café"), document);
        const auto second = ConversationService::exportMarkdownFile(QStringLiteral("Café"), document);
        QVERIFY(first.ok() && second.ok());
        QCOMPARE(first.value->fileName(), QStringLiteral("Café.md"));
        QCOMPARE(second.value->fileName(), QStringLiteral("Café.md"));
        const QFileInfo one(first.value->toLocalFile());
        const QFileInfo two(second.value->toLocalFile());
        QVERIFY(one.absolutePath() != two.absolutePath());
        QCOMPARE(readFile(*first.value), document);
        QCOMPARE(fileMode(one.absoluteFilePath()), 0600);
        QCOMPARE(fileMode(one.absolutePath()), 0700);
        QCOMPARE(QFileInfo(one.absolutePath()).absolutePath(), QFileInfo(PrivateTemp::directory()).absoluteFilePath());
        QVERIFY(one.absolutePath().section(QLatin1Char('/'), -1).startsWith(QStringLiteral("kavo-export-")));

        ConversationExportFiles::shared().releaseAll();
        QVERIFY(!one.exists() && !QFileInfo::exists(one.absolutePath()));
        QVERIFY(!QFileInfo::exists(two.absolutePath()));
        QVERIFY(exportFolders().isEmpty());
    }

    void writeFailureIsReported()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        // A cache "folder" that is a file: no private folder can be made.
        const QString blocker = QDir::homePath() + QStringLiteral("/not-a-folder");
        QVERIFY(!writeTestFile(blocker, "x").isEmpty());
        qputenv("XDG_RUNTIME_DIR", "");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker));
        QTest::ignoreMessage(QtWarningMsg, "no private temporary folder could be made");
        const auto result = ConversationService::exportMarkdownFile(QStringLiteral("T"), QStringLiteral("# T\n\n"));
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("XDG_CACHE_HOME", cache);
        QVERIFY(!result.ok());
        QCOMPARE(result.error.domain, QStringLiteral("File"));
    }

    void shareWithoutActiveWindowDoesNothing()
    {
        QVERIFY(!QApplication::activeWindow());
        ConversationService::shareConversation(QStringLiteral("T"), QStringLiteral("# T\n\n"));
        QVERIFY(exportFolders().isEmpty());
    }

    void shareOffersTheFile()
    {
        auto* window = new QMainWindow;
        window->setCentralWidget(new QWidget);
        window->resize(400, 300);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        const QString document = QStringLiteral("# Trip\n\n## User\n\nGo\n\n");
        ConversationService::shareConversation(QStringLiteral("Trip"), document);
        auto* menu = window->findChild<ConversationShareMenu*>();
        QVERIFY(menu);
        QVERIFY(menu->fileURL());
        QCOMPARE(menu->fileURL()->fileName(), QStringLiteral("Trip.md"));
        QCOMPARE(readFile(*menu->fileURL()), document);
        QCOMPARE(actionTexts(menu), (QStringList{"Copy", "Open", "Show in File Manager"}));
        QTRY_VERIFY(menu->isVisible());
        menu->grab().save(shotPath(QStringLiteral("conversation-share-menu")));

        QStringList revealed;
        FileReveal::setHandlerForTesting([&](const QString& path) { revealed << path; });
        QList<QUrl> opened;
        MessageLinkOpener::setOpenHandlerForTesting([&](const QUrl& url) { opened << url; });
        menu->actions().at(2)->trigger();
        QCOMPARE(revealed, QStringList{menu->fileURL()->toLocalFile()});
        menu->actions().at(1)->trigger();
        QCOMPARE(opened, QList<QUrl>{*menu->fileURL()});

        menu->actions().at(0)->trigger();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        QCOMPARE(copied->urls(), QList<QUrl>{*menu->fileURL()});
        QCOMPARE(copied->text(), document);
    }

    void shareFallsBackToTheText()
    {
        auto* window = new QWidget;
        window->resize(300, 200);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        const QString blocker = QDir::homePath() + QStringLiteral("/blocked-cache");
        QVERIFY(!writeTestFile(blocker, "x").isEmpty());
        qputenv("XDG_RUNTIME_DIR", "");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker));
        QTest::ignoreMessage(QtWarningMsg, "no private temporary folder could be made");
        ConversationService::shareConversation(QStringLiteral("T"), QStringLiteral("# T\n\n"));
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("XDG_CACHE_HOME", cache);

        auto* menu = window->findChild<ConversationShareMenu*>();
        QVERIFY(menu);
        QVERIFY(!menu->fileURL());
        QCOMPARE(actionTexts(menu), QStringList{"Copy"});
        menu->actions().at(0)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("# T\n\n"));
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasUrls());
    }

    void savePanelWritesWhereChosen()
    {
        auto* window = new QWidget;
        window->show();
        const QString document = QStringLiteral("# Trip\n\n");
        ConversationMarkdownSavePanel* panel =
            ConversationMarkdownSavePanel::open(window, QStringLiteral("Trip / plans"), document);
        QSignalSpy saved(panel, &ConversationMarkdownSavePanel::saved);
        QFileDialog* dialog = panel->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("Trip  plans.md"));

        const QString path = QDir::homePath() + QStringLiteral("/Exported.md");
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toString(), path);
        QCOMPARE(readFile(QUrl::fromLocalFile(path)), document);

        const ConversationServiceFailure failure =
            ConversationMarkdownSavePanel::writeMarkdown(QDir::homePath() + QStringLiteral("/missing/x.md"), document);
        QVERIFY(failure);
        QCOMPARE(failure->domain, QStringLiteral("File"));
    }

    void shareMenuLooks_data() { addAppearanceRows(); }

    void shareMenuLooks()
    {
        RowAppearance appearance;
        QWidget window;
        ConversationShareMenu menu(QUrl::fromLocalFile(QStringLiteral("/x/Trip.md")), QStringLiteral("# Trip"), &window);
        menu.setAttribute(Qt::WA_DeleteOnClose, false);
        const QImage shot = menu.grab().toImage();
        QVERIFY(!shot.isNull());
        shot.save(shotPath(QStringLiteral("conversation-share-menu-") + appearance.suffix()));
    }
};

KAVO_TEST(TestConversationExport)
#include "TestConversationExport.moc"
