#include "chat/bubbles/SymbolPulseView.h"
#include "chat/bubbles/VerbSheenText.h"
#include "chat/bubbles/WorkingEffectTicker.h"
#include "chat/bubbles/WorkingGlint.h"
#include "chat/engine/WorkingStatus.h"
#include "support/ChatFixtures.h"
#include "support/TestRegistry.h"

#include <QTimer>
#include <QTest>
#include <QVBoxLayout>

namespace {

VerbSheenText* sheen(const QString& text, QWidget* parent)
{
    auto* view = new VerbSheenText(parent);
    QFont font = view->font();
    font.setPixelSize(22);
    font.setBold(true);
    view->setTextFont(font);
    view->setText(text);
    view->setBaseColor(QColor(60, 60, 60));
    view->setSheenPeakOpacity(0.62);
    return view;
}

// The darkest pixel of a column range: the core of the glyphs there.
int darkest(const QImage& image, int x0, int x1)
{
    int result = 255;
    for (int x = x0; x < x1; ++x) {
        for (int y = 0; y < image.height(); ++y)
            result = std::min(result, qGray(image.pixel(x, y)));
    }
    return result;
}

} // namespace

class TestWorkingStateEffects : public QObject
{
    Q_OBJECT

private slots:
    void init() { setMotionSettings(false, std::nullopt); }
    void cleanup() { WorkingEffectTicker::shared().setTimeOverride(std::nullopt); }

