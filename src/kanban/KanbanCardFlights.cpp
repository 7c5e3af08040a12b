#include "kanban/KanbanCardFlights.h"

#include "design/RestingOpacityEffect.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

KanbanCardFlights::KanbanCardFlights(QWidget* board) : QWidget(board)
{
    setObjectName(QStringLiteral("KanbanCardFlights"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(board->rect());
    board->installEventFilter(this);
    hide();
}

KanbanCardFlights::~KanbanCardFlights()
{
    for (Flight* flight : std::as_const(m_flights)) {
        if (flight->card)
            flight->card->setGraphicsEffect(nullptr);
        delete flight;
    }
}

bool KanbanCardFlights::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followBoard();
    return QWidget::eventFilter(watched, event);
}

void KanbanCardFlights::followBoard()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

QRect KanbanCardFlights::frameOf(QWidget* card) const
{
    return QRect(card->mapTo(parentWidget(), QPoint(0, 0)), card->size());
}

KanbanCardFlights::Snapshot KanbanCardFlights::capture(QWidget* card) const
{
    return Snapshot{card->grab(), frameOf(card)};
}

void KanbanCardFlights::fly(const Snapshot& from, QWidget* card, const MotionAnimation& motion)
{
    if (!card || from.picture.isNull())
        return;
    // A card that already draws through an effect (an arrival) is left to it.
    if (card->graphicsEffect())
        return;
    auto* hidden = new RestingOpacityEffect(card);
    hidden->setOpacity(0);
    card->setGraphicsEffect(hidden);
    auto* flight = new Flight{from, card, false, 0, nullptr};
    start(flight, motion);
}

void KanbanCardFlights::fadeOut(const Snapshot& from, const MotionAnimation& motion, bool scales)
{
    if (from.picture.isNull())
        return;
    auto* flight = new Flight{from, nullptr, scales, 0, nullptr};
    start(flight, motion);
}

void KanbanCardFlights::start(Flight* flight, const MotionAnimation& motion)
{
    m_flights << flight;
    flight->animation = new QVariantAnimation(this);
    motion.apply(flight->animation);
    if (flight->animation->duration() <= 0)
        flight->animation->setDuration(1);
    flight->animation->setStartValue(0.0);
    flight->animation->setEndValue(1.0);
    connect(flight->animation, &QVariantAnimation::valueChanged, this, [this, flight](const QVariant& value) {
        flight->progress = value.toReal();
        update();
    });
    connect(flight->animation, &QVariantAnimation::finished, flight->animation, [this, flight] { land(flight); },
            Qt::QueuedConnection);
    followBoard();
    show();
    flight->animation->start();
}

void KanbanCardFlights::land(Flight* flight)
{
    if (!m_flights.removeOne(flight))
        return;
    if (flight->card && flight->card->graphicsEffect())
        flight->card->setGraphicsEffect(nullptr); // shown in place again
    flight->animation->deleteLater();
    delete flight;
    if (m_flights.isEmpty())
        hide();
    update();
}

int KanbanCardFlights::movingCount() const
{
    return int(std::count_if(m_flights.cbegin(), m_flights.cend(), [](const Flight* flight) { return !flight->card.isNull(); }));
}

void KanbanCardFlights::finishAll()
{
    const QList<Flight*> flights = m_flights;
    for (Flight* flight : flights) {
        flight->animation->stop();
        land(flight);
    }
}

void KanbanCardFlights::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Flight* flight : std::as_const(m_flights)) {
        const qreal t = flight->progress;
        const QRectF start(flight->from.frame);
        if (flight->card) {
            // The target is read each frame, so a lane that scrolls or relays out is followed.
            const QRectF end(frameOf(flight->card));
            const QPointF at = start.topLeft() + (end.topLeft() - start.topLeft()) * t;
            painter.setOpacity(1);
            painter.drawPixmap(QRectF(at, start.size()), flight->from.picture, flight->from.picture.rect());
        } else {
            const qreal scale = flight->scales ? 1 - 0.1 * t : 1;
            QRectF shrunk(QPointF(0, 0), start.size() * scale);
            shrunk.moveCenter(start.center());
            painter.setOpacity(qMax<qreal>(0, 1 - t));
            painter.drawPixmap(shrunk, flight->from.picture, flight->from.picture.rect());
        }
    }
}
