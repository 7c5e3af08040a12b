#include "chat/bubbles/MessageBubble.h"
#include "chat/composer/ChatInputBar.h"
#include "design/ThemeController.h"
#include "journeys/JourneyHarness.h"
#include "window/KavoApp.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QMainWindow>
#include <QTest>
#include <QTextDocument>

namespace {

QRect journeyGlobalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The floating side panels of the window (mode rail, conversation list, inspector).
QList<QWidget*> journeySidePanels(QWidget* window)
{
    QList<QWidget*> panels;
    for (const char* name : {"modeRailPanel", "sidebarPanel", "inspectorPanel"}) {
        for (QWidget* panel : window->findChildren<QWidget*>(QString::fromLatin1(name))) {
            if (panel->isVisible())
                panels << panel;
        }
    }
    return panels;
}

QString journeyDescribe(const QWidget* widget)
{
    return JourneyHarness::describe(widget, journeyGlobalRect(widget));
}

// Widgets the user works with that a side panel covers, each with the panel.
QStringList journeyCovered(QWidget* window, const QList<QWidget*>& widgets)
{
    QStringList covered;
    for (QWidget* widget : widgets) {
        for (QWidget* panel : journeySidePanels(window)) {
            if (!panel->isAncestorOf(widget) && journeyGlobalRect(widget).intersects(journeyGlobalRect(panel)))
                covered << journeyDescribe(widget) + QStringLiteral(" under ") + journeyDescribe(panel);
        }
    }
    return covered;
}

// Visible labels and buttons whose text does not fit their rectangle (an elided text ends in "…").
QStringList journeyClippedTexts(QWidget* window)
{
    QStringList clipped;
    for (QLabel* label : JourneyHarness::visible<QLabel>(window)) {
        QString text = label->text();
        if (text.isEmpty() || text.contains(QChar(0x2026)) || label->width() <= 1 || label->height() <= 1)
            continue;
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument document;
            document.setHtml(text);
            text = document.toPlainText();
        }
        const QRect room = label->contentsRect();
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height() + 1
                                            : label->fontMetrics().horizontalAdvance(text.split('\n').first()) <= room.width() + 1;
        if (!fits)
            clipped << journeyDescribe(label);
    }
    for (QAbstractButton* button : JourneyHarness::visible<QAbstractButton>(window)) {
        const QString text = button->text().remove(QLatin1Char('&'));
        if (text.isEmpty() || text.contains(QChar(0x2026)))
            continue;
        // Only the standard buttons are known to draw their text; a tool button may show its icon only.
        auto* tool = qobject_cast<QToolButton*>(button);
        const bool drawsText = qobject_cast<QPushButton*>(button) || qobject_cast<QCheckBox*>(button)
            || qobject_cast<QRadioButton*>(button) || (tool && tool->toolButtonStyle() != Qt::ToolButtonIconOnly);
        if (!drawsText)
            continue;
        if (button->fontMetrics().horizontalAdvance(text) > button->width())
            clipped << journeyDescribe(button);
    }
    return clipped;
}

} // namespace

