#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/MissionControlOverlay.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

const QColor kMissionControlUnderColour(255, 0, 255);

// Pixels of the colour of the window under the overlay, as the screen shows them.
int missionControlUnderPixels(QWidget* window, const QRect& area)
{
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = area.top(); y <= area.bottom() && y < shot.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < shot.width(); ++x) {
            if (QColor(shot.pixel(x, y)) == kMissionControlUnderColour)
                ++count;
        }
    }
    return count;
}

} // namespace

// Mission Control shown over the chat on a real X server: once it has faded in, the screen shows
// none of what lay under it.
class TestMissionControlRepaint : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        m_window.reset();
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void nothingUnderTheOverlayShowsThrough_data()
    {
        QTest::addColumn<QString>("motion");
        QTest::newRow("standard") << "standard";
        QTest::newRow("calm") << "calm";
    }
    void nothingUnderTheOverlayShowsThrough()
    {
        QFETCH(QString, motion);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), motion);
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 620);
        m_window->setAutoFillBackground(true);
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::Window, kMissionControlUnderColour);
        m_window->setPalette(palette);
        auto* backend = new StaticBackendEndpoint(m_window.get());
        auto* activity = new ActivityViewModel(m_window.get());
        auto* tracker = new SubagentTracker(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(missionControlUnderPixels(m_window.get(), m_window->rect()) > 0);

        bool presented = true;
        auto* overlay = new MissionControlOverlay(backend, tracker, activity, nullptr, ValueBinding<bool>::to(presented),
                                                  QString(), nullptr, m_window.get());
        overlay->setGeometry(m_window->rect());
        overlay->raise();
        overlay->show();
        QTRY_COMPARE(overlay->contentOpacity(), 1.0);
        QTest::qWait(50); // the last frame of the fade reaches the screen
        QCOMPARE(missionControlUnderPixels(m_window.get(), overlay->geometry()), 0);
    }

private:
    std::unique_ptr<QWidget> m_window;
};

KAVO_X11_TEST(TestMissionControlRepaint)
#include "TestMissionControlRepaint.moc"
