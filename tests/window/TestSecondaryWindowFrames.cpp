#include "app/DisplayWindowItem.h"
#include "app/PreferencesEnvironment.h"
#include "app/PythonBackend.h"
#include "chat/engine/BackgroundAgentLogModel.h"
#include "chat/transcript/BackgroundAgentLogController.h"
#include "chat/transcript/BackgroundAgentLogView.h"
#include "chat/transcript/ImageViewerWindowController.h"
#include "dashboard/DashboardNewsFeedsEditorView.h"
#include "dashboard/DashboardViewModel.h"
#include "design/ImageViewerWindowContent.h"
#include "design/WindowFrameAutosaveModifier.h"
#include "platform/UserDefaults.h"
#include "results/DisplayWindowController.h"
#include "settings/PreferencesView.h"
#include "settings/SettingsWindowController.h"
#include "support/TestImages.h"
#include "support/TestRegistry.h"
#include "trust/AboutYouWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QUuid>

#include <functional>
#include <memory>

namespace {

// One of the secondary windows: where its frame is kept, and how a person opens it.
struct SecondaryWindow
{
    QString key;
    std::function<QWidget*()> open;
};

} // namespace

// Each secondary window comes back at the frame it was left at, on a connected screen, including
// from a frame an earlier version kept as Qt's saved geometry.
class TestSecondaryWindowFrames : public QObject
{
    Q_OBJECT

    PythonBackend m_aboutYouBackend;
    DashboardViewModel m_dashboard;
    std::unique_ptr<SettingsWindowController> m_settings;

    SecondaryWindow window(const QString& name)
    {
        if (name == QLatin1String("background agent log"))
            return {QString::fromLatin1(BackgroundAgentLogController::frameAutosaveName), [] {
                        BackgroundAgentLogController::show(static_cast<BackendEndpoint*>(nullptr), {});
                        return BackgroundAgentLogController::current()->window();
                    }};
        if (name == QLatin1String("display window"))
            return {QString::fromLatin1(DisplayWindowController::frameAutosaveName), [] {
                        DisplayWindowItem item;
                        item.id = QUuid::createUuid();
                        item.contentType = QStringLiteral("markdown");
                        item.title = QStringLiteral("Tide tables");
                        DisplayWindowController::shared().show(item);
                        return DisplayWindowController::currentWindow();
                    }};
        if (name == QLatin1String("news feeds"))
            return {QString::fromLatin1(DashboardNewsFeedsWindowController::frameAutosaveName), [this] {
                        DashboardNewsFeedsWindowController::present(&m_dashboard, nullptr);
                        return DashboardNewsFeedsWindowController::presentedWindow();
                    }};
        if (name == QLatin1String("about you"))
            return {QStringLiteral("KavoAboutYouWindow"), [this] {
                        aboutYouBackend = &m_aboutYouBackend;
                        showAboutYouWindow();
                        return openAboutYouWindow();
                    }};
        if (name == QLatin1String("settings"))
            return {SettingsWindowController::frameDefaultsKey, [this] {
                        m_settings->showSettingsWindow();
                        return static_cast<QWidget*>(m_settings->window());
                    }};
        return {QString::fromLatin1(ImageViewerWindowController::frameAutosaveName), [] {
                    ImageViewerWindowController::present(ImageViewerContent::fromData(pngBytes(QSize(8, 6), Qt::darkCyan)), {}, std::nullopt,
                                                         [] {});
                    return ImageViewerWindowController::current()->window();
                }};
    }

