#pragma once

#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"

#include <QApplication>
#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>

// What a widget benchmark runs in: a throw-away home and runtime folder (set before the application reads them), the
// application (offscreen unless asked otherwise) with Kavo's own logging off, and the standard
// light theme.
class BenchGuiProcess
{
public:
    BenchGuiProcess(int& argc, char** argv)
        : m_homeSet(useAsHome(m_home)), m_app(argc, argv), m_appearance(false),
          m_theme(ThemePackLoader::shared(), nullptr, &m_appearance)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));
    }

    const QTemporaryDir& home() const { return m_home; }

private:
    static bool useAsHome(const QTemporaryDir& home)
    {
        // Drawn offscreen unless the caller asks for a platform.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("HOME", home.path().toUtf8());
        // Private (0700) like the session's own, which a root or cron run may not have.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
        return true;
    }

    QTemporaryDir m_home;
    bool m_homeSet;
    QApplication m_app;
    EffectiveAppearance m_appearance;
    ThemeController m_theme;
};
