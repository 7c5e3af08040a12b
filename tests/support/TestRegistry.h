#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// Test classes register themselves; one binary per area runs the classes named on its command line
// (CTest runs each class as its own process, so each gets a fresh home folder).
namespace TestRegistry {

using Factory = std::function<std::unique_ptr<QObject>()>;

bool add(const char* className, Factory factory);
// A class that needs a real X server: its process runs on Qt's xcb platform against a private Xvfb.
bool addX11(const char* className, Factory factory, QSize screen = QSize(1024, 768));
bool needsX11(const QString& className);
// A class that sets up the process's session bus itself (its private keyring's bus must come
// before anything connects to one): run among others, it still gets a process of its own.
bool addOwnProcess(const char* className, Factory factory);
bool needsOwnProcess(const QString& className);
// The size of the private X server's screen for a class that needs one (KAVO_TEST_SCREEN, such as
// "1280x720", overrides it for the process).
QSize x11ScreenSize(const QString& className);

} // namespace TestRegistry

#define KAVO_TEST(ClassName)                                                                        \
    namespace {                                                                                     \
    const bool registered_##ClassName =                                                             \
        TestRegistry::add(#ClassName, [] { return std::unique_ptr<QObject>(new ClassName); });     \
    }

#define KAVO_X11_TEST(ClassName)                                                                    \
    namespace {                                                                                     \
    const bool registered_##ClassName =                                                             \
        TestRegistry::addX11(#ClassName, [] { return std::unique_ptr<QObject>(new ClassName); });  \
    }

// The same on a private X server of the given screen size.
#define KAVO_X11_TEST_ON_SCREEN(ClassName, width, height)                                            \
    namespace {                                                                                     \
    const bool registered_##ClassName = TestRegistry::addX11(                                       \
        #ClassName, [] { return std::unique_ptr<QObject>(new ClassName); }, QSize(width, height));   \
    }

#define KAVO_OWN_PROCESS_TEST(ClassName)                                                            \
    namespace {                                                                                     \
    const bool registered_##ClassName =                                                             \
        TestRegistry::addOwnProcess(#ClassName,                                                     \
                                    [] { return std::unique_ptr<QObject>(new ClassName); });        \
    }
