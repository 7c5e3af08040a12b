#include "design/ClaimedPulse.h"
#include "design/MotionContextProvider.h"
#include "design/MotionPrefsPane.h"
#include "design/MotionRule.h"
#include "design/StatePillTransition.h"
#include "design/StreamingReveal.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    ReduceMotion reduce;
    std::unique_ptr<MotionContextProvider> provider;
    ManualClock clock;
    std::unique_ptr<MotionPrefsPane> pane;

    explicit Fixture(const QVariant& level = {}, bool reduceMotion = false)
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        if (level.isValid())
            defaults->setValue(MotionPreferenceStorage::key, level);
        reduce.setOverride(reduceMotion);
        provider = std::make_unique<MotionContextProvider>(*defaults, reduce);
        pane = std::make_unique<MotionPrefsPane>(nullptr, PreferencesEnvironment{}, nullptr,
                                                 MotionEffectInputs{provider.get(), &clock});
        pane->resize(640, 640);
    }

    QStringList texts(const char* objectName) const
    {
        QStringList out;
        for (QLabel* label : pane->findChildren<QLabel*>(QString::fromLatin1(objectName)))
            out << label->text();
        return out;
    }
};

QRect inPane(QWidget* pane, QWidget* child)
{
    return QRect(child->mapTo(pane, QPoint(0, 0)), child->size());
}

} // namespace

