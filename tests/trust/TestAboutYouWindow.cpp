#include "app/PythonBackend.h"
#include "app/ScriptedHttpServer.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "trust/AboutYouSectionView.h"
#include "trust/AboutYouViewModel.h"
#include "trust/AboutYouViewStyle.h"
#include "trust/AboutYouWindow.h"
#include "trust/MightBeTheSameView.h"
#include "trust/NotAboutMeView.h"
#include "trust/RawMarkdownEditor.h"
#include "trust/RecentlyLearnedStrip.h"
#include "trust/SetStraightView.h"
#include "AboutYouTestSupport.h"
#include "TrustTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace TrustTestSupport;

namespace {

const char kAboutYouWindowProfile[] =
    "# About You\n\n## Work\n- Writes C++\n- Works at home\n\n### Tools\n- Qt\n\n## Life\n- works at home\n\n"
    "## NOT ABOUT ME\n- _Things Kavo got wrong_\n- Likes golf _(excluded 2026-01-01)_\n\n### Off limits\n- politics\n";

} // namespace

// The About You window on the stand-in: lock screen, loading, the ready layout with every part,
// the views' controls, the banner, closing locks, and how it looks.
class TestAboutYouWindow : public QObject
{
    Q_OBJECT
private:
    static bool seedProfile(AboutYouTestScope& scope, AboutYouStandin& standin)
    {
        if (!standin.start())
            return false;
        scope.authenticator->answers = {true};
        const AboutYouClient client = *AboutYouClient::forEndpoint(&standin.endpoint);
        runAboutYou(AboutYouAuthSession::shared().unlock(CancelToken(), client));
        const QString ticket = AboutYouAuthSession::shared().currentTicket().value_or(QString());
        runAboutYou(client.saveDocument(CancelToken(), QString::fromUtf8(kAboutYouWindowProfile), ticket));
        AboutYouAuthSession::shared().lock(std::nullopt);
        return standin.seed("test/about_you/recent",
                            "{'text':'Prefers short answers','section':'Style','provisional':true,'note':'From three chats'}")
               && standin.seed("test/about_you/correction", "{'id':'c1','subject':'home','corrected_fact':'Lives in Oslo'}");
    }

    static bool unlockWindow(AboutYouTestScope& scope, AboutYouWindow& window)
    {
        scope.authenticator->answers = {true};
        QTest::mouseClick(window.lockScreen()->unlockButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return window.model()->phase() == AboutYouViewModel::Phase::ready; }, 30000);
    }

