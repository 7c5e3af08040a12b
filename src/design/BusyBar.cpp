#include "design/BusyBar.h"

#include <QProgressBar>
#include <QSize>

QProgressBar* makeBusyBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    return bar;
}

QProgressBar* makeBusyBar(const QSize& size, QWidget* parent)
{
    QProgressBar* bar = makeBusyBar(parent);
    bar->setFixedSize(size);
    return bar;
}
