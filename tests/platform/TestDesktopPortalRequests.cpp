#include "platform/PortalGlobalShortcuts.h"
#include "platform/PortalScreenshot.h"
#include "support/TestRegistry.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// One shortcut of BindShortcuts' a(sa{sv}), named outside any anonymous namespace so that the
// fake's slot signature finds its D-Bus type.
struct FakePortalShortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalShortcut& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalShortcut& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(FakePortalShortcut)

namespace {

const QString kFakePortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kFakePortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The request path the portal answers on, from the caller's unique name and its token.
QString fakePortalRequestPath(const QDBusMessage& call, const QVariantMap& options)
{
    QString sender = call.service().mid(1);
    sender.replace('.', '_');
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + options.value("handle_token").toString();
}

// The object the fake portal's interfaces are registered on; it knows the call being served.
class FakePortalObject : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    QDBusMessage call() const { return message(); }
};

// A desktop portal's Screenshot and GlobalShortcuts on a connection of its own, answering as the
// test tells it.
class FakePortal : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    FakePortal(QObject* owner, QDBusConnection bus) : QDBusAbstractAdaptor(owner), m_bus(std::move(bus)) {}

    uint screenshotResponse = 0;
    QString screenshotFile;

    void respond(const QString& path, uint response, const QVariantMap& results)
    {
        // After the call's reply, as the portal answers.
        QMetaObject::invokeMethod(this, [this, path, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            signal << response << results;
            m_bus.send(signal);
        }, Qt::QueuedConnection);
    }

public slots:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options)
    {
        const QString path = fakePortalRequestPath(static_cast<FakePortalObject*>(parent())->call(), options);
        QVariantMap results;
        if (!screenshotFile.isEmpty())
            results.insert("uri", QUrl::fromLocalFile(screenshotFile).toString());
        respond(path, screenshotResponse, results);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

class FakePortalShortcuts : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
public:
    FakePortalShortcuts(QObject* owner, FakePortal* portal, QDBusConnection bus)
        : QDBusAbstractAdaptor(owner), m_portal(portal), m_bus(std::move(bus)) {}

    QString session = "/org/freedesktop/portal/desktop/session/1/kavo";
    QList<FakePortalShortcut> boundShortcuts;
    bool refuseBinding = false;

    void activate(const QString& id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kFakePortalPath, "org.freedesktop.portal.GlobalShortcuts", "Activated");
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
        m_bus.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        const QString path = fakePortalRequestPath(static_cast<FakePortalObject*>(parent())->call(), options);
        m_portal->respond(path, 0, {{"session_handle", session}});
        return QDBusObjectPath(path);
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath&, const QList<FakePortalShortcut>& shortcuts, const QString&,
                                  const QVariantMap& options)
    {
        boundShortcuts = shortcuts;
        const QString path = fakePortalRequestPath(static_cast<FakePortalObject*>(parent())->call(), options);
        m_portal->respond(path, refuseBinding ? 2 : 0,
                          refuseBinding ? QVariantMap() : QVariantMap{{"shortcuts", QVariant::fromValue(boundShortcuts)}});
        return QDBusObjectPath(path);
    }

private:
    FakePortal* m_portal;
    QDBusConnection m_bus;
};

} // namespace

// Screen pictures and global shortcuts through the desktop portal, as on Wayland.
class TestDesktopPortalRequests : public QObject
{
    Q_OBJECT
private:
    QDBusConnection m_fakeBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kavo-fake-portal");
    FakePortalObject* m_owner = nullptr;
    FakePortal* m_portal = nullptr;
    FakePortalShortcuts* m_shortcuts = nullptr;

    // A picture taken through the portal, waited for.
    std::optional<QImage> takeScreenshot()
    {
        OwnedTask task;
        std::optional<QImage> taken;
        bool done = false;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<std::optional<QImage>> taking = PortalScreenshot::take(token);
            taken = co_await token.task(std::move(taking));
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return QImage(1, 1, QImage::Format_RGB32); // no answer: neither a picture nor nothing
        return taken;
    }

private slots:
    void initTestCase()
    {
        if (!m_fakeBus.isConnected())
            QSKIP("no session bus");
        qDBusRegisterMetaType<FakePortalShortcut>();
        qDBusRegisterMetaType<QList<FakePortalShortcut>>();
        m_owner = new FakePortalObject();
        m_portal = new FakePortal(m_owner, m_fakeBus);
        m_shortcuts = new FakePortalShortcuts(m_owner, m_portal, m_fakeBus);
        QVERIFY(m_fakeBus.registerObject(kFakePortalPath, m_owner, QDBusConnection::ExportAdaptors));
        QVERIFY(m_fakeBus.registerService(kFakePortalService));
    }

    void cleanupTestCase()
    {
        if (m_fakeBus.isConnected())
            m_fakeBus.unregisterService(kFakePortalService);
        delete m_owner;
    }

