#pragma once

#include "support/FuzzHarnesses.h"

#include <QByteArrayView>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// One libFuzzer program per harness: an offscreen application for view models, then every
// input through the harness; a broken property aborts like a sanitizer report.
#define KAVO_FUZZ_TARGET(harness)                                                                  \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                   \
    {                                                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        static QGuiApplication application(*argc, *argv);                                          \
        return 0;                                                                                  \
    }                                                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)              \
    {                                                                                              \
        const QString problem = FuzzHarnesses::harness(                                            \
            QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));    \
        if (!problem.isEmpty())                                                                    \
            qFatal("%s", qPrintable(problem));                                                     \
        return 0;                                                                                  \
    }
