#pragma once

#include <QString>

// A vault project of captured notes.
struct CaptureProject
{
    QString id;
    QString name;

    bool operator==(const CaptureProject&) const = default;
};
