#include "chat/approvals/ConsentCard.h"
#include "chat/approvals/ConsentDepthOfField.h"
#include "chat/approvals/KavoConsentPendingKey.h"
#include "design/MotionPreference.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Approval content of a chosen preferred width.
class FixedContent : public QWidget
{
public:
    FixedContent(int preferredWidth, int height) : m_size(preferredWidth, height)
    {
        setAutoFillBackground(true);
    }
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return {100, m_size.height()}; }

private:
    QSize m_size;
};

QWidget* approvalContent(KavoAppearance look)
{
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Run this command?"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* command = new QLabel(QStringLiteral("rm -rf ~/Downloads/old-builds"));
    command->setTextFormat(Qt::PlainText);
    command->setWordWrap(true);
    auto* detail = new QLabel(QStringLiteral("The agent wants to free disk space by removing old build folders."));
    detail->setWordWrap(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::WindowText, look == KavoAppearance::Dark ? QColor(235, 235, 240) : QColor(30, 30, 32));
    content->setPalette(pal);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("Deny")));
    buttons->addWidget(new QPushButton(QStringLiteral("Allow Once")));
    layout->addWidget(title);
    layout->addWidget(command);
    layout->addWidget(detail);
    layout->addLayout(buttons);
    return content;
}

int channelDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

