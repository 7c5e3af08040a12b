#include "chat/bubbles/InlineSpinner.h"
#include "chat/transcript/TranscriptEdgeFade.h"
#include "chat/transcript/TranscriptScrollerGutter.h"
#include "support/TestRegistry.h"

#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A style whose scroll bars are transient (overlay) or always shown, as asked.
class ScrollerStyle : public QProxyStyle
{
public:
    explicit ScrollerStyle(bool overlay) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_overlay(overlay) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        if (hint == SH_ScrollBar_Transient)
            return m_overlay ? 1 : 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    bool m_overlay;
};

} // namespace

class TestTranscriptChrome : public QObject
{
    Q_OBJECT

private slots:
    void fadeHeight_data()
    {
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<bool>("reduceTransparency");
        QTest::addColumn<qreal>("height");
        QTest::newRow("half") << 0.5 << false << 13.0;
        QTest::newRow("beyond one") << 3.0 << false << 26.0;
        QTest::newRow("negative") << -0.4 << false << 0.0;
        QTest::newRow("zero") << 0.0 << false << 0.0;
        QTest::newRow("reduce transparency") << 1.0 << true << 0.0;
    }
    void fadeHeight()
    {
        QFETCH(qreal, progress);
        QFETCH(bool, reduceTransparency);
        QFETCH(qreal, height);
        QCOMPARE(TranscriptEdgeFade::fadeHeight(progress, reduceTransparency), height);
    }

    void fadeMasksOnlyWhenItShows()
    {
        QWidget content;
        auto* fade = new TranscriptEdgeFade(&content);
        QVERIFY(!fade->isMasking());
        fade->setProgress(0.5);
        QVERIFY(fade->isMasking());
        QCOMPARE(fade->currentFadeHeight(), 13.0);
        fade->setReduceTransparency(true);
        QVERIFY(!fade->isMasking());
        fade->setReduceTransparency(false);
        fade->setEnabled(false);
        QVERIFY(!fade->isMasking());
        QCOMPARE(fade->currentFadeHeight(), 0.0);
        QVERIFY(content.graphicsEffect() == nullptr);
    }

    void fadeRendersTheTopEdgeTransparent()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, Qt::white);
        window.setPalette(pal);
        window.resize(200, 120);
        auto* content = new QWidget(&window);
        content->setAutoFillBackground(true);
        QPalette red = content->palette();
        red.setColor(QPalette::Window, Qt::red);
        content->setPalette(red);
        content->setGeometry(0, 0, 200, 120);
        auto* fade = new TranscriptEdgeFade(content);
        fade->setProgress(1.0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grab().toImage();
        const QColor top = image.pixelColor(100, 1);
        const QColor middle = image.pixelColor(100, 13);
        const QColor below = image.pixelColor(100, 60);
        QVERIFY2(top.green() > 200, qPrintable(top.name())); // nearly the white behind
        QVERIFY(middle.green() < top.green() && middle.green() > below.green());
        QCOMPARE(below, QColor(Qt::red));
        image.save(QStringLiteral("/tmp/bubbleparts-edge-fade.png"));
    }

    void gutterFollowsTheScrollerStyle()
    {
        QScrollArea area;
        auto* content = new QWidget;
        new QVBoxLayout(content);
        area.setWidget(content);
        ScrollerStyle legacy(false);
        ScrollerStyle overlay(true);
        area.setStyle(&legacy);
        auto* gutter = new TranscriptScrollerGutter(&area, content);
        const int extent = legacy.pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area.verticalScrollBar());
        QVERIFY(extent > 0);
        QCOMPARE(gutter->trailingMargin(), extent);
        QCOMPARE(content->contentsMargins().right(), extent);
        area.setStyle(&overlay);
        QCOMPARE(gutter->trailingMargin(), 0);
        QCOMPARE(content->contentsMargins().right(), 0);
        area.setStyle(&legacy);
        QCOMPARE(content->contentsMargins().right(), extent);
        area.setStyle(nullptr);
    }

    void spinnerTurnsOnlyWhileShown()
    {
        QWidget window;
        auto* spinner = new InlineSpinner(&window);
        QCOMPARE(spinner->size(), QSize(16, 16));
        QVERIFY(!spinner->isTurning());
        window.show();
        QVERIFY(spinner->isTurning());
        spinner->hide();
        QVERIFY(!spinner->isTurning());
        QCOMPARE(InlineSpinner::phaseAt(0), InlineSpinner::phaseAt(900));
        QVERIFY(InlineSpinner::phaseAt(450) > 170 && InlineSpinner::phaseAt(450) < 190);
    }
};

KAVO_TEST(TestTranscriptChrome)
#include "TestTranscriptChrome.moc"