    void screenshotReadsThePortalsPicture()
    {
        QTemporaryDir dir;
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        m_portal->screenshotFile = dir.filePath("Screenshot.png");
        QVERIFY(picture.save(m_portal->screenshotFile));
        m_portal->screenshotResponse = 0;
        const std::optional<QImage> taken = takeScreenshot();
        QVERIFY(taken);
        QCOMPARE(taken->size(), QSize(64, 48));
        QCOMPARE(taken->pixelColor(3, 3), QColor(Qt::darkCyan));
        // The portal's file was only the way to the picture.
        QVERIFY(!QFile::exists(m_portal->screenshotFile));
    }

    void refusedScreenshotGivesNothing()
    {
        m_portal->screenshotFile.clear();
        m_portal->screenshotResponse = 1;
        QVERIFY(!takeScreenshot());
    }

    // How a request that brings no picture ended, as the capture's texts tell it.
    PortalScreenshot::Outcome shotOutcome()
    {
        OwnedTask task;
        std::optional<PortalScreenshot::Outcome> outcome;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<PortalScreenshot::Shot> shooting = PortalScreenshot::shoot(token);
            const PortalScreenshot::Shot shot = co_await token.task(std::move(shooting));
            outcome = shot.outcome;
        });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
            return PortalScreenshot::Outcome::taken; // no answer: none of the endings without a picture
        return *outcome;
    }

    void screenshotEndingsAreTold_data()
    {
        QTest::addColumn<uint>("response");
        QTest::addColumn<int>("outcome");
        QTest::newRow("the user said no") << 1u << int(PortalScreenshot::Outcome::declined);
        QTest::newRow("the portal failed") << 2u << int(PortalScreenshot::Outcome::failed);
    }

    void screenshotEndingsAreTold()
    {
        QFETCH(uint, response);
        QFETCH(int, outcome);
        m_portal->screenshotFile.clear();
        m_portal->screenshotResponse = response;
        QCOMPARE(int(shotOutcome()), outcome);
    }

    void aDesktopWithoutThePortalOffersNoScreenshots()
    {
        QVERIFY(m_fakeBus.unregisterService(kFakePortalService));
        const PortalScreenshot::Outcome outcome = shotOutcome();
        QVERIFY(m_fakeBus.registerService(kFakePortalService));
        QCOMPARE(int(outcome), int(PortalScreenshot::Outcome::unavailable));
    }

    void triggerTexts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("ctrl alt space") << int(Qt::Key_Space) << int(Qt::ControlModifier | Qt::AltModifier) << "CTRL+ALT+space";
        QTest::newRow("shift alt d") << int(Qt::Key_D) << int(Qt::ShiftModifier | Qt::AltModifier) << "ALT+SHIFT+d";
        QTest::newRow("super digit") << int(Qt::Key_5) << int(Qt::MetaModifier) << "LOGO+5";
        QTest::newRow("unnamed key") << int(Qt::Key_F13) << int(Qt::ControlModifier) << "";
    }

    void triggerTexts()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QCOMPARE(PortalGlobalShortcuts::triggerText(Qt::Key(key), Qt::KeyboardModifiers(modifiers)), text);
    }

    void shortcutsBoundAndActivated()
    {
        m_shortcuts->refuseBinding = false;
        PortalGlobalShortcuts shortcuts(QDBusConnection::sessionBus());
        QSignalSpy bound(&shortcuts, &PortalGlobalShortcuts::bound);
        QSignalSpy activated(&shortcuts, &PortalGlobalShortcuts::activated);
        shortcuts.bind("quick-panel", "Open or close the quick panel", "CTRL+ALT+space");
        QTRY_COMPARE(bound.size(), 1);
        QCOMPARE(bound.first(), (QVariantList{"quick-panel", true}));
        QVERIFY(shortcuts.isBound("quick-panel"));
        QCOMPARE(m_shortcuts->boundShortcuts.size(), 1);
        QCOMPARE(m_shortcuts->boundShortcuts.first().properties.value("preferred_trigger").toString(), "CTRL+ALT+space");
        m_shortcuts->activate("quick-panel");
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toString(), QString("quick-panel"));
        // A shortcut of another session, or one never bound, does nothing.
        m_shortcuts->activate("dashboard");
        QTest::qWait(50);
        QCOMPARE(activated.size(), 1);
    }

    void refusedBindingStaysUnbound()
    {
        m_shortcuts->refuseBinding = true;
        PortalGlobalShortcuts shortcuts(QDBusConnection::sessionBus());
        QSignalSpy bound(&shortcuts, &PortalGlobalShortcuts::bound);
        shortcuts.bind("dashboard", "Show or hide the dashboard", "ALT+SHIFT+d");
        QTRY_COMPARE(bound.size(), 1);
        QCOMPARE(bound.first(), (QVariantList{"dashboard", false}));
        QVERIFY(!shortcuts.isBound("dashboard"));
    }
};

KAVO_TEST(TestDesktopPortalRequests)
#include "TestDesktopPortalRequests.moc"
