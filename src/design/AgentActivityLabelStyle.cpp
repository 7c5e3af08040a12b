#include "design/AgentActivityLabelStyle.h"

#include <QTimeZone>

#include <cmath>

QColor AgentActivityLabelStyle::baseColor(KavoAppearance appearance)
{
    if (appearance == KavoAppearance::Dark)
        return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f); // the secondary foreground on dark
    return QColor::fromRgbF(0.39f, 0.39f, 0.39f, 1.0f);
}

QColor AgentActivityLabelStyle::sheenColor(KavoAppearance)
{
    return QColor(Qt::white);
}

double AgentActivityLabelStyle::sheenOffsetForSeconds(double t)
{
    double phase = std::fmod(t, sheenPeriod);
    if (phase < 0)
        phase += sheenPeriod;
    return phase / sheenPeriod * (1.0 + 2.0 * sheenHalfWidth) - sheenHalfWidth;
}

double AgentActivityLabelStyle::sheenOffset(const QDateTime& moment)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return sheenOffsetForSeconds(double(reference.msecsTo(moment)) / 1000.0);
}
