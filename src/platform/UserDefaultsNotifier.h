#pragma once

#include <QObject>
#include <QString>

// Tells of each change to one settings store, by key. It lives on the thread that made the
// store, so a change written on another thread reaches its receivers queued.
class UserDefaultsNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void valueChanged(const QString& key);
    // A write of the file ended, whether it went through or failed.
    void saveEnded();
};
