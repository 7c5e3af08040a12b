#include "settings/PreferenceHelpButton.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QFrame>
#include <QLabel>
#include <QTest>

// The question-mark button of settings rows and its popup.
class TestPreferenceHelpButton : public QObject
{
    Q_OBJECT
private slots:
    void opensAndClosesWithPlainTexts()
    {
        QWidget host;
        host.resize(400, 200);
        auto* button = new PreferenceHelpButton(QStringLiteral("**Grounding**"), QStringLiteral("Checks _your_ <b>claims</b>."), &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(button->toolTip(), QStringLiteral("**Grounding**"));
        QCOMPARE(button->accessibleName(), QStringLiteral("**Grounding**"));
        QVERIFY(!button->isPopoverShown());
        button->click();
        QTRY_VERIFY(button->isPopoverShown());
        QStringList texts;
        for (const QLabel* label : button->popover()->findChildren<QLabel*>())
            texts << label->text();
        QCOMPARE(texts, (QStringList{"**Grounding**", "Checks _your_ <b>claims</b>."}));
        QCOMPARE(button->popover()->findChildren<QLabel*>().last()->textFormat(), Qt::PlainText);
        QVERIFY(button->popover()->width() >= 280);
        QTest::keyClick(button->popover(), Qt::Key_Escape);
        QTRY_VERIFY(!button->isPopoverShown());
    }

    void longDetailScrollsWithinTheLimit()
    {
        QWidget host;
        auto* button = new PreferenceHelpButton(QStringLiteral("Title"), QString(4000, 'x').replace(QLatin1String("xxxxxxxxx"), QLatin1String("word word")), &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        button->click();
        QTRY_VERIFY(button->isPopoverShown());
        QVERIFY(button->popover()->height() <= 480);
    }

    void popoverRenders_data() { addAppearanceRows(); }
    void popoverRenders()
    {
        const RowAppearance appearance;
        QWidget host;
        auto* button = new PreferenceHelpButton(QStringLiteral("Grounding"), QStringLiteral("Standard quietly checks a claim in the background and posts a correction if needed."), &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        button->click();
        QTRY_VERIFY(button->isPopoverShown());
        QVERIFY(button->popover()->grab().save(shotPath("help-popover-" + appearance.suffix())));
    }
};

KAVO_TEST(TestPreferenceHelpButton)
#include "TestPreferenceHelpButton.moc"