class TestMotionPrefsPane : public QObject
{
    Q_OBJECT
private slots:
    // Draws the pane, keeps a picture for a look, and checks what it shows and where.
    void rendersSectionsInOrder()
    {
        Fixture f("vivid", true);
        f.pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.pane.get()));
        f.pane->togglePreview();
        f.pane->advanceWorkDemo();
        f.pane->advanceWorkDemo();
        f.pane->advanceWorkDemo();
        QTest::qWait(150);
        const QImage image = f.pane->grab().toImage();
        image.save(QStringLiteral("/tmp/kavo-motion-prefs-pane.png"));
        QVERIFY(!image.isNull());

        QCOMPARE(f.texts("sectionHeader"), (QStringList{"Motion", "Per-surface toggles", "Preview"}));
        QCOMPARE(f.texts("sectionFooter"),
                 (QStringList{"HIG-first calibrations: subtle springs sized to the change being shown. Reduce-motion "
                              "users always get instant cross-fades.",
                              "Motion in the preview reflects your current settings."}));
        QCOMPARE(f.texts("demoTitle"), (QStringList{"Pulse", "Reveal", "Pill", "Work"}));
        const QList<QLabel*> headers = f.pane->findChildren<QLabel*>("sectionHeader");
        QVERIFY(inPane(f.pane.get(), headers[0]).bottom() < inPane(f.pane.get(), headers[1]).top());
        QVERIFY(inPane(f.pane.get(), headers[1]).bottom() < inPane(f.pane.get(), headers[2]).top());

        // Segments in order, left to right.
        QStringList titles;
        int lastX = -1;
        for (MotionPreference p : allMotionPreferences()) {
            QAbstractButton* segment = f.pane->segment(p);
            titles << segment->text();
            QVERIFY(inPane(f.pane.get(), segment).x() > lastX);
            lastX = inPane(f.pane.get(), segment).x();
        }
        QCOMPARE(titles, (QStringList{"Calm", "Standard", "Vivid"}));
        QVERIFY(f.pane->segment(MotionPreference::Vivid)->isChecked());

        // Summary under the picker, notice under the summary.
        QCOMPARE(f.pane->summaryLabel()->text(), summary(MotionPreference::Vivid));
        QVERIFY(f.pane->reduceMotionNotice()->isVisible());
        QVERIFY(inPane(f.pane.get(), f.pane->summaryLabel()).y()
                > inPane(f.pane.get(), f.pane->segment(MotionPreference::Calm)).bottom());
        QVERIFY(inPane(f.pane.get(), f.pane->reduceMotionNotice()).y()
                > inPane(f.pane.get(), f.pane->summaryLabel()).bottom());

        // Preview row: demos in order, buttons after them, the fixed frames as specified.
        QCOMPARE(f.pane->workFrame()->size(), QSize(140, 44));
        QCOMPARE(f.pane->revealBar()->parentWidget()->size(), QSize(80, 22));
        const auto* stage = f.pane->findChild<QWidget*>(QStringLiteral("motionPreviewStage"));
        QVERIFY(stage && stage->isAncestorOf(f.pane->workFrame()));
        QVERIFY(stage->height() >= 120);
        const int pulseX = inPane(f.pane.get(), f.pane->pulseOutline()).x();
        const int revealX = inPane(f.pane.get(), f.pane->revealBar()).x();
        const int pillX = inPane(f.pane.get(), f.pane->pillSymbol()).x();
        const int workX = inPane(f.pane.get(), f.pane->workFrame()).x();
        QVERIFY(pulseX < revealX && revealX < pillX && pillX < workX);
        QVERIFY(inPane(f.pane.get(), f.pane->demoButton()).x() > workX + 140);
        QVERIFY(inPane(f.pane.get(), f.pane->workButton()).y() > inPane(f.pane.get(), f.pane->demoButton()).y());
        QVERIFY(f.pane->revealBar()->isVisible());
        QCOMPARE(f.pane->demoButton()->text(), QStringLiteral("Reset"));
        QCOMPARE(f.pane->workButton()->text(), QStringLiteral("Work reset"));
        QVERIFY(!f.pane->workDemoIdle());
    }

    // Without a theme controller the pane follows the palette's lightness with the standard theme.
    void rendersDark()
    {
        Fixture f;
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 32));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        f.pane->setPalette(dark);
        f.pane->setAutoFillBackground(true);
        f.pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.pane.get()));
        const QImage image = f.pane->grab().toImage();
        image.save(QStringLiteral("/tmp/kavo-motion-prefs-pane-dark.png"));
        QWidget* box = f.pane->surfaceSwitch(MotionSurfaceSwitch::VoicePulse)->parentWidget()->parentWidget();
        const QPoint inside = box->mapTo(f.pane.get(), QPoint(box->width() / 2, 3));
        QVERIFY(image.pixelColor(inside).lightnessF() < 0.5);
    }

    // Stored "fast" shows Standard; choosing a segment writes a valid raw value.
    void pickerIsLenientAndWrites()
    {
        Fixture f("fast");
        QCOMPARE(f.pane->selectedPreference(), MotionPreference::Standard);
        QVERIFY(f.pane->segment(MotionPreference::Standard)->isChecked());
        QCOMPARE(f.pane->summaryLabel()->text(), summary(MotionPreference::Standard));
        f.pane->segment(MotionPreference::Calm)->click();
        QCOMPARE(f.defaults->stringValue(MotionPreferenceStorage::key), QStringLiteral("calm"));
        QCOMPARE(f.pane->summaryLabel()->text(), summary(MotionPreference::Calm));
        QVERIFY(f.provider->isSuppressed());
        // A write from elsewhere re-renders the pane.
        f.defaults->setValue(MotionPreferenceStorage::key, "vivid");
        QVERIFY(f.pane->segment(MotionPreference::Vivid)->isChecked());
        QVERIFY(!f.pane->segment(MotionPreference::Calm)->isChecked());
    }

    // Tab enters the picker on the chosen level, as a group of radio buttons, and the next Tab
    // leaves it; Shift+Tab comes back to the chosen level.
    void tabEntersPickerOnTheChosenLevel_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("chosen");
        QTest::newRow("calm") << QStringLiteral("calm") << int(MotionPreference::Calm);
        QTest::newRow("standard") << QStringLiteral("standard") << int(MotionPreference::Standard);
        QTest::newRow("vivid") << QStringLiteral("vivid") << int(MotionPreference::Vivid);
    }
    void tabEntersPickerOnTheChosenLevel()
    {
        QFETCH(QString, stored);
        QFETCH(int, chosen);
        Fixture f(stored);
        f.pane->show();
        f.pane->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.pane.get()));
        QWidget* picker = f.pane->findChild<QWidget*>(QStringLiteral("motionPreferencePicker"));
        QVERIFY(picker);
        QWidget* start = f.pane->nextInFocusChain();
        while (start != f.pane.get() && !(start->focusPolicy() & Qt::TabFocus))
            start = start->nextInFocusChain();
        start->setFocus(Qt::TabFocusReason);
        for (int step = 0; step < 40 && !picker->isAncestorOf(QApplication::focusWidget()); ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QAbstractButton* level = f.pane->segment(MotionPreference(chosen));
        QCOMPARE(QApplication::focusWidget(), level);
        QTest::keyClick(level, Qt::Key_Tab);
        QVERIFY(!picker->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), level);
        QCOMPARE(f.defaults->stringValue(MotionPreferenceStorage::key), stored);
    }

    void noticeFollowsReduceMotion()
    {
        Fixture f("calm", false);
        f.pane->show();
        QVERIFY(!f.pane->reduceMotionNotice()->isVisible()); // calm alone shows no notice
        f.reduce.setOverride(true);
        QVERIFY(f.pane->reduceMotionNotice()->isVisible());
        const QList<QLabel*> labels = f.pane->reduceMotionNotice()->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
            return l->text()
                   == "System Reduce Motion is on. Animations are suppressed regardless of this setting.";
        }));
        f.reduce.setOverride(false);
        QVERIFY(!f.pane->reduceMotionNotice()->isVisible());
    }

    void switchesWriteTheirKeys()
    {
        Fixture f;
        const QList<QPair<MotionSurfaceSwitch, QString>> tips{
            {MotionSurfaceSwitch::SubagentIndicators,
             "Compact pulsing badges that show which subagents are running. Off = quieter chrome."},
            {MotionSurfaceSwitch::ChatAutoScrollInertia,
             "Smooths the scroll-to-bottom motion as new messages arrive. Off = instant snap."},
            {MotionSurfaceSwitch::ChatStreamingReveal,
             "Reveals the agent's reply word by word at a steady pace instead of in bursts. Off = tokens appear as "
             "they arrive."},
            {MotionSurfaceSwitch::TerminalStreaming, "Animate new terminal output and smooth auto-scroll."},
            {MotionSurfaceSwitch::VoicePulse, "Pulse the mic icon while recording."}};
        QStringList names;
        for (const auto& [surface, tip] : tips) {
            QCheckBox* box = f.pane->surfaceSwitch(surface);
            QVERIFY(box);
            QVERIFY(box->isChecked());
            QCOMPARE(box->toolTip(), tip);
            names << box->accessibleName();
        }
        QCOMPARE(names, (QStringList{"Show subagent indicators", "Inertial auto-scroll in chat", "Smooth streaming reveal",
                                     "Terminal streaming animation", "Voice mic pulse"}));
        QVERIFY(!f.pane->surfaceSwitch(MotionSurfaceSwitch::ArrivalHighlight)); // no control for it

        QCheckBox* voice = f.pane->surfaceSwitch(MotionSurfaceSwitch::VoicePulse);
        voice->click();
        QCOMPARE(f.defaults->value("kavo_motion_voice_pulse"), QVariant(false));
        f.defaults->remove("kavo_motion_voice_pulse");
        QVERIFY(voice->isChecked());
        QVERIFY(!f.defaults->contains("kavo_motion_voice_pulse"));
    }

    // Each switch round trip: a toggle stores its key, the stored value shows again, and a value
    // that is not a Boolean shows on.
    void switchRoundTrip_data()
    {
        QTest::addColumn<MotionSurfaceSwitch>("surface");
        QTest::newRow("subagent indicators") << MotionSurfaceSwitch::SubagentIndicators;
        QTest::newRow("auto-scroll inertia") << MotionSurfaceSwitch::ChatAutoScrollInertia;
        QTest::newRow("streaming reveal") << MotionSurfaceSwitch::ChatStreamingReveal;
        QTest::newRow("terminal streaming") << MotionSurfaceSwitch::TerminalStreaming;
        QTest::newRow("voice pulse") << MotionSurfaceSwitch::VoicePulse;
    }

    void switchRoundTrip()
    {
        QFETCH(MotionSurfaceSwitch, surface);
        Fixture f;
        const QString key = MotionSurfaceSwitches::key(surface);
        QCheckBox* box = f.pane->surfaceSwitch(surface);
        QVERIFY(box);
        QCOMPARE(box->objectName(), key);
        QVERIFY(box->text().isEmpty());
        box->click();
        QCOMPARE(f.defaults->value(key), QVariant(false));
        QVERIFY(!box->isChecked());
        box->click();
        QCOMPARE(f.defaults->value(key), QVariant(true));
        f.defaults->setValue(key, false);
        QVERIFY(!box->isChecked());
        // A pane opened again shows the stored value.
        MotionPrefsPane again(nullptr, PreferencesEnvironment{}, nullptr, MotionEffectInputs{f.provider.get(), &f.clock});
        QVERIFY(!again.surfaceSwitch(surface)->isChecked());
        f.defaults->setValue(key, QStringLiteral("false"));
        QVERIFY(box->isChecked());
    }

    // The preview's animation per level; the effects react as the motion rule says.
    void previewToggle_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<MotionAnimation>("preview");
        QTest::addColumn<MotionAnimation>("work");
        QTest::newRow("standard") << "standard" << false << MotionSpring::snappy() << MotionSpring::smooth();
        QTest::newRow("vivid (no variant here)") << "vivid" << false << MotionSpring::snappy() << MotionSpring::smooth();
        QTest::newRow("calm") << "calm" << false << MotionFade::instant() << MotionFade::instant();
        QTest::newRow("reduce motion") << "standard" << true << MotionFade::instant() << MotionFade::instant();
    }

    void previewToggle()
    {
        QFETCH(QString, level);
        QFETCH(bool, reduceMotion);
        QFETCH(MotionAnimation, preview);
        QFETCH(MotionAnimation, work);
        Fixture f(level, reduceMotion);
        f.pane->show();
        const bool suppressed = preview == MotionFade::instant();
        f.pane->demoButton()->click();
        QVERIFY(f.pane->previewActive());
        QCOMPARE(*f.pane->lastPreviewAnimation(), preview);
        QCOMPARE(f.pane->pulseOutline()->isBreathing(), !suppressed);
        QCOMPARE(f.pane->pulseOutline()->outlineOpacity(), suppressed ? 0.25 : 0.55);
        QCOMPARE(f.pane->symbolPulsing(), !reduceMotion); // the symbol's own pulse runs under calm
        QCOMPARE(f.pane->reveal()->movesContent(), !suppressed);
        QCOMPARE(f.pane->pillTransition()->lastChangeReplaced(), !suppressed);
        QCOMPARE(f.pane->pillSymbolName(), QStringLiteral("bolt.fill"));
        f.pane->workButton()->click();
        QCOMPARE(*f.pane->lastWorkAnimation(), work);
        f.pane->demoButton()->click();
        QVERIFY(!f.pane->previewActive());
        QCOMPARE(f.pane->pulseOutline()->outlineOpacity(), 0.0);
        QCOMPARE(f.pane->pillSymbolName(), QStringLiteral("bolt"));
    }

    // "Work demo" once, "Work reset" four times: through the four phases back to idle.
    void workDemoWalk()
    {
        Fixture f;
        QCOMPARE(f.pane->workDemoPhase(), 0);
        QVERIFY(f.pane->workDemoIdle());
        QStringList titles;
        QList<int> phases;
        for (int press = 0; press < 5; ++press) {
            titles << f.pane->workButton()->text();
            f.pane->workButton()->click();
            phases << f.pane->workDemoPhase();
            QCOMPARE(f.pane->workDemoIdle(), f.pane->workDemoPhase() == 0);
        }
        QCOMPARE(titles, (QStringList{"Work demo", "Work reset", "Work reset", "Work reset", "Work reset"}));
        QCOMPARE(phases, (QList<int>{1, 2, 3, 4, 0}));
        QCOMPARE(f.pane->workButton()->text(), QStringLiteral("Work demo"));
    }

    void workDemoMessages()
    {
        QVERIFY(MotionPrefsPane::workDemoMessages(0).isEmpty());
        const auto one = MotionPrefsPane::workDemoMessages(1);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].toolDisplayVerb, QString::fromUtf8("Downloading\u2026"));
        QVERIFY(one[0].isStreaming && !one[0].toolSuccess && one[0].text.isEmpty());
        QVERIFY(one[0].toolDisplayDetail.endsWith("file.zip"));
        QCOMPARE(one[0].toolCallID, QStringLiteral("demo"));
        const auto two = MotionPrefsPane::workDemoMessages(2);
        QCOMPARE(two[0].text, QStringLiteral("Saved file.zip"));
        QCOMPARE(two[0].toolSuccess, std::optional(true));
        QCOMPARE(two[0].toolDisplayDetail, QStringLiteral("file.zip"));
        const auto three = MotionPrefsPane::workDemoMessages(3);
        const auto four = MotionPrefsPane::workDemoMessages(4);
        QCOMPARE(three.size(), 2);
        QCOMPARE(three[0], four[0]);
        QCOMPARE(three[0].toolName, QStringLiteral("read_file"));
        QVERIFY(three[0].toolDisplayDetail.isEmpty());
        QCOMPARE(three[1].toolDisplayVerb, QString::fromUtf8("Searching\u2026"));
        QCOMPARE(three[1].messageIndex, 1);
        QCOMPARE(four[1].toolDisplayVerb, QStringLiteral("Searched"));
        QCOMPARE(four[1].text, QStringLiteral("ok"));
        QCOMPARE(four[1].toolDisplayDetail, three[1].toolDisplayDetail);
    }

    void newPaneStartsInactive()
    {
        Fixture f;
        f.pane->togglePreview();
        f.pane->advanceWorkDemo();
        MotionPrefsPane second(nullptr, PreferencesEnvironment{}, nullptr, {f.provider.get(), &f.clock});
        QVERIFY(!second.previewActive());
        QCOMPARE(second.workDemoPhase(), 0);
        QCOMPARE(second.demoButton()->text(), QStringLiteral("Demo"));
        QVERIFY(second.workDemoIdle());
    }
};

KAVO_TEST(TestMotionPrefsPane)
#include "TestMotionPrefsPane.moc"
