#pragma once

#include <QObject>

// Tells the views that show model failures that the chosen model server answers again (a
// connection check succeeded), so their error texts go with the fault.
class ModelConnectionNotices : public QObject
{
    Q_OBJECT
public:
    static ModelConnectionNotices& shared();

    void announceConnected() { emit connectedAgain(); }

signals:
    void connectedAgain();

private:
    ModelConnectionNotices() = default;
};
