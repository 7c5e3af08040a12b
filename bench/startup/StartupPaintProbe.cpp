// Loaded into a program under test (LD_PRELOAD) by kavo_bench_startup: notes when each of its
// windows is first painted, in milliseconds since the bench started the process. Lines "<window>
// <ms>" go to the file named by KAVO_STARTUP_PROBE_OUT; the time origin is KAVO_STARTUP_PROBE_T0_NS
// (CLOCK_MONOTONIC nanoseconds, taken just before the process was started).
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSet>
#include <QWidget>

#include <ctime>

namespace {

double startupProbeMsSinceStart()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double nowNs = double(now.tv_sec) * 1e9 + double(now.tv_nsec);
    return (nowNs - qEnvironmentVariable("KAVO_STARTUP_PROBE_T0_NS").toDouble()) / 1e6;
}

class StartupPaintProbe : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QWidget* window = static_cast<QWidget*>(watched)->window();
            const QString name = window->objectName().isEmpty() ? QStringLiteral("window") : window->objectName();
            if (!m_seen.contains(name)) {
                m_seen.insert(name);
                QFile out(qEnvironmentVariable("KAVO_STARTUP_PROBE_OUT"));
                if (out.open(QIODevice::WriteOnly | QIODevice::Append))
                    out.write(QStringLiteral("%1 %2\n").arg(name).arg(startupProbeMsSinceStart(), 0, 'f', 1).toUtf8());
            }
        }
        return false;
    }

private:
    QSet<QString> m_seen;
};

void installStartupPaintProbe()
{
    QCoreApplication::instance()->installEventFilter(new StartupPaintProbe(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installStartupPaintProbe)
