#include "text/BubbleTextView.h"
#include "platform/FileReveal.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "text/MessageLinkOpener.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(MessageLinkOpener::Action)

namespace {

using LinkAction = MessageLinkOpener::Action;

} // namespace

class TestMessageLinkOpener : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QList<QUrl> m_opened;
    QStringList m_revealed;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const auto readable = QFile::ReadOwner | QFile::WriteOwner;
        QVERIFY(!writeTestFile(m_dir.filePath("notes.md"), "# notes", readable).isEmpty());
        QVERIFY(!writeTestFile(m_dir.filePath("report.pdf"), "%PDF", readable).isEmpty());
        QVERIFY(!writeTestFile(m_dir.filePath("tool"), "\x7f" "ELF", readable | QFile::ExeOwner).isEmpty());
        QVERIFY(!writeTestFile(m_dir.filePath("setup.sh"), "echo hi", readable).isEmpty());
        QVERIFY(!writeTestFile(m_dir.filePath("launcher.desktop"), "[Desktop Entry]", readable).isEmpty());
        QVERIFY(!writeTestFile(m_dir.filePath("script"), "#!/bin/sh\necho hi", readable).isEmpty());
        QVERIFY(!writeTestFile(m_dir.filePath("App.AppImage"), "x", readable).isEmpty());
        QVERIFY(QDir(m_dir.path()).mkdir("folder"));
        MessageLinkOpener::setOpenHandlerForTesting([this](const QUrl& url) { m_opened.append(url); });
        FileReveal::setHandlerForTesting([this](const QString& path) { m_revealed.append(path); });
    }

    void cleanupTestCase()
    {
        MessageLinkOpener::setOpenHandlerForTesting({});
        FileReveal::setHandlerForTesting({});
    }

    void init()
    {
        m_opened.clear();
        m_revealed.clear();
    }

    void decisions_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<LinkAction>("action");
        QTest::newRow("https") << "https://example.com/a" << LinkAction::OpenExternally;
        QTest::newRow("http") << "http://example.com" << LinkAction::OpenExternally;
        QTest::newRow("mailto") << "mailto:me@example.com" << LinkAction::OpenExternally;
        QTest::newRow("http without host") << "http:foo" << LinkAction::Refuse;
        QTest::newRow("app scheme") << "kavo://open?thread=1" << LinkAction::Refuse;
        QTest::newRow("app scheme 2") << "kavo-app://x" << LinkAction::Refuse;
        QTest::newRow("javascript") << "javascript:alert(1)" << LinkAction::Refuse;
        QTest::newRow("ftp") << "ftp://example.com/f" << LinkAction::Refuse;
        QTest::newRow("smb") << "smb://host/share" << LinkAction::Refuse;
        QTest::newRow("data") << "data:text/html,hi" << LinkAction::Refuse;
        QTest::newRow("relative") << "/u" << LinkAction::Refuse;
        QTest::newRow("remote file host") << "file://server/share/a.txt" << LinkAction::Refuse;
        QTest::newRow("document") << "@/notes.md" << LinkAction::OpenFile;
        QTest::newRow("pdf") << "@/report.pdf" << LinkAction::OpenFile;
        QTest::newRow("folder") << "@/folder" << LinkAction::OpenFile;
        QTest::newRow("executable") << "@/tool" << LinkAction::Reveal;
        QTest::newRow("shell script by name") << "@/setup.sh" << LinkAction::Reveal;
        QTest::newRow("desktop entry") << "@/launcher.desktop" << LinkAction::Reveal;
        QTest::newRow("shebang") << "@/script" << LinkAction::Reveal;
        QTest::newRow("appimage") << "@/App.AppImage" << LinkAction::Reveal;
        QTest::newRow("missing file") << "@/gone.txt" << LinkAction::Reveal;
    }

    void decisions()
    {
        QFETCH(QString, link);
        QFETCH(LinkAction, action);
        const QUrl url = link.startsWith(QLatin1Char('@')) ? QUrl::fromLocalFile(m_dir.path() + link.mid(1)) : QUrl(link);
        QCOMPARE(MessageLinkOpener::decide(url), action);
    }

    void actionsReachTheDesktopOrTheFileManager()
    {
        const QUrl document = QUrl::fromLocalFile(m_dir.filePath("notes.md"));
        const QUrl tool = QUrl::fromLocalFile(m_dir.filePath("tool"));
        QCOMPARE(MessageLinkOpener::open(document), LinkAction::OpenFile);
        QCOMPARE(MessageLinkOpener::open(tool), LinkAction::Reveal);
        QCOMPARE(MessageLinkOpener::open(QUrl("kavo://x")), LinkAction::Refuse);
        QCOMPARE(m_opened, QList<QUrl>{document});
        QCOMPARE(m_revealed, QStringList{m_dir.filePath("tool")});
    }

    void linkHandlerComesFirst()
    {
        BubbleTextView view;
        QList<QUrl> offered;
        bool handled = true;
        view.onLinkTap = [&](const QUrl& url) {
            offered.append(url);
            return handled;
        };
        const QUrl web("https://example.com");
        view.handleLinkClick(web);
        QVERIFY(m_opened.isEmpty());
        handled = false;
        view.handleLinkClick(web);
        QCOMPARE(offered.size(), 2);
        QCOMPARE(m_opened, QList<QUrl>{web});
        // Without a handler a file link opens through the desktop.
        view.onLinkTap = nullptr;
        const QUrl file = QUrl::fromLocalFile(m_dir.filePath("report.pdf"));
        view.handleLinkClick(file);
        QCOMPARE(m_opened.last(), file);
    }
};

KAVO_TEST(TestMessageLinkOpener)
#include "TestMessageLinkOpener.moc"
