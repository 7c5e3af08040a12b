#pragma once

#include <QObject>

// Per-tab memory and knowledge turn summaries. Nothing yet: the inspector is a placeholder.
class MemoryInspectorViewModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};
