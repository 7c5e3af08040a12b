#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardChatPanel.h"
#include "dashboard/DashboardViewModel.h"
#include "design/ThemeLookup.h"
#include "support/FocusMark.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// The dashboard's chat by keyboard: its replies' scroll area and its suggestion chips show the
// one focus ring, standing out from the panel in either look, and the chips' strip is no stop.
class TestDashboardFocusMarks : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;

private slots:
    void initTestCase() { QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError())); }
    void cleanupTestCase() { m_backend.stop(); }

    void chipsShowTheRing_data() { addAppearanceRows(); }
    void chipsShowTheRing()
    {
        const RowAppearance appearance;
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        DashboardViewModel model;
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* panel = new DashboardChatPanel(&model, &endpoint, DashboardChatPanel::Style::Standard,
                                             {QStringLiteral("Plan my day"), QStringLiteral("Summarize news")}, &host);
        column->addWidget(panel);
        host.resize(480, 520);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        const QList<QPushButton*> chips = panel->findChildren<QPushButton*>(QStringLiteral("DashboardChatSuggestion"));
        QCOMPARE(chips.size(), 2);
        for (QPushButton* chip : chips) {
            QTRY_VERIFY(chip->isVisible());
            // With no replies to scroll, the first chip is the panel's first stop and takes the
            // focus as the window comes up: it is compared without it.
            chip->clearFocus();
            const QImage unfocused = chip->grab().toImage();
            chip->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(chip->hasFocus());
            const double contrast = focusMarkContrast(chip->grab().toImage(), unfocused, 3);
            QVERIFY2(contrast >= 3.0, qPrintable(chip->text() + QStringLiteral(": focus mark at %1:1").arg(contrast, 0, 'f', 2)));
            chip->clearFocus();
        }
    }

    // The panel's first stop: the small dark close circle, whose ring shows around it.
    void closeButtonShowsTheRing_data() { addAppearanceRows(); }
    void closeButtonShowsTheRing()
    {
        const RowAppearance appearance;
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        DashboardViewModel model;
        CompactDashboardView view(&model, &endpoint, nullptr);
        // On the panel's surface, as the floating panel draws it under the view.
        view.setAutoFillBackground(true);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.canvas);
        view.setPalette(palette);
        view.resize(1100, 760);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* close = view.findChild<QPushButton*>(QStringLiteral("DashboardCloseButton"));
        QVERIFY(close);
        QTRY_VERIFY(close->isVisible());
        // The window may hand it the keys on opening: the mark is measured against none.
        close->clearFocus();
        QTRY_VERIFY(!close->hasFocus());
        // As seen: the button's square over the panel behind it.
        const auto seen = [&view, close] { return view.grab(QRect(close->mapTo(&view, QPoint(0, 0)), close->size())).toImage(); };
        const QImage unfocused = seen();
        close->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(close->hasFocus());
        const double contrast = focusMarkContrast(seen(), unfocused, 3);
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("focus mark at %1:1").arg(contrast, 0, 'f', 2)));
    }

    void chatPanelsTabStopsShowTheRing_data() { addAppearanceRows(); }
    void chatPanelsTabStopsShowTheRing()
    {
        const RowAppearance appearance;
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        DashboardViewModel model;
        CompactDashboardView view(&model, &endpoint, nullptr);
        view.resize(1100, 760);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // From the replies' area (a stop once they run past it) on, then each chip.
        QWidget* first = view.chatPanel()->findChild<QWidget*>(QStringLiteral("DashboardChatScroll"));
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        QStringList faint;
        for (int stop = 0; stop < 3; ++stop) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            const QImage withFocus = focused->grab().toImage();
            QTest::keyClick(focused, Qt::Key_Tab);
            const double contrast = focusMarkContrast(withFocus, focused->grab().toImage());
            if (contrast < 3.0)
                faint << QStringLiteral("%1 '%2' %3:1").arg(QString::fromLatin1(focused->metaObject()->className()),
                                                            focused->objectName()).arg(contrast, 0, 'f', 2);
        }
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral(", "))));
    }
};

KAVO_TEST(TestDashboardFocusMarks)
#include "TestDashboardFocusMarks.moc"
