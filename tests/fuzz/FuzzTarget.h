#pragma once

#include "support/FuzzHarnesses.h"

#include <QByteArrayView>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// One libFuzzer program per harness: an offscreen application for view models, then every
// input through the harness; a broken property aborts like a sanitizer report.
#define KAVO_FUZZ_TARGET(harness)                                                                  \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                   \
    {                                                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        static QGuiApplication* application = new QGuiApplication(*argc, *argv);                   \
        /* The application goes before Qt's own statics, as it would at the end of a main(): */   \
        /* the font cache, made first, outlives it and is cleaned up, not reported as leaked. */  \
        (void)QFontMetricsF(QGuiApplication::font()).height();                                     \
        std::atexit([] { delete application; });                                                   \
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
