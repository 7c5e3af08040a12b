#pragma once

#include <QPixmap>
#include <QSize>
#include <QToolButton>
#include <QWidget>

class QPainter;

// The card's face: its rounded background with a faint shadow under the shape.
class KanbanCardFace : public QWidget
{
public:
    using QWidget::QWidget;

    // The background of a face of `size`, painted once per size, colour and pixel ratio.
    static QPixmap background(const QSize& size, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A card's tool button, which paints itself into a face picture as its paint event would.
class KanbanCardButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

    void paintInto(QPainter& painter) const;
};

// A card face painted into a picture by each part's own paint code. QWidget::render first sends
// every widget of the window its pending moves and resizes, turning its updates off and on, and on
// a board of cards that walk costs more than the frame, once for each card that finishes.
class KanbanCardFacePicture
{
public:
    // The face with what it shows, as QWidget::render paints it at `devicePixelRatio`; a null
    // pixmap when a part it shows is one it cannot paint (the caller renders the face then).
    static QPixmap paint(QWidget* face, qreal devicePixelRatio);

private:
    static bool paintPart(QPainter& painter, QWidget* part, bool isFace);
    static bool paintOwnLook(QPainter& painter, QWidget* part);
};