    void workingStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("working");
        for (const char* word : {"started", "progress", "in_progress", "streaming", "running", "active"})
            QTest::newRow(word) << QString::fromLatin1(word) << true;
        QTest::newRow("capitals") << QStringLiteral("RUNNING") << true;
        QTest::newRow("mixed case") << QStringLiteral("In_Progress") << true;
        QTest::newRow("space instead of underscore") << QStringLiteral("in progress") << false;
        QTest::newRow("leading space") << QStringLiteral(" running") << false;
        QTest::newRow("trailing space") << QStringLiteral("active ") << false;
        QTest::newRow("other word") << QStringLiteral("done") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void workingStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, working);
        QCOMPARE(isWorkingStatus(status), working);
    }

    void motionDecidesTheForm_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<QString>("preference"); // "-" for nothing stored
        QTest::addColumn<int>("glintForm");
        const int nothing = int(WorkingGlint::Form::Nothing);
        const int still = int(WorkingGlint::Form::StillRing);
        const int animated = int(WorkingGlint::Form::Animated);
        QTest::newRow("inactive") << false << false << "standard" << nothing;
        QTest::newRow("standard") << true << false << "standard" << animated;
        QTest::newRow("vivid") << true << false << "vivid" << animated;
        QTest::newRow("unknown value") << true << false << "Calm" << animated;
        QTest::newRow("nothing stored") << true << false << "-" << animated;
        QTest::newRow("calm") << true << false << "calm" << still;
        QTest::newRow("reduce motion") << true << true << "vivid" << still;
    }
    void motionDecidesTheForm()
    {
        QFETCH(bool, active);
        QFETCH(bool, reduce);
        QFETCH(QString, preference);
        QFETCH(int, glintForm);
        setMotionSettings(reduce, preference == QLatin1String("-") ? std::nullopt : std::optional<QString>(preference));
        QWidget card;
        WorkingGlint glint(WorkingGlint::Style{}, &card);
        glint.setActive(active);
        VerbSheenText text;
        text.setActive(active);
        QCOMPARE(int(glint.form()), glintForm);
        QCOMPARE(text.shouldAnimate(), glintForm == int(WorkingGlint::Form::Animated));
    }

    void bandFollowsTheWallClock()
    {
        auto [from, to] = VerbSheenText::bandAt(1.92 * 1000);
        QVERIFY(qAbs(from + 0.28) < 1e-9);
        QVERIFY(qAbs(to) < 1e-9);
        std::tie(from, to) = VerbSheenText::bandAt(1.92 * 1000 + 1.9199);
        QVERIFY(from > 0.99 && from < 1.0);
        QVERIFY(to > 1.27 && to < 1.28);
        // Two texts made at different moments share the phase: it depends on the clock alone.
        QCOMPARE(VerbSheenText::bandAt(12345.6), VerbSheenText::bandAt(12345.6));
        const auto [stripeFrom, stripeTo] = WorkingGlint::stripeAt(4.0);
        QVERIFY(qAbs(stripeFrom + 0.1) < 1e-9);
        QVERIFY(qAbs(stripeTo) < 1e-9);
    }

    void baseColourFollowsAppearance()
    {
        VerbSheenText text;
        QCOMPARE(VerbSheenText::activityTextColor(false), QColor::fromRgbF(0.39f, 0.39f, 0.39f));
        text.setBaseColor(QColor(Qt::red));
        QCOMPARE(text.resolvedBaseColor(), QColor(Qt::red));
        text.setBaseColor(std::nullopt);
        QCOMPARE(text.resolvedBaseColor(), VerbSheenText::activityTextColor(false));
    }

    void sheenLightsOnlyTheGlyphsInsideTheBand()
    {
        QWidget host;
        host.resize(420, 40);
        auto* layout = new QVBoxLayout(&host);
        auto* text = sheen(QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMM"), &host);
        text->setActive(true);
        layout->addWidget(text);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Band centred on the middle of the text: p = 0.5.
        const double middle = (0.64 / 1.28) * 1.92;
        WorkingEffectTicker::shared().setTimeOverride(1.92 * 100 + middle);
        const QImage lit = text->grab().toImage();
        text->setActive(false);
        const QImage plain = text->grab().toImage();
        lit.save(QStringLiteral("/tmp/toolviews-sheen.png"));
        const int w = lit.width();
        QVERIFY(darkest(lit, w * 48 / 100, w * 52 / 100) > darkest(plain, w * 48 / 100, w * 52 / 100) + 80);
        QCOMPARE(darkest(lit, 0, w * 20 / 100), darkest(plain, 0, w * 20 / 100));
    }

    void oneTickerForAllVisibleRows()
    {
        WorkingEffectTicker& ticker = WorkingEffectTicker::shared();
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* first = sheen(QStringLiteral("Searching the web"), &host);
        auto* second = sheen(QStringLiteral("Reading page"), &host);
        auto* idle = sheen(QStringLiteral("Done"), &host);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(idle);
        first->setActive(true);
        second->setActive(true);
        QCOMPARE(ticker.subscriberCount(), 0); // nothing shown yet
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(ticker.subscriberCount(), 2);
        QVERIFY(ticker.isRunning());
        QCOMPARE(ticker.findChildren<QTimer*>().size(), 1);
        QVERIFY(!ticker.isSubscribed(idle));

        // A hidden row is no longer ticked.
        second->hide();
        QVERIFY(!ticker.isSubscribed(second));
        QCOMPARE(ticker.subscriberCount(), 1);
        host.hide();
        QCOMPARE(ticker.subscriberCount(), 0);
        QVERIFY(!ticker.isRunning());
    }

    void reduceMotionStopsTheTicks()
    {
        WorkingEffectTicker& ticker = WorkingEffectTicker::shared();
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* text = sheen(QStringLiteral("Running shell"), &host);
        layout->addWidget(text);
        auto* pulse = new SymbolPulseView(16, &host);
        pulse->setSymbol(QStringLiteral("terminal"), Qt::blue);
        layout->addWidget(pulse);
        text->setActive(true);
        pulse->setPulsing(true);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(ticker.subscriberCount(), 2);
        setMotionSettings(true, std::nullopt);
        QCOMPARE(ticker.subscriberCount(), 0);
        const int ticks = ticker.tickCount();
        QTest::qWait(80);
        QCOMPARE(ticker.tickCount(), ticks);
        setMotionSettings(false, QStringLiteral("calm"));
        QCOMPARE(ticker.subscriberCount(), 0);
        setMotionSettings(false, QStringLiteral("standard"));
        QCOMPARE(ticker.subscriberCount(), 2);
        QTRY_VERIFY(ticker.tickCount() > ticks);
    }

    void glintStillRingAndStripe()
    {
        setMotionSettings(false, QStringLiteral("calm"));
        QWidget card;
        card.resize(200, 60);
        WorkingGlint::Style style;
        style.strokeColor = QColor(0, 122, 255);
        auto* glint = new WorkingGlint(style, &card);
        QCOMPARE(glint->geometry(), card.rect());
        QVERIFY(glint->testAttribute(Qt::WA_TransparentForMouseEvents));
        const auto render = [glint] {
            QImage image(glint->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            glint->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        QCOMPARE(qAlpha(render().pixel(0, 30)), 0); // inactive: nothing
        glint->setActive(true);
        const QImage still = render();
        still.save(QStringLiteral("/tmp/toolviews-glint-still.png"));
        QVERIFY(qAlpha(still.pixel(0, 30)) > 0);   // ring inside the shape's edge
        QCOMPARE(qAlpha(still.pixel(100, 30)), 0); // no stripe when still

        setMotionSettings(false, QStringLiteral("standard"));
        WorkingEffectTicker::shared().setTimeOverride(1.0); // stripe across the middle
        const QImage moving = render();
        moving.save(QStringLiteral("/tmp/toolviews-glint.png"));
        QVERIFY(qAlpha(moving.pixel(100, 30)) > 0);
        QCOMPARE(qAlpha(moving.pixel(40, 30)), 0);
        card.show();
        card.resize(300, 80);
        QTRY_COMPARE(glint->geometry(), card.rect());
    }
};

KAVO_TEST(TestWorkingStateEffects)
#include "TestWorkingStateEffects.moc"
