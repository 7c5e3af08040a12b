#include "chat/composer/ComposerAura.h"
#include "chat/composer/ComposerAuraModifier.h"
#include "design/KavoTheme.h"
#include "support/TestRegistry.h"

#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

using AuraState = ComposerAura::State;
Q_DECLARE_METATYPE(AuraState)

class TestComposerAura : public QObject
{
    Q_OBJECT
private slots:
    void derivedState_data()
    {
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<QString>("sendState");
        QTest::addColumn<AuraState>("state");
        QTest::newRow("idle") << false << false << "send" << AuraState::idle;
        QTest::newRow("working") << false << false << "stop" << AuraState::working;
        QTest::newRow("stalled wins") << true << false << "stop" << AuraState::attention;
        QTest::newRow("interrupted") << false << true << "send" << AuraState::attention;
    }
    void derivedState()
    {
        QFETCH(bool, stalled);
        QFETCH(bool, interrupted);
        QFETCH(QString, sendState);
        QFETCH(AuraState, state);
        QCOMPARE(ComposerAura::stateFor(stalled, interrupted, sendState), state);
    }

    void ellipseGeometry()
    {
        QCOMPARE(ComposerAura::glowEllipse(QSizeF(520, 0), AuraState::idle).height(), 1.0);
        QCOMPARE(ComposerAura::glowEllipse(QSizeF(520, 60), AuraState::working), QRectF(0, -48, 520, 156));
        QCOMPARE(ComposerAura::glowEllipse(QSizeF(0.2, 10), AuraState::idle).width(), 1.0);
    }

    void transitions_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("curve");
        QTest::newRow("standard") << false << "standard" << 600 << int(QEasingCurve::InOutCubic);
        QTest::newRow("vivid") << false << "vivid" << 600 << int(QEasingCurve::InOutCubic);
        QTest::newRow("unknown") << false << "loud" << 600 << int(QEasingCurve::InOutCubic);
        QTest::newRow("calm") << false << "calm" << 80 << int(QEasingCurve::Linear);
        QTest::newRow("reduce motion") << true << "vivid" << 80 << int(QEasingCurve::Linear);
    }
    void transitions()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, preference);
        QFETCH(int, duration);
        QFETCH(int, curve);
        QWidget host;
        auto* content = new QWidget(&host);
        content->setGeometry(100, 100, 400, 50);
        ComposerAuraModifier aura(content);
        aura.setMotionInputs(reduceMotion, preference);
        aura.setState(AuraState::attention);
        QCOMPARE(aura.animation()->duration(), duration);
        QCOMPARE(int(aura.animation()->easingCurve().type()), curve);
    }

    void followsAndRendersTheContent()
    {
        const KavoTheme theme = KavoTheme::standard();
        QWidget host;
        host.resize(700, 300);
        host.setAutoFillBackground(true);
        auto* content = new QWidget(&host);
        content->setGeometry(100, 120, 500, 60);
        content->setAutoFillBackground(true);
        ComposerAuraModifier aura(content);
        aura.setTheme(theme);
        aura.setMotionInputs(true, QStringLiteral("standard"));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(aura.geometry().left(), 40);
        QCOMPARE(aura.width(), 620);
        QCOMPARE(aura.measuredArea().height(), 60.0);
        QCOMPARE(aura.geometry().center().y(), content->geometry().center().y());
        QVERIFY(aura.testAttribute(Qt::WA_TransparentForMouseEvents));

        QColor idle = theme.ink.secondary;
        QCOMPARE(aura.currentColor().rgb(), idle.rgb());
        QCOMPARE(qRound(aura.currentOpacity() * 100), 5);
        aura.setState(AuraState::attention);
        QTRY_COMPARE(aura.animation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(aura.currentColor().rgb(), theme.status.warn.rgb());
        QCOMPARE(qRound(aura.currentOpacity() * 100), 22);
        QCOMPARE(aura.currentHeightFactor(), 2.4);
        host.grab().save(QStringLiteral("/tmp/composer-aura-attention.png"));

        content->move(80, 100);
        QCOMPARE(aura.geometry().left(), 20);
        aura.setReduceTransparency(true);
        QVERIFY(!aura.drawsGlow());
        aura.setReduceTransparency(false);
        aura.setGlowEnabled(false);
        QVERIFY(!aura.drawsGlow());
    }
};

KAVO_TEST(TestComposerAura)
#include "TestComposerAura.moc"
