#include "chat/transcript/TurnStatusStrips.h"
#include "design/TopControlButtons.h"
#include "journeys/JourneyHarness.h"
#include "window/KavoApp.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// The part of `widget` on screen: its rectangle clipped by every ancestor up to its window.
QRect topControlsShownRect(const QWidget* widget)
{
    QRect shown(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        shown &= QRect(up->mapToGlobal(QPoint(0, 0)), up->size());
    return shown;
}

QString topControlsDescribe(const QWidget* widget)
{
    return JourneyHarness::describe(widget, topControlsShownRect(widget));
}

// Inside a scrolling view (the transcript, a note's text): such content scrolls under the top
// row by design, faded at the top edge.
bool topControlsScrolls(const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up); area && area->viewport()->isAncestorOf(widget))
            return true;
    }
    return false;
}

} // namespace

// The main window on a 1366×768 screen in the dark look: the floating top control row never lies
// over the content's own controls, its banners and strips (with their buttons) or its texts.
class TestJourneyTopControls : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    QList<QWidget*> rowButtons() const
    {
        QList<QWidget*> buttons;
        for (TopControlButtons* row : JourneyHarness::visible<TopControlButtons>(m_journey->mainWindow())) {
            for (QAbstractButton* button : row->findChildren<QAbstractButton*>()) {
                if (button->isVisible())
                    buttons << button;
            }
        }
        return buttons;
    }

    // What of the main column's content lies under a button of the row.
    QStringList covered() const
    {
        QStringList faults;
        QWidget* column = JourneyHarness::find<QWidget>(QStringLiteral("mainWorkspaceColumn"));
        if (!column)
            return {QStringLiteral("no main column")};
        const QList<QWidget*> row = rowButtons();
        if (row.isEmpty())
            return {QStringLiteral("no top control row")};
        for (QWidget* widget : column->findChildren<QWidget*>()) {
            if (!widget->isVisible() || topControlsScrolls(widget))
                continue;
            const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr;
            auto* label = qobject_cast<QLabel*>(widget);
            const bool text = label && !label->text().isEmpty();
            const bool strip = widget->inherits("StatusStripFrame") || widget->inherits("ConnectionStripRow")
                || widget->inherits("InlineStatusBanner");
            if (!control && !text && !strip)
                continue;
            const QRect shown = topControlsShownRect(widget);
            for (QWidget* button : row) {
                if (shown.intersects(topControlsShownRect(button)))
                    faults << topControlsDescribe(widget) + QStringLiteral(" under ") + topControlsDescribe(button);
            }
        }
        return faults;
    }

    void checkRowClear(const QString& stepName)
    {
        // The canvas lays its layers out a turn or more after the content changes.
        static_cast<void>(QTest::qWaitFor([this] { return covered().isEmpty(); }, 5000));
        const QStringList faults = covered();
        JOURNEY_STEP(*m_journey, stepName);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n   "))));
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyTopControls"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
        QWidget* settings = nullptr;
        JOURNEY_DO(settings = m_journey->chooseInGeneralSettings(QStringLiteral("Dark")));
        const QPointer<QWidget> guardedSettings = settings;
        settings->close();
        QTRY_VERIFY(!guardedSettings || !guardedSettings->isVisible());
        QTRY_VERIFY(JourneyHarness::composer());
        // As the walk had it: the inspector closed, so the row floats over the chat itself.
        const auto inspectorShown = [] {
            QWidget* inspector = JourneyHarness::find(QStringLiteral("inspectorPanel"));
            return inspector && inspector->isVisible();
        };
        if (inspectorShown()) {
            // The row may be built a turn after the inspector shows.
            QAbstractButton* feed = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((feed = JourneyHarness::find<QAbstractButton>(QStringLiteral("activityFeed"))), 10000);
            JOURNEY_DO(JourneyHarness::click(feed));
            QTRY_VERIFY_WITH_TIMEOUT(!inspectorShown(), 10000);
        }
    }

    // A refused key leaves the connection banner and the interrupted reply's strip at the top of
    // the chat, where the row floats.
    void interruptedReplyStripsStayClear()
    {
        QJsonObject refused{{QStringLiteral("match"), QStringLiteral("wrong key")}, {QStringLiteral("status"), 401}};
        m_journey->modelServer().setScript({{QStringLiteral("turns"), QJsonArray{refused}}});
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("Does this work with a wrong key?")));
        TurnStatusStrips* strips = nullptr;
        // The interrupted strip, with its Retry, is built when it is first due.
        QTRY_VERIFY_WITH_TIMEOUT((strips = JourneyHarness::visible<TurnStatusStrips>(m_journey->mainWindow()).value(0))
                                     && strips->retryButton() && strips->retryButton()->isVisible(),
                                 20000);
        JOURNEY_DO(checkRowClear(QStringLiteral("interrupted-reply")));
    }

    void vaultEditorControlsStayClear()
    {
        QAbstractButton* vault = nullptr;
        QTRY_VERIFY((vault = m_journey->modeRailEntry(QStringLiteral("Vault"))));
        JOURNEY_DO(JourneyHarness::click(vault));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find<QWidget>(QStringLiteral("VaultEditorColumn")), 10000);
        QTRY_VERIFY(JourneyHarness::button(QStringLiteral("Discuss"), m_journey->mainWindow()));
        JOURNEY_DO(checkRowClear(QStringLiteral("vault")));
    }

    void otherWorkspacesStayClear_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("library") << QStringLiteral("Knowledge");
        QTest::newRow("results") << QStringLiteral("Results");
    }
    void otherWorkspacesStayClear()
    {
        QFETCH(QString, mode);
        QAbstractButton* entry = nullptr;
        QTRY_VERIFY2((entry = m_journey->modeRailEntry(mode)), qPrintable(QStringLiteral("no %1 in the mode rail").arg(mode)));
        JOURNEY_DO(JourneyHarness::click(entry));
        QTRY_VERIFY2_WITH_TIMEOUT(m_journey->modeRailEntry(mode)
                                      && m_journey->modeRailEntry(mode)->accessibleDescription() == QLatin1String("Currently selected"),
                                  qPrintable(mode + QStringLiteral(" did not open")), 10000);
        JOURNEY_DO(checkRowClear(mode.toLower()));
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_X11_TEST_ON_SCREEN(TestJourneyTopControls, 1366, 768)

#include "TestJourneyTopControls.moc"
