#include "design/MotionPreference.h"
#include "design/ThemeController.h"
#include "journeys/JourneyHarness.h"
#include "journeys/ScreenContrast.h"
#include "platform/UserDefaults.h"
#include "support/VisibleTexts.h"
#include "vault/VaultEditorToolbar.h"
#include "window/KavoApp.h"

#include <QMainWindow>
#include <QPointer>
#include <QTest>

// Kavo chosen dark, then started again: what is drawn from the start (the toolbar, the vault's
// format bar, About Kavo's icon) reads in the dark look without a change of look to repaint it.
class TestJourneyDarkStart : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    void verifyReadable(QWidget* window, const QString& stepName)
    {
        QStringList faults = ScreenContrast::lookFaults(window, ScreenContrast::grabStillScreen());
        for (const QString& word : ruledOutDesktopWords(visibleTextsUnder(window)))
            faults << QStringLiteral("says ") + word;
        for (const QString& fault : faults)
            qInfo("look fault: %s", qPrintable(fault));
        JOURNEY_STEP(*m_journey, stepName);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n   ").arg(faults.size()) + faults.join(QStringLiteral("\n   "))));
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyDarkStart"));
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, QStringLiteral("calm"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
        QWidget* settings = nullptr;
        JOURNEY_DO(settings = m_journey->chooseInGeneralSettings(QStringLiteral("Dark")));
        QTRY_VERIFY(m_journey->app()->themeController()->appearance() == KavoAppearance::Dark);
        const QPointer<QWidget> guarded = settings;
        settings->close();
        QTRY_VERIFY(!guarded || !guarded->isVisible());
        JOURNEY_DO(m_journey->quitFromMenu());
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::composer(), 20000);
        QCOMPARE(m_journey->app()->themeController()->appearance(), KavoAppearance::Dark);
    }

    void chatAfterTheStart() { JOURNEY_DO(verifyReadable(m_journey->mainWindow(), QStringLiteral("chat"))); }

    // A new note opens the editor with its format bar.
    void vaultFormatBar()
    {
        QMainWindow* window = m_journey->mainWindow();
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::namedButton(QStringLiteral("Vault"), window)));
        QAbstractButton* newNote = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((newNote = JourneyHarness::namedButton(QStringLiteral("New note"), window)), 10000);
        JOURNEY_DO(JourneyHarness::click(newNote));
        QTRY_VERIFY_WITH_TIMEOUT(!JourneyHarness::visible<VaultEditorToolbar>(window).isEmpty(), 10000);
        JOURNEY_DO(verifyReadable(window, QStringLiteral("vault-format-bar")));
    }

    void aboutIcon()
    {
        JOURNEY_DO(m_journey->chooseMenu(QStringLiteral("Kavo"), QStringLiteral("About Kavo…")));
        QWidget* icon = nullptr;
        QTRY_VERIFY((icon = JourneyHarness::find(QStringLiteral("aboutIcon"))));
        QWidget* about = icon->window();
        JOURNEY_DO(verifyReadable(about, QStringLiteral("about")));
        const QPointer<QWidget> guarded = about;
        about->close();
        QTRY_VERIFY(!guarded || !guarded->isVisible());
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyDarkStart)
#include "TestJourneyDarkStart.moc"
