#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

// Fills a rounded rectangle of `widget` from a picture drawn once per size, shape and colour and
// kept in Qt's pixmap cache: the feed's rows share a few sizes, and filling an antialiased shape
// this tall splits its spans across Qt's thread pool, which a crowded machine is slow to run
// while the paint waits for it. `shape` is in the widget's coordinates.
void drawFeedRoundedFill(QPainter& painter, const QWidget* widget, const QRectF& shape, qreal radius, const QColor& fill);
