#pragma once

#include <QStringList>
#include <QWidget>

// The steps that make an X developer app Kavo can sign in with, shown above the X plug-in's
// settings: where to create the app, the callback to register, the permissions, and where its
// client id and secret go.
class XApiSetupInstructions : public QWidget
{
    Q_OBJECT
public:
    explicit XApiSetupInstructions(QWidget* parent = nullptr);

    static QString title();
    static QStringList steps();
};
