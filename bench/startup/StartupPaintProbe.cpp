// Loaded into a program under test (LD_PRELOAD) by the start-up benches: notes when each of its
// windows is first painted, in milliseconds since the bench started the process. Lines "<window>
// <ms>" go to the file named by KAVO_STARTUP_PROBE_OUT; the time origin is KAVO_STARTUP_PROBE_T0_NS
// (CLOCK_MONOTONIC nanoseconds, taken just before the process was started). The processes the
// program starts do not load it.
// With KAVO_STARTUP_PROBE_GAPS_UNTIL naming a window, a 10 ms timer also ticks on the GUI thread
// from the event loop's first turn, and the longest gap between two ticks (what a window on
// screen shows as a freeze) is written as "gap <ms>" at the first tick after that window's first
// paint, and as "gap-after <ms>" for the KAVO_STARTUP_PROBE_GAPS_AFTER_MS milliseconds after it.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

double startupProbeMonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double startupProbeMsSinceStart()
{
    return startupProbeMonotonicMs() - qEnvironmentVariable("KAVO_STARTUP_PROBE_T0_NS").toDouble() / 1e6;
}

void startupProbeWrite(const QString& name, double ms)
{
    QFile out(qEnvironmentVariable("KAVO_STARTUP_PROBE_OUT"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(QStringLiteral("%1 %2\n").arg(name).arg(ms, 0, 'f', 1).toUtf8());
}

class StartupPaintProbe : public QObject
{
public:
    explicit StartupPaintProbe(QObject* parent) : QObject(parent), m_gapsUntil(qEnvironmentVariable("KAVO_STARTUP_PROBE_GAPS_UNTIL"))
    {
        if (m_gapsUntil.isEmpty())
            return;
        m_afterMs = qEnvironmentVariableIntValue("KAVO_STARTUP_PROBE_GAPS_AFTER_MS");
        m_ticker.setInterval(10);
        m_ticker.setTimerType(Qt::PreciseTimer);
        connect(&m_ticker, &QTimer::timeout, this, &StartupPaintProbe::tick);
        m_ticker.start();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QWidget* window = static_cast<QWidget*>(watched)->window();
            const QString name = window->objectName().isEmpty() ? QStringLiteral("window") : window->objectName();
            if (!m_seen.contains(name)) {
                m_seen.insert(name);
                startupProbeWrite(name, startupProbeMsSinceStart());
            }
        }
        return false;
    }

private:
    void tick()
    {
        const double now = startupProbeMonotonicMs();
        if (m_lastTick >= 0)
            m_longest = std::max(m_longest, now - m_lastTick);
        m_lastTick = now;
        if (m_paintedAt < 0) {
            if (!m_seen.contains(m_gapsUntil))
                return;
            // This tick came after the paint, so its gap, paint included, is counted.
            startupProbeWrite(QStringLiteral("gap"), m_longest);
            m_paintedAt = now;
            m_longest = 0;
            return;
        }
        if (now - m_paintedAt >= m_afterMs) {
            startupProbeWrite(QStringLiteral("gap-after"), m_longest);
            m_ticker.stop();
        }
    }

    QSet<QString> m_seen;
    QString m_gapsUntil;
    int m_afterMs = 0;
    QTimer m_ticker;
    double m_lastTick = -1;
    double m_longest = 0;
    double m_paintedAt = -1;
};

void installStartupPaintProbe()
{
    QCoreApplication::instance()->installEventFilter(new StartupPaintProbe(QCoreApplication::instance()));
    // The program's own children (the backend) start as a user's do: without the probe, which
    // would bring Qt's libraries into a Python process. Only here, in the Qt program measured: a
    // launcher it is loaded into first (valgrind's) hands it on to that program.
    unsetenv("LD_PRELOAD");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installStartupPaintProbe)
