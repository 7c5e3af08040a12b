#include "app/BootWindowController.h"
#include "design/WindowFrameAutosaveModifier.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {
const QString kKey = QStringLiteral("kavo_main_window_frame_v1");
const QString kLegacy = QStringLiteral("NSWindow Frame KavoMainWindow");
} // namespace

class TestWindowFrameAutosaveModifier : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;

    // A window with a content widget, the frame saver attached to the content, screens faked.
    struct Fixture
    {
        QWidget window;
        QWidget* content = new QWidget(&window);
        WindowFrameAutosaveModifier* saver = nullptr;
        bool hidden = false;
    };

    std::unique_ptr<Fixture> attachedFixture()
    {
        auto f = std::make_unique<Fixture>();
        Fixture* raw = f.get();
        WindowFrameAutosaveModifier::SystemInputs inputs;
        inputs.hiddenForBoot = [raw] { return raw->hidden; };
        inputs.visibleFrames = [] { return QList<QRect>{QRect(0, 0, 1920, 1050)}; };
        inputs.mainVisibleFrame = [] { return std::optional<QRect>(QRect(0, 0, 1920, 1050)); };
        f->saver = new WindowFrameAutosaveModifier(kKey, f->content, *m_defaults, inputs);
        for (int i = 0; i < 50 && !f->saver->window(); ++i)
            QTest::qWait(5);
        return f;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
    }
    void cleanup()
    {
        m_defaults.reset();
        m_dir.reset();
    }

    void stringForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("asWritten");
        QTest::newRow("round trip") << "{{100, 200}, {1100, 750}}" << QRect(100, 200, 1100, 750) << true;
        QTest::newRow("negative origin") << "{{-1600, 40}, {800, 600}}" << QRect(-1600, 40, 800, 600) << true;
        QTest::newRow("fractional rounds") << "{{10.4, 20.6}, {700.5, 500}}" << QRect(10, 21, 701, 500) << false;
        QTest::newRow("garbage is zero") << "not a frame" << QRect() << false;
        QTest::newRow("empty is zero") << "" << QRect() << false;
        QTest::newRow("absurd size is zero") << "{{0, 0}, {1e300, 500}}" << QRect() << false;
        QTest::newRow("spaces anywhere") << "  { {1 ,2} ,\t{ 600, 400 } }  " << QRect(1, 2, 600, 400) << false;
        QTest::newRow("no spaces") << "{{1,2},{600,400}}" << QRect(1, 2, 600, 400) << false;
        QTest::newRow("missing close is zero") << "{{1, 2}, {600, 400}" << QRect() << false;
        QTest::newRow("text after is zero") << "{{1, 2}, {600, 400}} x" << QRect() << false;
        QTest::newRow("missing number is zero") << "{{1, }, {600, 400}}" << QRect() << false;
        QTest::newRow("two dots is zero") << "{{1.2.3, 2}, {600, 400}}" << QRect() << false;
        QTest::newRow("plus sign is zero") << "{{+1, 2}, {600, 400}}" << QRect() << false;
        QTest::newRow("lone minus is zero") << "{{-, 2}, {600, 400}}" << QRect() << false;
        QTest::newRow("too far is zero") << "{{2000000, 2}, {600, 400}}" << QRect() << false;
    }
    void stringForm()
    {
        QFETCH(QString, text);
        QFETCH(QRect, frame);
        QFETCH(bool, asWritten);
        QCOMPARE(WindowFrameAutosaveModifier::frameFromString(text), frame);
        if (asWritten)
            QCOMPARE(WindowFrameAutosaveModifier::frameString(frame), text);
    }

    void staleAndSizeRules_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("restorable");
        QTest::newRow("boot panel size") << QSize(450, 470) << true << false;
        QTest::newRow("479 by 500") << QSize(479, 500) << true << false;
        QTest::newRow("480 by 480 survives") << QSize(480, 480) << false << false;
        QTest::newRow("450 by 520 survives") << QSize(450, 520) << false << false;
        QTest::newRow("599 wide not restored") << QSize(599, 800) << false << false;
        QTest::newRow("600 by 400 restored") << QSize(600, 400) << false << true;
        QTest::newRow("ordinary") << QSize(1100, 750) << false << true;
    }
    void staleAndSizeRules()
    {
        QFETCH(QSize, size);
        QFETCH(bool, deleted);
        QFETCH(bool, restorable);
        m_defaults->setValue(kKey, WindowFrameAutosaveModifier::frameString(QRect(QPoint(50, 60), size)));
        m_defaults->setValue(kLegacy, QStringLiteral("{{0, 0}, {900, 700}}"));
        QWidget window;
        auto* saver = new WindowFrameAutosaveModifier(kKey, &window, *m_defaults);
        QVERIFY(!m_defaults->contains(kLegacy)); // the window system's own entry is always dropped
        QCOMPARE(!m_defaults->contains(kKey), deleted);
        QCOMPARE(saver->loadSavedFrame().has_value(), restorable);
    }

    void clampToScreens_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("on screen") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
        QTest::newRow("one-point strip overlaps") << QRect(1919, 100, 800, 600) << QRect(1919, 100, 800, 600);
        QTest::newRow("on the second screen") << QRect(2000, 100, 800, 600) << QRect(2000, 100, 800, 600);
        QTest::newRow("gone display centres") << QRect(5000, 100, 800, 600) << QRect(560, 225, 800, 600);
        QTest::newRow("larger than the screen keeps its size") << QRect(-9000, 0, 2400, 1400) << QRect(-240, -175, 2400, 1400);
    }
    void clampToScreens()
    {
        QFETCH(QRect, frame);
        const QList<QRect> screens{QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1024)};
        QTEST(WindowFrameAutosaveModifier::clampToScreens(frame, screens, QRect(0, 0, 1920, 1050)), "expected");
        QCOMPARE(WindowFrameAutosaveModifier::clampToScreens(frame, {}, std::nullopt), frame);
    }

    void restoresClampedFrameOnAttach()
    {
        m_defaults->setValue(kKey, QStringLiteral("{{5000, 100}, {800, 600}}"));
        auto f = attachedFixture();
        QVERIFY(f->saver->window());
        QCOMPARE(f->window.geometry(), QRect(560, 225, 800, 600));
    }

    void savesMovesAndResizesOutsideBoot()
    {
        auto f = attachedFixture();
        QVERIFY(f->saver->window());
        f->window.setGeometry(40, 40, 300, 200);
        f->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f->window));
        QVERIFY(!m_defaults->contains(kKey)); // first launch: nothing restored
        f->window.setGeometry(100, 120, 900, 700);
        QTRY_COMPARE(m_defaults->stringValue(kKey), QStringLiteral("{{100, 120}, {900, 700}}"));

        f->window.resize(599, 700); // too small: the older entry stays
        QTRY_COMPARE(f->window.width(), 599);
        QTest::qWait(30);
        QCOMPARE(m_defaults->stringValue(kKey), QStringLiteral("{{100, 120}, {900, 700}}"));

        f->hidden = true; // the boot sequence resizes the hidden window
        f->window.setGeometry(300, 300, 1200, 800);
        QTRY_COMPARE(f->window.width(), 1200);
        QTest::qWait(30);
        QCOMPARE(m_defaults->stringValue(kKey), QStringLiteral("{{100, 120}, {900, 700}}"));

        f->hidden = false; // revealed: the next move saves
        f->window.setGeometry(310, 300, 1200, 800);
        QTRY_COMPARE(m_defaults->stringValue(kKey), QStringLiteral("{{310, 300}, {1200, 800}}"));
    }

    // A window not on the screen is being placed, or given back by the window manager as it is
    // unmapped: where it goes then is not where the user put it.
    void ignoresAWindowNotMapped()
    {
        auto f = attachedFixture();
        QVERIFY(f->saver->window());
        f->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f->window));
        f->window.setGeometry(100, 120, 900, 700);
        QTRY_COMPARE(m_defaults->stringValue(kKey), QStringLiteral("{{100, 120}, {900, 700}}"));
        f->window.setAttribute(Qt::WA_Mapped, false);
        f->window.setGeometry(100, 0, 900, 680);
        QTRY_COMPARE(f->window.geometry(), QRect(100, 0, 900, 680));
        QCOMPARE(m_defaults->stringValue(kKey), QStringLiteral("{{100, 120}, {900, 700}}"));
    }

    // By default the saver asks the boot window controller whether the main window is hidden.
    void followsTheBootFlag()
    {
        QWidget window;
        auto* content = new QWidget(&window);
        auto* saver = new WindowFrameAutosaveModifier(kKey, content, *m_defaults);
        QVERIFY(saver->window());
        window.setGeometry(10, 20, 1000, 700);
        BootWindowController::shared().update(nullptr, true, false, {});
        QVERIFY(isMainWindowHiddenForBoot());
        saver->saveFrame();
        QVERIFY(!m_defaults->contains(kKey));
        BootWindowController::shared().resetForTesting();
        QVERIFY(!isMainWindowHiddenForBoot());
        saver->saveFrame();
        QCOMPARE(m_defaults->stringValue(kKey), QStringLiteral("{{10, 20}, {1000, 700}}"));
    }

    void attachRetriesUntilTheViewHasAWindow()
    {
        QWidget window;
        auto* content = new QWidget; // not in a window yet
        auto* saver = new WindowFrameAutosaveModifier(kKey, content, *m_defaults);
        connect(saver, &WindowFrameAutosaveModifier::attachAttempted, this, [&](int attempt) {
            if (attempt == 2)
                content->setParent(&window); // joins on the third run
        });
        QTRY_VERIFY(saver->window());
        QCOMPARE(saver->window(), &window);
        QCOMPARE(saver->attachRuns(), 3);

        auto* lonely = new QWidget;
        auto* never = new WindowFrameAutosaveModifier(kKey, lonely, *m_defaults);
        QTRY_COMPARE(never->attachRuns(), 11);
        QTest::qWait(20);
        QCOMPARE(never->attachRuns(), 11); // stops for good
        QVERIFY(!never->window());
        delete lonely;
    }
};

KAVO_TEST(TestWindowFrameAutosaveModifier)
#include "TestWindowFrameAutosaveModifier.moc"
