#include "chat/BubbleTextView.h"
#include "chat/MessageLinkOpener.h"
#include "platform/FileReveal.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(MessageLinkOpener::Action)

namespace {

using Action = MessageLinkOpener::Action;

void writeFile(const QString& path, const QByteArray& contents, QFile::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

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
        writeFile(m_dir.filePath("notes.md"), "# notes", readable);
        writeFile(m_dir.filePath("report.pdf"), "%PDF", readable);
        writeFile(m_dir.filePath("tool"), "\x7f" "ELF", readable | QFile::ExeOwner);
        writeFile(m_dir.filePath("setup.sh"), "echo hi", readable);
        writeFile(m_dir.filePath("launcher.desktop"), "[Desktop Entry]", readable);
        writeFile(m_dir.filePath("script"), "#!/bin/sh\necho hi", readable);
        writeFile(m_dir.filePath("App.AppImage"), "x", readable);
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
        QTest::addColumn<Action>("action");
        QTest::newRow("https") << "https://example.com/a" << Action::OpenExternally;
        QTest::newRow("http") << "http://example.com" << Action::OpenExternally;
        QTest::newRow("mailto") << "mailto:me@example.com" << Action::OpenExternally;
        QTest::newRow("http without host") << "http:foo" << Action::Refuse;
        QTest::newRow("app scheme") << "kavo://open?thread=1" << Action::Refuse;
        QTest::newRow("app scheme 2") << "kavo-app://x" << Action::Refuse;
        QTest::newRow("javascript") << "javascript:alert(1)" << Action::Refuse;
        QTest::newRow("ftp") << "ftp://example.com/f" << Action::Refuse;
        QTest::newRow("smb") << "smb://host/share" << Action::Refuse;
        QTest::newRow("data") << "data:text/html,hi" << Action::Refuse;
        QTest::newRow("relative") << "/u" << Action::Refuse;
        QTest::newRow("remote file host") << "file://server/share/a.txt" << Action::Refuse;
        QTest::newRow("document") << "@/notes.md" << Action::OpenFile;
        QTest::newRow("pdf") << "@/report.pdf" << Action::OpenFile;
        QTest::newRow("folder") << "@/folder" << Action::OpenFile;
        QTest::newRow("executable") << "@/tool" << Action::Reveal;
        QTest::newRow("shell script by name") << "@/setup.sh" << Action::Reveal;
        QTest::newRow("desktop entry") << "@/launcher.desktop" << Action::Reveal;
        QTest::newRow("shebang") << "@/script" << Action::Reveal;
        QTest::newRow("appimage") << "@/App.AppImage" << Action::Reveal;
        QTest::newRow("missing file") << "@/gone.txt" << Action::Reveal;
    }

    void decisions()
    {
        QFETCH(QString, link);
        QFETCH(Action, action);
        const QUrl url = link.startsWith(QLatin1Char('@')) ? QUrl::fromLocalFile(m_dir.path() + link.mid(1)) : QUrl(link);
        QCOMPARE(MessageLinkOpener::decide(url), action);
    }

    void actionsReachTheDesktopOrTheFileManager()
    {
        const QUrl document = QUrl::fromLocalFile(m_dir.filePath("notes.md"));
        const QUrl tool = QUrl::fromLocalFile(m_dir.filePath("tool"));
        QCOMPARE(MessageLinkOpener::open(document), Action::OpenFile);
        QCOMPARE(MessageLinkOpener::open(tool), Action::Reveal);
        QCOMPARE(MessageLinkOpener::open(QUrl("kavo://x")), Action::Refuse);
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
