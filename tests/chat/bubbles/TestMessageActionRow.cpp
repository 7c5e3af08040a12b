#include "design/FlowLayout.h"
#include "chat/bubbles/MessageActionRow.h"
#include "chat/bubbles/MessageBubbleBriefChip.h"
#include "chat/bubbles/MessageBubbleBriefSection.h"
#include "design/MotionAnimation.h"
#include "support/TestRegistry.h"

#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// A fixed-size item for the flow layout.
class Box : public QWidget
{
public:
    Box(int w, int h) : m_size(w, h) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

const QString kActionRowBrief = QStringLiteral("Good morning.\n\n**Handleable:**\n- **Reply to Ana:** confirm Thursday\n"
                                      "- **Book:** a table for two\n\n**Just learned:**\n- **Diet:** you avoid gluten\n");

// The strongest alpha in a button's icon as drawn at rest.
int iconInkAlpha(QToolButton* button)
{
    const QImage image = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    }
    return strongest;
}

} // namespace

using Sizes = QList<QSize>;
using Rects = QList<QRect>;

class TestMessageActionRow : public QObject
{
    Q_OBJECT

private slots:
    void actionsCallTheirCallbacks()
    {
        MessageActionRow row(true, false);
        QStringList calls;
        row.onFeedback = [&calls](const QString& value) { calls << value; };
        row.onBranch = [&calls] { calls << QStringLiteral("branch"); };
        row.onRegenerate = [&calls] { calls << QStringLiteral("regenerate"); };
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(row.branchButton()->toolTip(), QStringLiteral("Branch from here"));
        QCOMPARE(row.regenerateButton()->text(), QStringLiteral("Regenerate"));
        QCOMPARE(row.regenerateButton()->toolTip(), QStringLiteral("Regenerate this response"));
        QTest::mouseClick(row.branchButton(), Qt::LeftButton);
        QTest::mouseClick(row.regenerateButton(), Qt::LeftButton);
        QTest::mouseClick(row.thumbsDownButton(), Qt::LeftButton);
        QCOMPARE(calls, (QStringList{"branch", "regenerate", "thumbs_down"}));
        // The thumbs give way to the answer, which keeps the row emphasised.
        QVERIFY(!row.thumbsUpButton()->isVisible());
        QVERIFY(!row.thumbsDownButton()->isVisible());
        QVERIFY(row.feedbackRow()->isVisible());
        QCOMPARE(row.feedbackLabel()->text(), QStringLiteral("Disliked"));
        QVERIFY(row.isEmphasised());
        QCOMPARE(row.feedbackGiven(), std::optional<QString>(QStringLiteral("thumbs_down")));
    }

    void thumbsUpWithoutCallbackStillRecords()
    {
        MessageActionRow row(false, false);
        QVERIFY(!row.regenerateButton());
        row.show();
        QTest::mouseClick(row.thumbsUpButton(), Qt::LeftButton);
        QCOMPARE(row.feedbackLabel()->text(), QStringLiteral("Liked"));
        QCOMPARE(row.thumbsUpButton()->toolTip(), QStringLiteral("Good response"));
    }

    // In a narrow column a reply is as wide as its action row needs: that must not change when the
    // reply stops (or starts) being the latest one, nor when feedback replaces the thumbs.
    void rowNeedsTheSameWidthOnEveryReply_data()
    {
        QTest::addColumn<bool>("latest");
        QTest::addColumn<QString>("feedback");
        for (const bool latest : {true, false}) {
            for (const QString& feedback : {QString(), MessageActionRow::thumbsUp, MessageActionRow::thumbsDown}) {
                const QByteArray name = QByteArray(latest ? "latest" : "earlier") + ' ' + (feedback.isEmpty() ? "no feedback" : feedback.toLatin1());
                QTest::newRow(name.constData()) << latest << feedback;
            }
        }
    }
    void rowNeedsTheSameWidthOnEveryReply()
    {
        QFETCH(bool, latest);
        QFETCH(QString, feedback);
        const MessageActionRow reference(true, false);
        MessageActionRow row(latest, false);
        QCOMPARE(bool(row.regenerateButton()), latest);
        if (!feedback.isEmpty()) {
            row.giveFeedback(feedback);
            QVERIFY(row.feedbackRow()->isVisibleTo(&row));
        }
        QCOMPARE(row.minimumSizeHint().width(), reference.minimumSizeHint().width());
        QCOMPARE(row.minimumSizeHint().height(), reference.minimumSizeHint().height());
        // Shown at that width, nothing in it is cut.
        row.resize(row.minimumSizeHint());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        for (QWidget* part : {static_cast<QWidget*>(row.feedbackLabel()), static_cast<QWidget*>(row.branchButton())}) {
            if (part->isVisibleTo(&row))
                QVERIFY2(part->width() >= part->sizeHint().width(), qPrintable(QString::number(part->width())));
        }
    }