// The main window at its first-launch size and a large one, light and dark: nothing the user works
// with lies under a side panel, no text is cut, no empty band sits under the menu bar.
class TestJourneyLayout : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    void looksData()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("look");
        for (const QSize size : {QSize(1100, 799), QSize(1600, 1000)}) {
            for (const char* look : {"Light", "Dark"})
                QTest::addRow("%dx%d-%s", size.width(), size.height(), look) << size << QString::fromLatin1(look);
        }
    }

    // Settings → General → Appearance, then the window at `size`.
    void showAs(const QSize& size, const QString& look)
    {
        QMainWindow* window = m_journey->mainWindow();
        QWidget* settings = nullptr;
        JOURNEY_DO(settings = m_journey->chooseInGeneralSettings(look));
        const KavoAppearance wanted = look == QLatin1String("Dark") ? KavoAppearance::Dark : KavoAppearance::Light;
        QTRY_VERIFY(m_journey->app()->themeController()->appearance() == wanted);
        const QPointer<QWidget> guardedSettings = settings;
        settings->close();
        QTRY_VERIFY(!guardedSettings || !guardedSettings->isVisible());
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        QTest::qWait(0);
        QTRY_VERIFY(JourneyHarness::composer());
    }

    QStringList toolbarBand() const
    {
        QStringList empty;
        for (QWidget* toolbar : JourneyHarness::visible<QWidget>(m_journey->mainWindow())) {
            if (toolbar->objectName() != QLatin1String("MainToolbar") || toolbar->height() == 0)
                continue;
            bool showsSomething = false;
            for (QWidget* child : toolbar->findChildren<QWidget*>())
                showsSomething = showsSomething || child->isVisible();
            if (!showsSomething)
                empty << journeyDescribe(toolbar);
        }
        return empty;
    }

    void checkWindow(const QString& stepName, const QList<QWidget*>& inUse)
    {
        QMainWindow* window = m_journey->mainWindow();
        const QStringList covered = journeyCovered(window, inUse);
        const QStringList clipped = journeyClippedTexts(window);
        const QStringList band = toolbarBand();
        const QStringList warnings = m_journey->step(stepName);
        // One message with every kind of fault, so one does not hide another.
        QStringList faults;
        if (!covered.isEmpty())
            faults << QStringLiteral("covered: ") + covered.join(QStringLiteral("; "));
        if (!clipped.isEmpty())
            faults << QStringLiteral("clipped: ") + clipped.join(QStringLiteral("; "));
        if (!band.isEmpty())
            faults << QStringLiteral("an empty band under the menu bar: ") + band.join(QStringLiteral("; "));
        if (!warnings.isEmpty())
            faults << QStringLiteral("%1 Qt warnings, first: %2").arg(warnings.size()).arg(warnings.first());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n   "))));
    }

    QList<QWidget*> composerParts() const
    {
        QList<QWidget*> parts;
        for (ChatInputBar* bar : JourneyHarness::visible<ChatInputBar>(m_journey->mainWindow())) {
            parts << bar;
            for (const char* name : {"attachButton", "micButton", "sendButton"}) {
                if (auto* button = bar->findChild<QWidget*>(QString::fromLatin1(name)); button && button->isVisible())
                    parts << button;
            }
        }
        return parts;
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyLayout"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
        // What a fresh home gets.
        QCOMPARE(m_journey->mainWindow()->size(), QSize(1100, 799));
    }

    void startScreen_data() { looksData(); }
    void startScreen()
    {
        QFETCH(QSize, size);
        QFETCH(QString, look);
        JOURNEY_DO(showAs(size, look));
        QList<QWidget*> inUse = composerParts();
        QVERIFY(!inUse.isEmpty());
        int prompts = 0;
        for (QAbstractButton* button : JourneyHarness::visible<QAbstractButton>(m_journey->mainWindow())) {
            bool inHero = false;
            for (QWidget* up = button->parentWidget(); up && !inHero; up = up->parentWidget())
                inHero = QByteArray(up->metaObject()->className()) == "HeroComposerLayout";
            if (inHero && !button->text().isEmpty()) {
                inUse << button;
                ++prompts;
            }
        }
        QCOMPARE(prompts, 3); // the starter prompts
        // A prompt chip draws its own text: it is cut when narrower than the text needs.
        QStringList cutPrompts;
        for (QWidget* widget : inUse) {
            if (auto* prompt = qobject_cast<QAbstractButton*>(widget); prompt && !prompt->text().isEmpty()
                && prompt->width() < prompt->sizeHint().width())
                cutPrompts << journeyDescribe(prompt) + QStringLiteral(" needs %1").arg(prompt->sizeHint().width());
        }
        QVERIFY2(cutPrompts.isEmpty(), qPrintable(QStringLiteral("starter prompts cut: ") + cutPrompts.join(QStringLiteral("; "))));
        JOURNEY_DO(checkWindow(QStringLiteral("start-%1x%2-%3").arg(size.width()).arg(size.height()).arg(look), inUse));
    }

    void firstExchange()
    {
        const QString text = QStringLiteral("Lay out a week of meals with a long enough line to fill a bubble across");
        JOURNEY_DO(JourneyHarness::send(text));
        QTRY_VERIFY_WITH_TIMEOUT(m_journey->bubbleTexts().size() == 2 && m_journey->bubbleTexts().last().contains("done"), 20000);
        JOURNEY_STEP(*m_journey, "first-exchange");
    }

    void transcript_data() { looksData(); }
    void transcript()
    {
        QFETCH(QSize, size);
        QFETCH(QString, look);
        JOURNEY_DO(showAs(size, look));
        QList<QWidget*> inUse = composerParts();
        const QList<MessageBubble*> bubbles = JourneyHarness::visible<MessageBubble>(m_journey->mainWindow());
        QCOMPARE(bubbles.size(), 2);
        for (MessageBubble* bubble : bubbles)
            inUse << bubble;
        JOURNEY_DO(checkWindow(QStringLiteral("transcript-%1x%2-%3").arg(size.width()).arg(size.height()).arg(look), inUse));
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyLayout)
#include "TestJourneyLayout.moc"