private slots:
    void lockScreenAndUnlock()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        QVERIFY(seedProfile(scope, standin));
        AboutYouWindow window(&standin.endpoint);
        window.resize(720, 640);
        window.show();
        QVERIFY(window.lockScreen()->isVisible());
        QVERIFY(!window.lockScreen()->messageLabel()->isVisible());
        QVERIFY(unlockWindow(scope, window));
        QVERIFY(window.readyView()->isVisible());
        QTRY_COMPARE(window.sectionViews().size(), 3);
        QStringList headings;
        for (AboutYouSectionView* view : window.sectionViews())
            headings << view->section().heading;
        QCOMPARE(headings, QStringList({QStringLiteral("Work"), QStringLiteral("Life"), QStringLiteral("Style")}));
        QVERIFY(window.recentStrip()->isVisible());
        QTRY_VERIFY(window.overlapView()->isVisible());
        QVERIFY(window.setStraightView()->isVisible());
        QVERIFY(window.notAboutMeView()->isVisible());
        QVERIFY(!window.rawEditor()->isVisible());
        QVERIFY(!window.banner()->isVisible());

        // The "Not about me" card: lead-in hidden, annotation cut off, the subject list.
        QTRY_COMPARE(window.notAboutMeView()->findChildren<QWidget*>(QStringLiteral("AboutYouOffLimitsRow")).size(), 1);
        QStringList statements;
        for (QWidget* row : window.notAboutMeView()->findChildren<QWidget*>(QStringLiteral("AboutYouExclusionRow")))
            statements << row->findChild<QLabel*>()->text();
        QCOMPARE(statements, QStringList{QStringLiteral("Likes golf")});
        QCOMPARE(window.notAboutMeView()->findChildren<QWidget*>(QStringLiteral("AboutYouOffLimitsRow")).size(), 1);

        // Lock returns to the lock screen at once.
        QTest::mouseClick(window.lockButton(), Qt::LeftButton);
        QVERIFY(window.lockScreen()->isVisible());
        QVERIFY(!AboutYouAuthSession::shared().currentTicket());
    }

    void sectionControls()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        QVERIFY(seedProfile(scope, standin));
        AboutYouWindow window(&standin.endpoint);
        window.resize(720, 640);
        window.show();
        QVERIFY(unlockWindow(scope, window));
        QTRY_COMPARE(window.sectionViews().size(), 3);
        AboutYouSectionView* work = window.sectionViews().first();
        QCOMPARE(work->findChildren<AboutYouLineField*>().size(), 3); // two lines and the subsection's
        // The add button wants more than spaces and tabs.
        work->addField()->setText(QStringLiteral(" \t "));
        QVERIFY(!work->addButton()->isEnabled());
        QTest::keyClick(work->addField(), Qt::Key_Return);
        QVERIFY(work->addField()->text().isEmpty());
        QVERIFY(!window.model()->isSaving());

        // Typing in a line changes the document and counts as activity, but saves nothing.
        AboutYouLineField* first = work->findChildren<AboutYouLineField*>().first();
        first->selectAll();
        QTest::keyClicks(first, QStringLiteral("Writes Rust"));
        QCOMPARE(window.model()->document().sections.first().items.first(), QStringLiteral("Writes Rust"));
        QVERIFY(!window.model()->isSaving());
        // Return saves the whole document.
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(window.model()->isSaving());
        QVERIFY(!window.saveButton()->isEnabled());
        QTRY_VERIFY(!window.model()->isSaving());
        QVERIFY(window.saveButton()->isEnabled());

        // Remove a line: it goes from the document and the stand-in; rows are rebuilt.
        QTRY_COMPARE(window.sectionViews().size(), 3);
        work = window.sectionViews().first();
        QTest::mouseClick(work->findChildren<QToolButton*>().first(), Qt::LeftButton);
        QTRY_COMPARE(window.model()->statusMessage(), std::optional<QString>(QStringLiteral("Removed.")));
        QTRY_VERIFY(window.banner()->isVisible());
        QCOMPARE(window.bannerText()->text(), QStringLiteral("Removed."));
        QCOMPARE(window.model()->document().sections.first().items, QStringList{QStringLiteral("Works at home")});

        // Raw mode shows only the strip, the overlaps and the editor.
        QTest::mouseClick(window.rawButton(), Qt::LeftButton);
        QVERIFY(window.model()->showingRaw());
        QVERIFY(window.rawEditor()->isVisible());
        QVERIFY(!window.notAboutMeView()->isVisible());
        QVERIFY(!window.setStraightView()->isVisible());
        QVERIFY(window.rawEditor()->editor()->toPlainText().contains(QStringLiteral("## Work")));
    }

    void viewsCallTheModel()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        QVERIFY(seedProfile(scope, standin));
        AboutYouWindow window(&standin.endpoint);
        window.resize(720, 640);
        window.show();
        QVERIFY(unlockWindow(scope, window));

        // Keep both hides the whole card at once.
        QTRY_VERIFY(window.overlapView()->isVisible());
        QPushButton* keepBoth = nullptr;
        for (QPushButton* button : window.overlapView()->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Keep both"))
                keepBoth = button;
        }
        QVERIFY(keepBoth);
        QTest::mouseClick(keepBoth, Qt::LeftButton);
        QTRY_VERIFY(!window.overlapView()->isVisible());

        // Never again from the card: two characters leave the button off; three send.
        NotAboutMeView* card = window.notAboutMeView();
        card->exclusionField()->setText(QStringLiteral("   ab"));
        QVERIFY(!card->neverAgainButton()->isEnabled());
        card->exclusionField()->setText(QStringLiteral("  likes cricket "));
        QVERIFY(card->neverAgainButton()->isEnabled());
        QTest::mouseClick(card->neverAgainButton(), Qt::LeftButton);
        QVERIFY(card->exclusionField()->text().isEmpty());
        QTRY_COMPARE(window.model()->statusMessage(), std::optional<QString>(QStringLiteral("Won't come up again.")));
        QTRY_COMPARE(card->findChildren<QWidget*>(QStringLiteral("AboutYouExclusionRow")).size(), 2);

        // Withdrawing the last correction takes "Set straight" away.
        QPushButton* remove = window.setStraightView()->findChild<QPushButton*>();
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_VERIFY(!window.setStraightView()->isVisible());

        // The learned line: Edit opens the editor on its text; an unchanged draft sends nothing.
        RecentlyLearnedStrip* strip = window.recentStrip();
        QVERIFY(strip->isVisible());
        const AboutYouRecentEntry entry = window.model()->recent().first();
        strip->beginEditing(entry);
        QCOMPARE(strip->draft(), entry.text);
        strip->saveEditing();
        QVERIFY(!strip->editing());
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = [&]() -> QPushButton* {
            for (QPushButton* button : strip->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("That's right") && button->isVisible())
                    return button;
            }
            return nullptr;
        }()) != nullptr);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(window.model()->statusMessage(), std::optional<QString>(QStringLiteral("Noted.")));
        QTRY_VERIFY(!window.model()->recent().first().provisional);
    }

    void bannerPrefersTheError()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        QVERIFY(seedProfile(scope, standin));
        AboutYouWindow window(&standin.endpoint);
        window.show();
        QVERIFY(unlockWindow(scope, window));
        runAboutYou(window.model()->confirmRecent(window.model()->recent().first()));
        QCOMPARE(window.bannerText()->text(), QStringLiteral("Noted."));
        runAboutYou(window.model()->confirmRecent(AboutYouRecentEntry{.text = QStringLiteral("nothing like it")}));
        QVERIFY(window.model()->statusMessage());
        QCOMPARE(window.bannerText()->text(), QStringLiteral("Nothing unconfirmed says that."));
    }

    void controllerOpensOneWindowThatLocksOnClose()
    {
        AboutYouTestScope scope;
        aboutYouBackend = nullptr;
        showAboutYouWindow();
        QVERIFY(!openAboutYouWindow());

        AboutYouStandin standin;
        QVERIFY(seedProfile(scope, standin));
        PythonBackend backend;
        aboutYouBackend = &backend;
        showAboutYouWindow();
        QWidget* opened = openAboutYouWindow();
        QVERIFY(opened);
        QCOMPARE(opened->windowTitle(), QStringLiteral("About You"));
        QCOMPARE(opened->minimumSize(), QSize(620, 520));
        showAboutYouWindow();
        QCOMPARE(openAboutYouWindow(), opened);
        // The backend here never started: unlocking says so and stays locked.
        auto* content = qobject_cast<AboutYouWindow*>(opened);
        QVERIFY(content);
        QTest::mouseClick(content->lockScreen()->unlockButton(), Qt::LeftButton);
        QTRY_VERIFY(content->lockScreen()->messageLabel()->isVisible());
        QCOMPARE(content->lockScreen()->messageLabel()->text(), QStringLiteral("Kavo isn't running yet."));
        opened->close();
        QTRY_VERIFY(!openAboutYouWindow());
        aboutYouBackend = nullptr;
    }

    void closingLocks()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        QVERIFY(seedProfile(scope, standin));
        auto* window = new AboutYouWindow(&standin.endpoint);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QVERIFY(unlockWindow(scope, *window));
        QVERIFY(AboutYouAuthSession::shared().currentTicket());
        window->close();
        QVERIFY(!AboutYouAuthSession::shared().currentTicket());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance look;
        AboutYouTestScope scope;
        AboutYouStandin standin;
        QVERIFY(seedProfile(scope, standin));
        AboutYouWindow window(&standin.endpoint);
        window.resize(720, 900);
        window.show();
        QVERIFY(window.grab().save(shotPath(QStringLiteral("about-you-locked-") + look.suffix())));
        scope.authenticator->available = false;
        QTest::mouseClick(window.lockScreen()->unlockButton(), Qt::LeftButton);
        QTRY_VERIFY(window.lockScreen()->messageLabel()->isVisible());
        QVERIFY(window.grab().save(shotPath(QStringLiteral("about-you-locked-message-") + look.suffix())));
        scope.authenticator->available = true;
        QVERIFY(unlockWindow(scope, window));
        QTRY_COMPARE(window.sectionViews().size(), 3);
        QTest::qWait(50);
        QVERIFY(window.grab().save(shotPath(QStringLiteral("about-you-ready-") + look.suffix())));
        window.scrollArea()->verticalScrollBar()->setValue(window.scrollArea()->verticalScrollBar()->maximum());
        runAboutYou(window.model()->confirmRecent(AboutYouRecentEntry{.text = QStringLiteral("nothing like it")}));
        QTest::qWait(50);
        QVERIFY(window.grab().save(shotPath(QStringLiteral("about-you-ready-end-") + look.suffix())));
        window.recentStrip()->beginEditing(window.model()->recent().first());
        window.model()->toggleRaw();
        window.scrollArea()->verticalScrollBar()->setValue(0);
        QTest::qWait(50);
        QVERIFY(window.grab().save(shotPath(QStringLiteral("about-you-raw-") + look.suffix())));
    }
};

KAVO_TEST(TestAboutYouWindow)
#include "TestAboutYouWindow.moc"
