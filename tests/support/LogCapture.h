#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <utility>

// Collects the messages a filter picks while it lives; the others pass on to the handler before.
class LogCapture
{
public:
    using Filter = std::function<bool(QtMsgType, const QMessageLogContext&)>;

    explicit LogCapture(Filter picks)
    {
        collected().clear();
        filter() = std::move(picks);
        previous() = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous());
        filter() = {};
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const { return collected(); }

    // Qt's warnings and critical messages (painter, layout, object faults among them).
    static Filter warnings()
    {
        return [](QtMsgType type, const QMessageLogContext&) { return type == QtWarningMsg || type == QtCriticalMsg; };
    }
    static Filter category(const char* name)
    {
        return [name](QtMsgType, const QMessageLogContext& context) {
            return context.category && QByteArray(context.category) == name;
        };
    }

private:
    static QStringList& collected()
    {
        static QStringList lines;
        return lines;
    }
    static Filter& filter()
    {
        static Filter picks;
        return picks;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (filter() && filter()(type, context))
            collected().append(message);
        else if (previous())
            previous()(type, context, message);
    }
};
