#include "knowledge/KnowledgeReaderTypographyControls.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

// The reader's typography panel and the original's zoom controls, both writing the user
// defaults directly.
class TestKnowledgeReaderTypographyControls : public QObject
{
    Q_OBJECT
private:
    static void clearStored()
    {
        for (const char* key : {kKnowledgeReaderFontKey, kKnowledgeReaderTextScaleKey, kKnowledgeReaderLineSpacingKey,
                                "kavo_knowledge_original_zoom"})
            UserDefaults::standard().remove(QString::fromLatin1(key));
    }

private slots:
    void init() { clearStored(); }

    void defaultsAndChoices()
    {
        KnowledgeReaderTypographyControls controls;
        QCOMPARE(controls.accessibleName(), QStringLiteral("Reading typography"));
        KnowledgeReaderTypographyPanel* panel = controls.panel();
        QVERIFY(panel->fontRow(KnowledgeReaderFontChoice::system)->isChecked());
        QCOMPARE(panel->textSizeSlider()->value(), 0);
        QVERIFY(panel->spacingButton(KnowledgeReaderLineSpacing::standard)->isChecked());
        QCOMPARE(panel->preview()->font().pointSizeF(), 28.0);
        QCOMPARE(panel->preview()->accessibleName(), QStringLiteral("Preview of System (SF)"));

        UserDefaults::standard().setValue(QString::fromLatin1(kKnowledgeReaderFontKey), QStringLiteral("serif"));
        UserDefaults::standard().setValue(QString::fromLatin1(kKnowledgeReaderLineSpacingKey), QStringLiteral("wide"));
        UserDefaults::standard().setValue(QString::fromLatin1(kKnowledgeReaderTextScaleKey), 4.0);
        QTRY_VERIFY(panel->fontRow(KnowledgeReaderFontChoice::newYork)->isChecked());
        QVERIFY(!panel->fontRow(KnowledgeReaderFontChoice::system)->isChecked());
        QVERIFY(panel->spacingButton(KnowledgeReaderLineSpacing::standard)->isChecked());
        QCOMPARE(panel->textSizeSlider()->value(), panel->textSizeSlider()->maximum());
        QCOMPARE(panel->preview()->font().pointSizeF(), 32.0);

        panel->fontRow(KnowledgeReaderFontChoice::georgia)->click();
        QCOMPARE(UserDefaults::standard().stringValue(QString::fromLatin1(kKnowledgeReaderFontKey)), QStringLiteral("georgia"));
        panel->spacingButton(KnowledgeReaderLineSpacing::relaxed)->click();
        QCOMPARE(UserDefaults::standard().stringValue(QString::fromLatin1(kKnowledgeReaderLineSpacingKey)),
                 QStringLiteral("relaxed"));
        panel->textSizeSlider()->setValue(-1);
        QCOMPARE(UserDefaults::standard().doubleValue(QString::fromLatin1(kKnowledgeReaderTextScaleKey)), -2.0);
        const KnowledgeReaderTypography stored = KnowledgeReaderTypographyControls::storedTypography();
        QCOMPARE(stored.fontChoice, KnowledgeReaderFontChoice::georgia);
        QCOMPARE(stored.lineSpacing, KnowledgeReaderLineSpacing::relaxed);
        QCOMPARE(stored.textScale, -2.0);
    }

    void zoomSteps_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("zoomIn");
        QTest::addColumn<double>("result");
        QTest::newRow("in-to-max") << 2.9 << true << 3.0;
        QTest::newRow("out-to-min") << 0.6 << false << 0.5;
        QTest::newRow("in") << 1.0 << true << 1.25;
    }

    void zoomSteps()
    {
        QFETCH(double, start);
        QFETCH(bool, zoomIn);
        QFETCH(double, result);
        UserDefaults::standard().setValue(QStringLiteral("kavo_knowledge_original_zoom"), start);
        KnowledgeOriginalZoomControls zoom;
        (zoomIn ? zoom.zoomInButton() : zoom.zoomOutButton())->click();
        QCOMPARE(KnowledgeOriginalZoomControls::storedZoom(), result);
    }

    void zoomLimitsAndShortcuts()
    {
        QWidget window;
        auto* zoom = new KnowledgeOriginalZoomControls(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(zoom->zoomLabel()->text(), QStringLiteral("100%"));
        UserDefaults::standard().setValue(QStringLiteral("kavo_knowledge_original_zoom"), 0.5);
        QTRY_VERIFY(!zoom->zoomOutButton()->isEnabled());
        QCOMPARE(zoom->zoomLabel()->text(), QStringLiteral("50%"));
        QCOMPARE(zoom->zoomLabel()->accessibleName(), QStringLiteral("Zoom 50%"));
        UserDefaults::standard().setValue(QStringLiteral("kavo_knowledge_original_zoom"), 3.0);
        QTRY_VERIFY(!zoom->zoomInButton()->isEnabled());
        QCOMPARE(zoom->zoomLabel()->text(), QStringLiteral("300%"));
        QCOMPARE(zoom->zoomOutButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
        QCOMPARE(zoom->zoomInButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Equal));
        zoom->zoomOutButton()->animateClick();
        QTRY_COMPARE(KnowledgeOriginalZoomControls::storedZoom(), 2.75);
    }

    void renders_data() { addAppearanceRows(); }

    void renders()
    {
        const RowAppearance appearance;
        UserDefaults::standard().setValue(QString::fromLatin1(kKnowledgeReaderFontKey), QStringLiteral("palatino"));
        KnowledgeReaderTypographyPanel panel;
        panel.setWindowFlags(Qt::Widget);
        panel.adjustSize();
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(panel.grab().save(shotPath("knowledge-reader-typography-" + appearance.suffix())));
        KnowledgeOriginalZoomControls zoom;
        zoom.show();
        QVERIFY(zoom.grab().save(shotPath("knowledge-original-zoom-" + appearance.suffix())));
    }
};

KAVO_TEST(TestKnowledgeReaderTypographyControls)
#include "TestKnowledgeReaderTypographyControls.moc"
