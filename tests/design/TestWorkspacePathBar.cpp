#include "design/KavoFonts.h"
#include "design/WorkspacePathBar.h"
#include "platform/FileReveal.h"
#include "platform/UserDefaults.h"
#include "support/PoppedMenu.h"
#include "support/TestRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {
const QString kPath = QStringLiteral("kavo_workspace_path_v1");
const QString kBookmark = QStringLiteral("kavo_workspace_bookmark_v1");
} // namespace

class TestWorkspacePathBar : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    QStringList m_revealed;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
        m_revealed.clear();
        FileReveal::setHandlerForTesting([this](const QString& path) { m_revealed << path; });
    }
    void cleanup()
    {
        FileReveal::setHandlerForTesting(nullptr);
        m_defaults.reset();
        m_dir.reset();
    }

    void abbreviatedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three parts unchanged") << "/Users/me/Projects/site" << "~/Projects/site";
        QTest::newRow("four parts shortened") << "/Users/me/Projects/site/app" << "…/site/app";
        QTest::newRow("leading slash counts") << "/Volumes/Data/x" << "…/Data/x";
        QTest::newRow("short path whole") << "/tmp/x" << "/tmp/x";
        QTest::newRow("home itself") << "/Users/me" << "~";
        QTest::newRow("blanks") << "   " << "   ";
        QTest::newRow("trailing slash keeps the empty part") << "/a/b/c/" << "…/c/";
    }
    void abbreviatedPath()
    {
        QFETCH(QString, path);
        QTEST(WorkspacePathBar::abbreviatedPath(path, QStringLiteral("/Users/me")), "expected");
    }

    void shownOnlyWithAPath()
    {
        QWidget host;
        auto* bar = new WorkspacePathBar(*m_defaults, &host);
        host.show();
        QVERIFY(!bar->isVisible());
        // Its smaller and monospaced fonts are made when it first shows.
        QVERIFY(!bar->pathButton()->testAttribute(Qt::WA_SetFont));
        m_defaults->setValue(kPath, QStringLiteral("  "));
        QVERIFY(bar->isVisible()); // blanks count as set
        QVERIFY(bar->pathButton()->testAttribute(Qt::WA_SetFont));
        QCOMPARE(bar->pathButton()->font().family(), KavoFonts::monospaced().family());
        const QString path = m_dir->path() + QStringLiteral("/a/b/c");
        m_defaults->setValue(kPath, path);
        QCOMPARE(bar->pathButton()->toolTip(), path);
        QCOMPARE(bar->pathButton()->accessibleName(), QStringLiteral("Workspace: ") + path);
        QVERIFY(bar->pathButton()->text().startsWith(QStringLiteral("…/")));
    }

    // The menu button ends the bar at the window's edge: its menu opens inside the window.
    void theMenuOpensInsideTheWindow()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new WorkspacePathBar(*m_defaults, &window);
        layout->addWidget(bar);
        layout->addStretch(1);
        m_defaults->setValue(kPath, m_dir->path());
        window.setGeometry(QRect(QPoint(20, 40), QSize(320, 120)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton* button = bar->menuButton();
        QTRY_VERIFY(button->isVisible());
        const std::optional<PoppedMenu> menu = popUpFromLeadingCorner(button);
        QVERIFY(menu);
        QVERIFY2(window.frameGeometry().contains(menu->shown.topRight()), qPrintable(menu->describe()));
        QCOMPARE(menu->shown.right(), menu->button.right());
    }

    void revealChecksThePath()
    {
        WorkspacePathBar bar(*m_defaults);
        m_defaults->setValue(kPath, QStringLiteral("   "));
        QTest::ignoreMessage(QtDebugMsg, "Show in File Manager skipped: empty workspace path");
        QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.WorkspacePathBar.debug=true"));
        bar.revealInFinder();
        m_defaults->setValue(kPath, m_dir->filePath(QStringLiteral("gone")));
        QTest::ignoreMessage(QtCriticalMsg, "Show in File Manager failed: path does not exist");
        bar.revealInFinder();
        QVERIFY(m_revealed.isEmpty());
        m_defaults->setValue(kPath, QStringLiteral("  ") + m_dir->path() + QStringLiteral("\n"));
        bar.pathButton()->click();
        QCOMPARE(m_revealed, QStringList{m_dir->path()});
    }

    void chooseCopyAndClear()
    {
        WorkspacePathBar bar(*m_defaults);
        bar.setFolderChooser([](QWidget*) { return QString(); });
        bar.chooseWorkspace();
        QVERIFY(!m_defaults->contains(kPath)); // cancelled: nothing changes

        const QString folder = m_dir->path();
        bar.setFolderChooser([folder](QWidget*) { return folder; });
        bar.chooseWorkspace();
        QCOMPARE(m_defaults->stringValue(kPath), folder);
        QCOMPARE(m_defaults->stringValue(kBookmark), QFileInfo(folder).canonicalFilePath());

        // A folder that cannot be resolved keeps the older bookmark.
        bar.setFolderChooser([folder](QWidget*) { return folder + QStringLiteral("/missing"); });
        bar.chooseWorkspace();
        QCOMPARE(m_defaults->stringValue(kPath), folder + QStringLiteral("/missing"));
        QCOMPARE(m_defaults->stringValue(kBookmark), QFileInfo(folder).canonicalFilePath());

        m_defaults->setValue(kPath, QStringLiteral(" /x/y "));
        bar.copyPath();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(" /x/y ")); // exactly as stored

        bar.clearWorkspace();
        QCOMPARE(m_defaults->stringValue(kPath), QString());
        QVERIFY(!m_defaults->contains(kBookmark));
        QVERIFY(bar.isHidden());
    }
};

KAVO_TEST(TestWorkspacePathBar)
#include "TestWorkspacePathBar.moc"
