#include "design/KavoTheme.h"
#include "design/StatusDot.h"
#include "design/ThemeController.h"
#include "mesh/MeshPeerCard.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <optional>

// The peer card's moving parts: the online dot's pulse and the spring of a flag change, under
// the motion rule.
class TestMeshPeerCard : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { UserDefaults::standard().remove(QStringLiteral("kavo_motion_preference")); }

    void onlineDotPulsesAndAChangeSprings()
    {
        const LogCapture warnings(LogCapture::warnings());
        MeshPeerCard card(QStringLiteral("studio"), QStringLiteral("ab:cd"), false, true, std::nullopt);
        card.resize(320, 80);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.cardOpacity(), 0.65);
        QVERIFY(!card.isPulsing());
        const KavoTheme theme = ThemeController::currentTheme();

        card.setOnline(true);
        card.repaint();
        // The change springs: the card is on its way up, not yet at full opacity.
        QVERIFY(card.cardOpacity() < 1.0);
        QVERIFY(card.isPulsing());
        QTRY_COMPARE_WITH_TIMEOUT(card.cardOpacity(), 1.0, 10000);
        QCOMPARE(card.onlineDot()->color(), theme.status.ok);

        card.setOnline(false);
        QVERIFY(!card.isPulsing());
        QTRY_COMPARE_WITH_TIMEOUT(card.cardOpacity(), 0.65, 10000);
        QCOMPARE(card.badgeAccessibleName(), QStringLiteral("Trusted peer"));
        card.setTrusted(false);
        QCOMPARE(card.badgeAccessibleName(), QStringLiteral("Untrusted peer"));
        // Painting the card through its springs and pulse draws no painter warnings (the offscreen
        // platform's note on window size hints is no fault of the card).
        QStringList faults = warnings.lines();
        faults.removeIf([](const QString& line) { return line.contains(QLatin1String("propagateSizeHints")); });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Decorative motion does not run under the calm level; it comes back with motion.
    void calmStopsThePulse()
    {
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), QStringLiteral("calm"));
        MeshPeerCard card(QStringLiteral("studio"), QStringLiteral("ab:cd"), true, true, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!card.isPulsing(), 10000);
        QCOMPARE(card.cardOpacity(), 1.0);
        card.setOnline(false);
        QTRY_COMPARE_WITH_TIMEOUT(card.cardOpacity(), 0.65, 10000);
        card.setOnline(true);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), QStringLiteral("standard"));
        QTRY_VERIFY_WITH_TIMEOUT(card.isPulsing(), 10000);
    }
};

KAVO_TEST(TestMeshPeerCard)
#include "TestMeshPeerCard.moc"
