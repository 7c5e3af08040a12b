#pragma once

#include <QLabel>

// The title line at the top of a settings pane.
class PrefsPaneHeader : public QLabel
{
    Q_OBJECT
public:
    explicit PrefsPaneHeader(const QString& title, QWidget* parent = nullptr);
};
