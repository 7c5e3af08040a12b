#include "chat/bubbles/WorkingEffectTicker.h"
#include "chat/bubbles/WorkingGlint.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanViewModel.h"
#include "support/ChatFixtures.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "support/TestImages.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

// The in-progress card's glint as the board sets it up.
WorkingGlint::Style cardGlintStyle()
{
    WorkingGlint::Style style{6, QColor(), 0.32, 0.45, 1, 1.5, 0.34, 0.1};
    style.strokeColor = QColor(0, 122, 255);
    return style;
}

QPainterPath glintShape(const QRectF& rect, qreal radius, qreal inset)
{
    QPainterPath path;
    const qreal r = std::max<qreal>(0, radius - inset);
    path.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), r, r);
    return path;
}

// The moving glint drawn the plain way, the stripe laid over the whole face: the picture the
// glint must keep. Without the stripe: its ring alone.
QImage referenceGlint(const QSize& size, const WorkingGlint::Style& style, double seconds, bool withStripe = true)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(size));
    const auto [from, to] = WorkingGlint::stripeAt(seconds);
    QLinearGradient stripe(QPointF(from * bounds.width(), 0.45 * bounds.height()),
                           QPointF(to * bounds.width(), 0.55 * bounds.height()));
    QColor mid(255, 255, 255);
    mid.setAlphaF(float(style.faceMidOpacity));
    QColor peak(255, 255, 255);
    peak.setAlphaF(float(style.facePeakOpacity));
    stripe.setColorAt(0, QColor(255, 255, 255, 0));
    stripe.setColorAt(0.25, mid);
    stripe.setColorAt(0.5, peak);
    stripe.setColorAt(0.75, mid);
    stripe.setColorAt(1, QColor(255, 255, 255, 0));
    QColor ring = style.strokeColor;
    ring.setAlphaF(float(ring.alphaF() * style.activeStrokeOpacity));
    QPen ringPen(ring, style.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    ringPen.setMiterLimit(10);
    painter.setPen(ringPen);
    painter.drawPath(glintShape(bounds, style.cornerRadius, style.strokeWidth / 2));
    if (!withStripe)
        return image;
    painter.save();
    painter.setOpacity(0.85);
    painter.setPen(Qt::NoPen);
    painter.fillPath(glintShape(bounds, style.cornerRadius, 0), stripe);
    painter.restore();
    const qreal litWidth = style.strokeWidth + 0.25;
    QPen litPen(QBrush(stripe), litWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    litPen.setMiterLimit(10);
    painter.setPen(litPen);
    painter.drawPath(glintShape(bounds, style.cornerRadius, litWidth / 2));
    return image;
}

QImage renderGlint(WorkingGlint* glint)
{
    QImage image(glint->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    glint->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Records the parts of a widget that were repainted.
class PaintRecorder : public QObject
{
public:
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The busy glint of in-progress cards: the same picture as a stripe laid over the whole face,
// at the cost of the band the stripe crosses.
class TestKanbanCardGlint : public QObject
{
    Q_OBJECT
private slots:
    void init() { setMotionSettings(false, QStringLiteral("standard")); }
    void cleanup()
    {
        WorkingEffectTicker::shared().setTimeOverride(std::nullopt);
        setMotionSettings(false, std::nullopt);
    }

    void stripeLooksAsWhenLaidOverTheWholeFace_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("seconds");
        QTest::newRow("card, entering") << QSize(220, 96) << 0.02;
        QTest::newRow("card, middle") << QSize(220, 96) << 1.0;
        QTest::newRow("card, over a corner") << QSize(220, 96) << 1.75;
        QTest::newRow("card, leaving") << QSize(220, 96) << 1.98;
        QTest::newRow("tall card") << QSize(180, 240) << 0.6;
        QTest::newRow("wide strip") << QSize(640, 40) << 1.3;
    }
    void stripeLooksAsWhenLaidOverTheWholeFace()
    {
        QFETCH(QSize, size);
        QFETCH(double, seconds);
        QWidget card;
        card.resize(size);
        auto* glint = new WorkingGlint(cardGlintStyle(), &card);
        glint->setActive(true);
        QCOMPARE(glint->form(), WorkingGlint::Form::Animated);
        WorkingEffectTicker::shared().setTimeOverride(seconds);
        const QImage drawn = renderGlint(glint);
        // The gradient is stepped from where each painted run starts, so a run cut at the band
        // may round a level differently: no more than that.
        const int difference = largestChannelDifference(drawn, referenceGlint(size, cardGlintStyle(), seconds));
        QVERIFY2(difference <= 2, qPrintable(QStringLiteral("channels differ by %1").arg(difference)));
        // The band holds every lit pixel beyond the ring.
        const QImage ring = referenceGlint(size, cardGlintStyle(), seconds, false);
        const QRect band = WorkingGlint::stripeBand(size, seconds);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (!band.contains(x, y) && drawn.pixel(x, y) != ring.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("lit outside the band at %1,%2").arg(x).arg(y)));
            }
        }
    }

    void bandIsANarrowColumnThatCrossesTheFace()
    {
        const QSize size(220, 96);
        const QRect start = WorkingGlint::stripeBand(size, 10.0);
        QCOMPARE(start.left(), 0);
        QVERIFY(start.right() < size.width() / 4);
        const QRect middle = WorkingGlint::stripeBand(size, 11.0);
        QCOMPARE(middle.height(), size.height());
        QVERIFY(middle.width() < size.width() / 2);
        QVERIFY(middle.contains(size.width() / 2, size.height() / 2));
        const QRect end = WorkingGlint::stripeBand(size, 11.999);
        QCOMPARE(end.right(), size.width() - 1);
        QVERIFY(end.left() > size.width() * 3 / 4);
    }

    // A board repaints dozens of glints at one moment: those of one size paint their stripe once.
    void glintsThatLookAlikePaintTheirStripeOnce()
    {
        QList<QWidget*> cards;
        QWidget host;
        for (const QSize& size : {QSize(220, 96), QSize(220, 96), QSize(220, 96), QSize(220, 120)}) {
            auto* card = new QWidget(&host);
            card->resize(size);
            cards << card;
        }
        QList<WorkingGlint*> glints;
        for (QWidget* card : std::as_const(cards)) {
            auto* glint = new WorkingGlint(cardGlintStyle(), card);
            glint->setActive(true);
            glints << glint;
        }
        for (double seconds : {1.0, 1.1}) {
            WorkingEffectTicker::shared().setTimeOverride(seconds);
            const int before = WorkingGlint::stripePaintCount();
            QList<QImage> drawn;
            for (WorkingGlint* glint : std::as_const(glints))
                drawn << renderGlint(glint);
            QCOMPARE(WorkingGlint::stripePaintCount() - before, 2);
            QCOMPARE(drawn.at(1), drawn.at(0));
            QCOMPARE(drawn.at(2), drawn.at(0));
            for (int i = 0; i < glints.size(); ++i) {
                const QImage reference = referenceGlint(glints.at(i)->size(), cardGlintStyle(), seconds);
                QVERIFY(largestChannelDifference(drawn.at(i), reference) <= 2);
            }
        }
    }

    void framesRepaintOnlyTheStripesBand()
    {
        WorkingEffectTicker& ticker = WorkingEffectTicker::shared();
        ticker.setTimeOverride(20.8);
        QWidget card;
        card.resize(220, 96);
        auto* glint = new WorkingGlint(cardGlintStyle(), &card);
        glint->setActive(true);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTRY_VERIFY(ticker.isRunning());
        PaintRecorder recorder;
        glint->installEventFilter(&recorder);
        QTest::qWait(50);

        // The clock's own frames follow; each repaints where the stripe was and where it is.
        recorder.painted = QRegion();
        ticker.setTimeOverride(20.85);
        ticker.tick();
        QTRY_VERIFY(!recorder.painted.isEmpty());
        QTest::qWait(40);
        const QRect expected = WorkingGlint::stripeBand(card.size(), 20.8) | WorkingGlint::stripeBand(card.size(), 20.85);
        QVERIFY2(expected.contains(recorder.painted.boundingRect()), "a frame repaints the stripe's bands only");
        QVERIFY(recorder.painted.boundingRect().width() < card.width() / 2);
        // Frame after frame, what is on screen is the card drawn afresh: the stripe leaves no trail.
        for (int frame = 1; frame <= 12; ++frame) {
            ticker.setTimeOverride(20.85 + 0.035 * frame);
            ticker.tick();
            QTest::qWait(20);
        }
        const QImage onScreen = card.screen()->grabWindow(card.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage afresh = card.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(onScreen, afresh);

        card.hide();
        QCOMPARE(ticker.subscriberCount(), 0);
    }

    // Three frames of an in-progress card side by side, to look at.
    void inProgressCardFrames_data() { addAppearanceRows(); }
    void inProgressCardFrames()
    {
        const RowAppearance appearance;
        KanbanViewModel model;
        KanbanCard card(&model);
        KanbanTask task;
        task.id = QStringLiteral("c1");
        task.title = QStringLiteral("Compare three flight options");
        task.status = QStringLiteral("in_progress");
        task.priority = 3;
        task.assignee = QStringLiteral("researcher");
        card.setTask(task);
        card.resize(240, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QImage strip(QSize(card.width() * 3 + 16, card.height()), QImage::Format_ARGB32_Premultiplied);
        strip.fill(appearance.look() == KavoAppearance::Dark ? QColor(40, 40, 44) : QColor(236, 236, 238));
        QPainter painter(&strip);
        int x = 0;
        QList<QImage> frames;
        for (double seconds : {30.5, 30.9, 31.3}) {
            WorkingEffectTicker::shared().setTimeOverride(seconds);
            WorkingEffectTicker::shared().tick();
            QTest::qWait(30);
            const QPixmap frame = card.grab();
            frames << frame.toImage();
            painter.drawPixmap(x, 0, frame);
            x += card.width() + 8;
        }
        // The stripe moves from frame to frame.
        QVERIFY(frames.at(0) != frames.at(1));
        QVERIFY(frames.at(1) != frames.at(2));
        painter.end();
        QVERIFY(strip.save(shotPath(QStringLiteral("kanban-card-glint-frames-") + appearance.suffix())));
    }

    void reducedMotionKeepsTheStillRing()
    {
        setMotionSettings(true, QStringLiteral("standard"));
        QWidget card;
        card.resize(220, 96);
        auto* glint = new WorkingGlint(cardGlintStyle(), &card);
        glint->setActive(true);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(glint->form(), WorkingGlint::Form::StillRing);
        QCOMPARE(WorkingEffectTicker::shared().subscriberCount(), 0);
        const QImage still = renderGlint(glint);
        QVERIFY(qAlpha(still.pixel(0, 48)) > 0);
        QCOMPARE(qAlpha(still.pixel(110, 48)), 0);
    }
};

KAVO_TEST(TestKanbanCardGlint)
#include "TestKanbanCardGlint.moc"
