#include "design/EffectiveAppearance.h"
#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "settings/PrefsFormText.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QPalette>
#include <QTest>
#include <QWidget>

// A pane's help texts and notes live as long as the settings window: they take the secondary
// ink of each new look, not only of the look they were made in.
class TestPrefsFormText : public QObject
{
    Q_OBJECT
private slots:
    void textsFollowTheLook_data()
    {
        QTest::addColumn<bool>("note");
        QTest::newRow("help") << false;
        QTest::newRow("note") << true;
    }
    void textsFollowTheLook()
    {
        QFETCH(bool, note);
        ThemePackLoader loader;
        EffectiveAppearance appearance(false);
        appearance.setSystemAppearance(KavoAppearance::Light);
        ThemeController controller(loader, nullptr, &appearance);
        QWidget pane;
        QLabel* label = note ? PrefsFormText::note(QStringLiteral("Note"), &pane)
                             : PrefsFormText::help(QStringLiteral("Help"), &pane);
        auto ink = [label] { return label->palette().color(QPalette::WindowText); };
        QCOMPARE(ink(), controller.theme().ink.secondary);
        const QColor light = ink();
        for (KavoAppearance look : {KavoAppearance::Dark, KavoAppearance::Light}) {
            appearance.setSystemAppearance(look);
            QTRY_COMPARE(controller.appearance(), look);
            QCOMPARE(ink(), controller.theme().ink.secondary);
            QCOMPARE(ink() == light, look == KavoAppearance::Light);
        }
        QCOMPARE(ink(), light);
    }
};

KAVO_TEST(TestPrefsFormText)
#include "TestPrefsFormText.moc"