    void emphasisFollowsHover()
    {
        MessageActionRow row(true, false);
        QCOMPARE(row.targetOpacity(), MessageActionRow::kFaintOpacity);
        row.setChromeHovered(true);
        QCOMPARE(row.targetOpacity(), 1.0);
        row.setChromeHovered(false);
        row.setMarkdownHovered(true);
        QVERIFY(row.isEmphasised());
        row.setMarkdownHovered(false);
        QVERIFY(!row.isEmphasised());
        // Hidden rows change at once: the drawn opacity is the target.
        QCOMPARE(row.currentOpacity(), MessageActionRow::kFaintOpacity);
    }

    void faintRowLooksLikeTheWholeRowFaded()
    {
        // On a plain background the faint row draws exactly as the full row blended in at the
        // faint opacity, as one layer.
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(236, 240, 244));
        host.setPalette(palette);
        auto* row = new MessageActionRow(true, false, &host);
        row->adjustSize();
        host.resize(row->size());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(row->currentOpacity(), MessageActionRow::kFaintOpacity);
        const QImage faint = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(row->graphicsEffect());
        row->graphicsEffect()->setEnabled(false);
        const QImage full = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        row->graphicsEffect()->setEnabled(true);
        QCOMPARE(faint.size(), full.size());
        const QColor background = palette.color(QPalette::Window);
        const qreal alpha = MessageActionRow::kFaintOpacity;
        QImage layered(full.size(), QImage::Format_RGB32);
        int worst = 0;
        int inked = 0;
        for (int y = 0; y < full.height(); ++y) {
            for (int x = 0; x < full.width(); ++x) {
                const QColor drawn = faint.pixelColor(x, y);
                const QColor solid = full.pixelColor(x, y);
                inked += solid != background ? 1 : 0;
                const auto blend = [alpha](int over, int under) { return int(std::lround(over * alpha + under * (1 - alpha))); };
                const QColor expected(blend(solid.red(), background.red()), blend(solid.green(), background.green()),
                                      blend(solid.blue(), background.blue()));
                layered.setPixelColor(x, y, expected);
                worst = std::max({worst, std::abs(drawn.red() - expected.red()), std::abs(drawn.green() - expected.green()),
                                  std::abs(drawn.blue() - expected.blue())});
            }
        }
        if (const QString dir = qEnvironmentVariable("KAVO_VIEW_PNG_DIR"); !dir.isEmpty()) {
            QVERIFY(layered.scaled(layered.size() * 3).save(dir + QStringLiteral("/action-row-faint-layered.png")));
            QVERIFY(faint.scaled(faint.size() * 3).save(dir + QStringLiteral("/action-row-faint-drawn.png")));
        }
        QVERIFY2(inked > 50, "the row draws its controls");
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("largest channel difference %1").arg(worst)));
    }

    void fadeRestsOnTheInks()
    {
        // At rest the faint row draws its controls in faint inks rather than blending a pixmap
        // of itself at every paint; after a hover fade in and back it looks as it started, also
        // once it has moved (as rows do when the transcript scrolls).
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(236, 240, 244));
        host.setPalette(palette);
        auto* row = new MessageActionRow(true, false, &host);
        row->adjustSize();
        host.resize(row->size() + QSize(60, 30));
        // Earlier clicks leave the pointer where a new window shows; keep it off the row.
        host.move(200, 200);
        QCursor::setPos(0, 0);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::qWait(50);
        QVERIFY(!row->isEmphasised());
        const QImage before = host.grab(row->geometry()).toImage();
        const int faintInk = iconInkAlpha(row->branchButton());
        row->graphicsEffect()->setEnabled(false);
        const int fullInk = iconInkAlpha(row->branchButton());
        row->graphicsEffect()->setEnabled(true);
        QVERIFY2(std::abs(faintInk - int(std::lround(fullInk * MessageActionRow::kFaintOpacity))) <= 2,
                 qPrintable(QStringLiteral("faint ink %1, full ink %2").arg(faintInk).arg(fullInk)));

        row->setChromeHovered(true);
        QTRY_COMPARE(row->currentOpacity(), 1.0);
        QTRY_VERIFY(!row->graphicsEffect()->isEnabled());
        QVERIFY(iconInkAlpha(row->branchButton()) > faintInk);

        row->setChromeHovered(false);
        QTRY_COMPARE(row->currentOpacity(), MessageActionRow::kFaintOpacity);
        QTRY_COMPARE(iconInkAlpha(row->branchButton()), faintInk);
        QVERIFY(row->graphicsEffect()->isEnabled());
        QCOMPARE(host.grab(row->geometry()).toImage(), before);
        row->move(row->pos() + QPoint(40, 20));
        QCOMPARE(host.grab(row->geometry()).toImage(), before);
    }

    void faintRowInsideAFadedParentDrawsInPlace()
    {
        // The transcript's edge fade puts an opacity effect around the rows; a faint row inside
        // it draws where it stands, as it does without one.
        const auto shot = [](bool fadedParent) {
            QWidget host;
            host.setAutoFillBackground(true);
            auto* content = new QWidget(&host);
            content->setGeometry(0, 0, 400, 100);
            if (fadedParent) {
                auto* edge = new QGraphicsOpacityEffect(content);
                QLinearGradient mask(0, 0, 0, 10);
                mask.setColorAt(0, QColor(0, 0, 0, 0));
                mask.setColorAt(1, QColor(0, 0, 0, 255));
                edge->setOpacityMask(QBrush(mask));
                content->setGraphicsEffect(edge);
            }
            auto* row = new MessageActionRow(true, false, content);
            row->adjustSize();
            row->move(30, 40);
            host.resize(420, 120);
            host.move(200, 200);
            QCursor::setPos(0, 0);
            host.show();
            if (!QTest::qWaitForWindowExposed(&host))
                return QImage();
            return host.grab().toImage();
        };
        const QImage plain = shot(false);
        const QImage faded = shot(true);
        QVERIFY(!plain.isNull());
        QCOMPARE(faded.size(), plain.size());
        // Where the controls' ink lands (the edge fade draws its content through a pixmap, whose
        // text rounds a little differently, so the pixels themselves are not compared).
        const auto inkedBounds = [](const QImage& image) {
            const QColor background = image.pixelColor(0, 0);
            QRect bounds;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    const int difference = std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                                                     std::abs(c.blue() - background.blue())});
                    if (difference > 12)
                        bounds |= QRect(x, y, 1, 1);
                }
            }
            return bounds;
        };
        const QRect placed = inkedBounds(plain);
        QVERIFY2(placed.width() > 50, "the row draws its controls");
        const QRect found = inkedBounds(faded);
        QVERIFY2(placed.adjusted(-1, -1, 1, 1).contains(found) && found.adjusted(-1, -1, 1, 1).contains(placed),
                 qPrintable(QStringLiteral("ink at %1,%2 %3x%4, expected near %5,%6 %7x%8")
                                .arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())
                                .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
    }

    void streamingRowIsInvisibleAndInert()
    {
        MessageActionRow row(true, true);
        int branches = 0;
        row.onBranch = [&branches] { ++branches; };
        row.resize(300, 30);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(row.targetOpacity(), 0.0);
        QCOMPARE(row.currentOpacity(), 0.0);
        QVERIFY(row.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!row.branchButton()->isEnabled());
        QVERIFY(row.sizeHint().height() > 0); // keeps its place
        row.setStreaming(false);
        QVERIFY(!row.testAttribute(Qt::WA_TransparentForMouseEvents));
        // Faint, or full when the pointer happens to be over the row.
        QTRY_COMPARE(row.currentOpacity(), row.isEmphasised() ? 1.0 : MessageActionRow::kFaintOpacity);
        QTest::mouseClick(row.branchButton(), Qt::LeftButton);
        QCOMPARE(branches, 1);
    }

    void motion_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<QString>("pref");
        QTest::addColumn<int>("emphasisMs");
        QTest::addColumn<int>("emphasisKind");
        QTest::addColumn<int>("fadeMs");
        QTest::newRow("standard") << false << "standard" << 120 << int(MotionAnimation::Kind::EaseInOut) << 220;
        QTest::newRow("vivid") << false << "vivid" << 120 << int(MotionAnimation::Kind::EaseInOut) << 220;
        QTest::newRow("calm") << false << "calm" << 80 << int(MotionAnimation::Kind::Linear) << 80;
        QTest::newRow("Calm is not calm") << false << "Calm" << 120 << int(MotionAnimation::Kind::EaseInOut) << 220;
        QTest::newRow("reduce motion") << true << "standard" << 80 << int(MotionAnimation::Kind::Linear) << 80;
    }
    void motion()
    {
        QFETCH(bool, reduce);
        QFETCH(QString, pref);
        QFETCH(int, emphasisMs);
        QFETCH(int, emphasisKind);
        QFETCH(int, fadeMs);
        const MotionAnimation emphasis = MessageActionRow::emphasisAnimation(reduce, pref);
        QCOMPARE(emphasis.durationMs(), emphasisMs);
        QCOMPARE(int(emphasis.kind), emphasisKind);
        QCOMPARE(MessageActionRow::streamingAnimation(reduce, pref).durationMs(), fadeMs);
    }

    void flowMeasure_data()
    {
        QTest::addColumn<Sizes>("items");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<Rects>("placed");
        QTest::newRow("one row") << Sizes{{40, 20}, {40, 20}} << 100 << 20 << Rects{{0, 0, 40, 20}, {48, 0, 40, 20}};
        QTest::newRow("ends exactly at the edge") << Sizes{{46, 20}, {46, 20}} << 100 << 20
                                                  << Rects{{0, 0, 46, 20}, {54, 0, 46, 20}};
        QTest::newRow("one past the edge wraps") << Sizes{{46, 20}, {47, 24}} << 100 << 52
                                                 << Rects{{0, 0, 46, 20}, {0, 28, 47, 24}};
        QTest::newRow("wide first item overflows") << Sizes{{150, 20}, {30, 10}} << 100 << 38
                                                   << Rects{{0, 0, 150, 20}, {0, 28, 30, 10}};
        QTest::newRow("tallest sets the row") << Sizes{{30, 10}, {30, 30}, {80, 10}} << 100 << 48
                                              << Rects{{0, 0, 30, 10}, {38, 0, 30, 30}, {0, 38, 80, 10}};
    }
    void flowMeasure()
    {
        QFETCH(Sizes, items);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(Rects, placed);
        QWidget host;
        auto* flow = new FlowLayout(8, &host);
        for (const QSize& size : items)
            flow->addWidget(new Box(size.width(), size.height()));
        QCOMPARE(flow->heightForWidth(width), height);
        QCOMPARE(flow->placements(QRect(0, 0, width, height)), placed);
        // Without a width, everything stays on one row.
        int tallest = 0;
        for (const QSize& size : items)
            tallest = std::max(tallest, size.height());
        QCOMPARE(flow->heightForWidth(-1), tallest);
    }

    void briefChipsSendWhatTheyShow()
    {
        QStringList sent;
        auto send = [&sent](const QString& text) { sent << text; };
        const QList<BriefHandleItem> handles = parseBriefItems(kActionRowBrief, MessageBubbleBriefSection::handleHeading);
        const QList<BriefHandleItem> learned = parseBriefItems(kActionRowBrief, MessageBubbleBriefSection::learnedHeading);
        QCOMPARE(handles.size(), 2);
        QCOMPARE(learned.size(), 1);
        MessageBubbleBriefSection handle(MessageBubbleBriefSection::Kind::handle, handles, send);
        MessageBubbleBriefSection picked(MessageBubbleBriefSection::Kind::learned, learned, send);
        QCOMPARE(handle.heading()->text(), QStringLiteral("Handle"));
        QCOMPARE(picked.heading()->text(), QStringLiteral("I picked up"));
        QCOMPARE(handle.chips().size(), 2);
        QCOMPARE(handle.chips().at(0)->toolTip(), QStringLiteral("Handle: Reply to Ana"));
        QCOMPARE(picked.chips().at(0)->toolTip(), QStringLiteral("Not right: you avoid gluten"));
        QCOMPARE(handle.chips().at(0)->symbolName(), QStringLiteral("hand.tap"));
        QCOMPARE(picked.chips().at(0)->symbolName(), QStringLiteral("xmark.circle"));
        handle.resize(600, 100);
        picked.resize(600, 100);
        handle.show();
        picked.show();
        QVERIFY(QTest::qWaitForWindowExposed(&handle));
        QTest::mouseClick(handle.chips().at(0), Qt::LeftButton, {}, handle.chips().at(0)->rect().center());
        QTest::mouseClick(picked.chips().at(0), Qt::LeftButton, {}, picked.chips().at(0)->rect().center());
        QCOMPARE(sent, (QStringList{QStringLiteral("Reply to Ana: confirm Thursday"),
                                    QStringLiteral("That's not right \u2014 you avoid gluten")}));
        // What was sent is exactly what the chip showed.
        QCOMPARE(handle.chips().at(0)->visibleText(), sent.at(0));
        QCOMPARE(picked.chips().at(0)->visibleText(), sent.at(1));
    }

    void briefChipWithoutCallbackSendsNothing()
    {
        const QList<BriefHandleItem> handles = parseBriefItems(kActionRowBrief, MessageBubbleBriefSection::handleHeading);
        MessageBubbleBriefSection handle(MessageBubbleBriefSection::Kind::handle, handles, {});
        handle.show();
        QTest::mouseClick(handle.chips().at(1), Qt::LeftButton, {}, handle.chips().at(1)->rect().center());
        QCOMPARE(MessageBubbleBriefSection::message(MessageBubbleBriefSection::Kind::handle, handles.at(1)),
                 QStringLiteral("Book: a table for two"));
    }
};

KAVO_TEST(TestMessageActionRow)
#include "TestMessageActionRow.moc"
