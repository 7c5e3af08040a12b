#pragma once

#include <QGraphicsOpacityEffect>

// An opacity effect that switches itself off while the widget is fully opaque and unmasked, so
// at rest the widget paints as if it had none. Qt draws a fully opaque effect's widget straight
// onto the painter it is given, and then any effect further down (a child's fade or transition)
// cannot open its own painter there; switched off, it is out of the way.
class RestingOpacityEffect : public QGraphicsOpacityEffect
{
    Q_OBJECT
public:
    explicit RestingOpacityEffect(QObject* parent = nullptr);

private:
    void followOpacity();
};
