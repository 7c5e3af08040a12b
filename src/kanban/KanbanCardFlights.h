#pragma once

#include "design/MotionAnimation.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// The board's layer for cards in motion, drawn over the lanes and never taking clicks: a card
// that changes place (another lane, or another position in its lane) flies as a picture from its
// old frame to the new one while the real card waits hidden, and a card that leaves the board
// fades out, shrinking to 0.9 unless motion is reduced. Cards are never moved themselves, so the
// lanes' layouts and any open menu stay as they are.
class KanbanCardFlights : public QWidget
{
    Q_OBJECT
public:
    struct Snapshot
    {
        QPixmap picture;
        QRect frame; // in the layer's coordinates
    };

    explicit KanbanCardFlights(QWidget* board);
    ~KanbanCardFlights() override;

    // The card's picture and frame now.
    Snapshot capture(QWidget* card) const;
    QRect frameOf(QWidget* card) const;
    // Flies `from` to where `card` is drawn; the card shows itself once it has landed.
    void fly(const Snapshot& from, QWidget* card, const MotionAnimation& motion);
    // A card that left: fades out in place (and shrinks when `scales`).
    void fadeOut(const Snapshot& from, const MotionAnimation& motion, bool scales);
    int runningCount() const { return int(m_flights.size()); }
    // Flights of cards changing place (not removals).
    int movingCount() const;
    // Ends every flight at once (cards shown, pictures gone).
    void finishAll();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Flight
    {
        Snapshot from;
        QPointer<QWidget> card; // none: a removal
        bool scales = false;
        qreal progress = 0;
        QVariantAnimation* animation = nullptr;
    };

    void start(Flight* flight, const MotionAnimation& motion);
    void land(Flight* flight);
    void followBoard();

    QList<Flight*> m_flights;
};