    static bool closeAndWait(QWidget* shown)
    {
        QPointer<QWidget> open = shown;
        open->close();
        // Each goes a turn after its close, or stays hidden for the next showing (Settings).
        return QTest::qWaitFor([open] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return open.isNull() || !open->isVisible();
        });
    }

    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // A frame inside the screen, other than where the window opens, and no smaller than it may be.
    static QRect movedFrame(const QWidget* shown)
    {
        const QSize size = shown->minimumSize().expandedTo(QSize(300, 200)) + QSize(24, 18);
        return QRect(screenArea().topLeft() + QPoint(17, 23), size.boundedTo(screenArea().size() - QSize(40, 40)));
    }

    static void addWindowRows()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"background agent log", "display window", "news feeds", "about you", "settings",
                                 "image viewer"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<SettingsWindowController>(nullptr, nullptr, nullptr, PreferencesEnvironment{});
    }
    void cleanup()
    {
        m_settings.reset();
        aboutYouBackend = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aWindowReopensAtTheFrameItWasLeftAt_data() { addWindowRows(); }
    void aWindowReopensAtTheFrameItWasLeftAt()
    {
        QFETCH(QString, name);
        const SecondaryWindow secondary = window(name);
        UserDefaults::standard().remove(secondary.key);
        QWidget* shown = secondary.open();
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QRect frame = movedFrame(shown);
        shown->setGeometry(frame);
        QTRY_COMPARE(shown->geometry(), frame);
        QVERIFY(closeAndWait(shown));

        QWidget* reopened = secondary.open();
        QVERIFY(reopened);
        QVERIFY(QTest::qWaitForWindowExposed(reopened));
        QCOMPARE(reopened->geometry(), frame);
        QVERIFY(closeAndWait(reopened));
    }

    void aFrameOffEveryScreenComesBackOnScreen_data() { addWindowRows(); }
    void aFrameOffEveryScreenComesBackOnScreen()
    {
        QFETCH(QString, name);
        const SecondaryWindow secondary = window(name);
        UserDefaults::standard().remove(secondary.key);
        QWidget* shown = secondary.open();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QSize size = movedFrame(shown).size();
        QVERIFY(closeAndWait(shown));
        const QRect away(screenArea().bottomRight() + QPoint(4000, 3000), size);
        UserDefaults::standard().setValue(secondary.key, WindowFrameAutosaveModifier::frameString(away));

        QWidget* reopened = secondary.open();
        QVERIFY(QTest::qWaitForWindowExposed(reopened));
        QCOMPARE(reopened->size(), size);
        QVERIFY2(screenArea().intersects(reopened->geometry()),
                 qPrintable(QStringLiteral("at %1,%2").arg(reopened->x()).arg(reopened->y())));
        QVERIFY(closeAndWait(reopened));
    }

    // Settings kept its frame as the saved geometry in base64, the image viewer as its bytes.
    void aFrameKeptAsSavedGeometryIsStillRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asBase64");
        QTest::newRow("settings") << QStringLiteral("settings") << true;
        QTest::newRow("image viewer") << QStringLiteral("image viewer") << false;
    }
    void aFrameKeptAsSavedGeometryIsStillRead()
    {
        QFETCH(QString, name);
        QFETCH(bool, asBase64);
        const SecondaryWindow secondary = window(name);
        UserDefaults::standard().remove(secondary.key);
        QWidget* shown = secondary.open();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QRect frame = movedFrame(shown);
        shown->setGeometry(frame);
        QTRY_COMPARE(shown->geometry(), frame);
        const QByteArray saved = shown->saveGeometry();
        QVERIFY(closeAndWait(shown));
        UserDefaults::standard().setValue(secondary.key,
                                          asBase64 ? QVariant(QString::fromLatin1(saved.toBase64())) : QVariant(saved));

        QWidget* reopened = secondary.open();
        QVERIFY(QTest::qWaitForWindowExposed(reopened));
        QCOMPARE(reopened->size(), frame.size());
        QVERIFY(screenArea().intersects(reopened->geometry()));
        // Written back in the one form the other windows keep.
        reopened->setGeometry(frame);
        QTRY_COMPARE(reopened->geometry(), frame);
        QVERIFY(closeAndWait(reopened));
        QCOMPARE(UserDefaults::standard().value(secondary.key), QVariant(WindowFrameAutosaveModifier::frameString(frame)));
    }
};

KAVO_TEST(TestSecondaryWindowFrames)
#include "TestSecondaryWindowFrames.moc"