class TestConsentCard : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        ReduceMotion::shared().setOverride(std::nullopt);
        UserDefaults::standard().remove(MotionPreferenceStorage::key);
    }

    void contentWidth_data()
    {
        QTest::addColumn<int>("preferred");
        QTest::addColumn<int>("offered");
        QTest::addColumn<int>("laidOut");
        QTest::newRow("wide content") << 800 << 1000 << 520;
        QTest::newRow("exactly 520") << 520 << 700 << 520;
        QTest::newRow("narrow content") << 300 << 700 << 300;
        QTest::newRow("narrow space") << 800 << 456 << 400;
    }
    void contentWidth()
    {
        QFETCH(int, preferred);
        QFETCH(int, offered);
        QFETCH(int, laidOut);
        ConsentCard card(new FixedContent(preferred, 200));
        if (offered >= 576)
            QCOMPARE(card.sizeHint(), QSize(std::min(preferred, 520) + 56, 200 + 56));
        card.resize(offered, 256);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QRect content = card.content()->geometry();
        QCOMPARE(content.width(), laidOut);
        QCOMPARE(content.height(), 200);
        QCOMPARE(card.frameRect(), content);
        // Centred, with at least 28 of padding on every side.
        QCOMPARE(content.left(), (offered - laidOut) / 2);
        QVERIFY(content.left() >= ConsentCard::kPadding);
        QCOMPARE(content.top(), 28);
    }

    void reduceTransparencyDropsMaterialAndGlowOnly()
    {
        ConsentCard card(new FixedContent(300, 100));
        KavoTheme theme = KavoTheme::standard(KavoAppearance::Light);
        theme.status.warn = QColor(230, 150, 20);
        theme.radius.lg = 20;
        card.applyTheme(theme, KavoAppearance::Light);
        QVERIFY(card.drawsMaterial());
        QCOMPARE(card.glowColor(), QColor::fromRgbF(230 / 255.f, 150 / 255.f, 20 / 255.f, 0.3f));
        QCOMPARE(card.borderColor().alphaF(), 0.85f);
        QCOMPARE(card.cornerRadius(), 20.0);
        card.setReduceTransparency(true);
        QVERIFY(!card.drawsMaterial());
        QCOMPARE(card.glowColor().alpha(), 0);
        QCOMPARE(card.borderColor().rgb(), theme.status.warn.rgb());
        QCOMPARE(card.borderColor().alphaF(), 0.85f);
    }

    void depthOfFieldValues_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("reduceTransparency");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<qreal>("saturation");
        QTest::addColumn<qreal>("dimming");
        QTest::newRow("active") << true << false << 7.0 << 0.85 << 0.22;
        QTest::newRow("active, reduce transparency") << true << true << 0.0 << 0.85 << 0.22;
        QTest::newRow("resting") << false << false << 0.0 << 1.0 << 0.0;
        QTest::newRow("resting, reduce transparency") << false << true << 0.0 << 1.0 << 0.0;
    }
    void depthOfFieldValues()
    {
        QFETCH(bool, active);
        QFETCH(bool, reduceTransparency);
        QFETCH(qreal, blur);
        QFETCH(qreal, saturation);
        QFETCH(qreal, dimming);
        const ConsentDepthOfField::Values values = ConsentDepthOfField::valuesFor(active, reduceTransparency);
        QCOMPARE(values.blurRadius, blur);
        QCOMPARE(values.saturation, saturation);
        QCOMPARE(values.dimmingOpacity, dimming);
    }

    void transitions_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("standard") << false << "standard" << false;
        QTest::newRow("vivid") << false << "vivid" << false;
        QTest::newRow("calm") << false << "calm" << true;
        QTest::newRow("unknown level") << false << "Calm " << false;
        QTest::newRow("reduce motion") << true << "vivid" << true;
    }
    void transitions()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, level);
        QFETCH(bool, reduced);
        const MotionAnimation panes = ConsentDepthOfField::transitionAnimation(reduceMotion, level);
        QCOMPARE(panes, reduced ? MotionAnimation::linear(0.08) : MotionAnimation::easeOut(0.34));
        QCOMPARE(ConsentCard::scalesOnTransition(reduceMotion, level), !reduced);

        // The effect reads the stored level and the desktop setting when it changes.
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, level);
        ReduceMotion::shared().setOverride(reduceMotion);
        QWidget panesWidget;
        auto* effect = new ConsentDepthOfField(&panesWidget);
        panesWidget.setGraphicsEffect(effect);
        QTRY_VERIFY(true);
        effect->setActive(true);
        QCOMPARE(effect->lastAnimation(), panes);
        QTRY_COMPARE(effect->progress(), 1.0);
        QCOMPARE(effect->currentValues(), ConsentDepthOfField::valuesFor(true, false));
        effect->setActive(false);
        QTRY_COMPARE(effect->progress(), 0.0);
    }

    void pendingFlagFollowsTheNearestAncestor()
    {
        QWidget window;
        auto* content = new QWidget(&window);
        auto* view = new QWidget(content);
        QWidget elsewhere;
        QCOMPARE(kavoConsentPending(view), false);
        KavoConsentPendingKey::set(content, true);
        QCOMPARE(kavoConsentPending(view), true);
        QCOMPARE(kavoConsentPending(content), true);
        QCOMPARE(kavoConsentPending(&window), false);
        QCOMPARE(kavoConsentPending(&elsewhere), false);
        KavoConsentPendingKey::set(view, false);
        QCOMPARE(kavoConsentPending(view), false);
        KavoConsentPendingKey::clear(view);
        QCOMPARE(kavoConsentPending(view), true);
    }

    void dimmedPanesStillTakeClicks()
    {
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, QStringLiteral("calm"));
        QWidget panes;
        auto* layout = new QVBoxLayout(&panes);
        auto* button = new QPushButton(QStringLiteral("Behind"), &panes);
        layout->addWidget(button);
        int clicks = 0;
        connect(button, &QPushButton::clicked, &panes, [&] { ++clicks; });
        auto* effect = new ConsentDepthOfField(&panes);
        panes.setGraphicsEffect(effect);
        panes.resize(200, 80);
        panes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panes));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        effect->setActive(true);
        QTRY_COMPARE(effect->progress(), 1.0);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
    }

    void depthOfFieldDesaturatesAndDims()
    {
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, QStringLiteral("calm"));
        QWidget host;
        host.resize(120, 80);
        auto* panes = new QWidget(&host);
        panes->setGeometry(host.rect());
        panes->setAutoFillBackground(true);
        QPalette pal = panes->palette();
        pal.setColor(QPalette::Window, QColor(200, 40, 40));
        panes->setPalette(pal);
        auto* effect = new ConsentDepthOfField(panes);
        panes->setGraphicsEffect(effect);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(host.grab().toImage().pixelColor(60, 40), QColor(200, 40, 40));
        effect->setActive(true);
        QTRY_COMPARE(effect->progress(), 1.0);
        const QColor shown = host.grab().toImage().pixelColor(60, 40);
        const double luma = 0.2126 * 200 + 0.7152 * 40 + 0.0722 * 40;
        const auto expected = [&](int c) { return int((luma + 0.85 * (c - luma)) * 0.78 + 0.5); };
        QVERIFY2(channelDistance(shown, QColor(expected(200), expected(40), expected(40))) <= 2,
                 qPrintable(shown.name()));
        QImage stripes(40, 40, QImage::Format_ARGB32_Premultiplied);
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 40; ++y)
                stripes.setPixelColor(x, y, x < 20 ? Qt::black : Qt::white);
        const QImage soft = ConsentDepthOfField::blurred(stripes, 7);
        // The edge softens, the far ends keep their colour.
        QVERIFY(qGray(soft.pixel(19, 20)) > 40 && qGray(soft.pixel(20, 20)) < 215);
        QCOMPARE(qGray(soft.pixel(0, 20)), 0);
        QCOMPARE(qGray(soft.pixel(39, 20)), 255);
    }

    void cardOverRecedingPanes()
    {
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, QStringLiteral("calm"));
        QWidget window;
        window.resize(720, 360);
        auto* panes = new QWidget(&window);
        panes->setGeometry(window.rect());
        panes->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(panes);
        for (int i = 0; i < 8; ++i) {
            auto* line = new QLabel(QStringLiteral("Transcript line %1: the agent lists what it found in the folder.").arg(i));
            layout->addWidget(line);
        }
        auto* stripe = new QWidget(panes);
        stripe->setAutoFillBackground(true);
        QPalette pal = stripe->palette();
        pal.setColor(QPalette::Window, QColor(40, 120, 220));
        stripe->setPalette(pal);
        stripe->setFixedHeight(30);
        layout->addWidget(stripe);
        auto* effect = new ConsentDepthOfField(panes);
        panes->setGraphicsEffect(effect);
        auto* card = new ConsentCard(approvalContent(KavoAppearance::Light), &window);
        card->applyTheme(KavoTheme::standard(KavoAppearance::Light), KavoAppearance::Light);
        const QSize hint = card->sizeHint();
        card->setGeometry((720 - hint.width()) / 2, 20, hint.width(), card->heightForWidth(hint.width()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QColor before = window.grab().toImage().pixelColor(10, stripe->geometry().center().y());
        effect->setActive(true);
        QTRY_COMPARE(effect->progress(), 1.0);
        const QImage shot = window.grab().toImage();
        QVERIFY(shot.save(QStringLiteral("/tmp/consent-stage-light.png")));
        const QColor after = shot.pixelColor(10, stripe->geometry().center().y());
        // Receded: darker and less saturated than before.
        QVERIFY(after.value() < before.value());
        QVERIFY(after.hsvSaturationF() < before.hsvSaturationF());
    }

    void renders_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(KavoAppearance::Light);
        QTest::newRow("dark") << int(KavoAppearance::Dark);
    }
    void renders()
    {
        QFETCH(int, appearance);
        const auto look = KavoAppearance(appearance);
        const QString suffix = look == KavoAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, look == KavoAppearance::Dark ? QColor(28, 28, 30) : QColor(242, 242, 245));
        window.setPalette(pal);
        auto* card = new ConsentCard(approvalContent(look), &window);
        const KavoTheme theme = KavoTheme::standard(look);
        card->applyTheme(theme, look);
        window.resize(720, 340);
        const QSize hint = card->sizeHint();
        QVERIFY(hint.width() <= 520 + 56);
        const int height = card->heightForWidth(hint.width());
        card->setGeometry((720 - hint.width()) / 2, (340 - height) / 2, hint.width(), height);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(30);
        const QImage shot = window.grab().toImage();
        QVERIFY(shot.save(QStringLiteral("/tmp/consent-card-%1.png").arg(suffix)));

        // The frame lies 28 inside the card and carries the warning border along its edge.
        const QRect frame = card->frameRect().translated(card->pos());
        QCOMPARE(card->frameRect().topLeft(), QPoint(28, 28));
        QCOMPARE(card->width(), card->frameRect().width() + 56);
        QColor border = theme.status.warn;
        const QColor edge = shot.pixelColor(frame.center().x(), frame.top());
        QVERIFY2(channelDistance(edge, border) < 60, qPrintable(edge.name()));
        // Inside: the window background, not the border colour.
        const QColor inside = shot.pixelColor(frame.center().x(), frame.top() + 6);
        QVERIFY(channelDistance(inside, border) > 60);
        // The glow and shadow reach outside the frame.
        const QColor outside = shot.pixelColor(frame.center().x(), frame.bottom() + 12);
        QVERIFY(outside != window.palette().color(QPalette::Window));
    }
};

KAVO_TEST(TestConsentCard)
#include "TestConsentCard.moc"
