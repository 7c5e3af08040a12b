// The quick panel's reply stream and transcript: a 20,000-chunk reply goes through the panel's
// event handling (reporting the cost of the last thousand chunks against the first thousand, so
// a per-chunk cost that grows with the reply shows as a ratio well above 1), with the view
// refreshed every tenth chunk as the event loop would; then a 200-message history is rendered.
#include "app/StaticBackendEndpoint.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StaticBackendEndpoint backend;
    CompactPanelFocusTrigger trigger;
    CompactQuickViewModel model(&backend, nullptr, &trigger);
    CompactQuickView view(&model, &backend);
    view.resize(640, 600);

    constexpr int kChunks = 20000;
    std::vector<QString> events;
    events.reserve(kChunks);
    for (int i = 0; i < kChunks; ++i) {
        const QJsonObject event{{"type", "chunk"}, {"text", QStringLiteral("w%1 ").arg(i % 100)}};
        events.push_back(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    }
    model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"thinking_show\"}"));
    QElapsedTimer window;
    double first = 0;
    double last = 0;
    double worstUpdate = 0;
    window.start();
    for (int i = 0; i < kChunks; ++i) {
        QElapsedTimer update;
        update.start();
        model.handleQuickStreamEvent(events[size_t(i)]);
        if ((i + 1) % 10 == 0)
            view.refreshNow();
        worstUpdate = std::max(worstUpdate, update.nsecsElapsed() / 1e6);
        if (i + 1 == 1000)
            first = window.nsecsElapsed() / 1e9;
        if (i + 1 == kChunks - 1000)
            window.restart();
    }
    last = window.nsecsElapsed() / 1e9;
    std::printf("quick stream: first 1000 chunks %.3f s, last 1000 chunks %.3f s, ratio %.2f, worst update %.2f ms\n", first,
                last, last / std::max(first, 1e-9), worstUpdate);

    CompactQuickViewModel history(&backend, nullptr, &trigger);
    CompactQuickView historyView(&history, &backend);
    historyView.resize(640, 600);
    for (int i = 0; i < 100; ++i) {
        history.handleQuickStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"is_user\":true,\"text\":\"question %1\"}").arg(i));
        history.handleQuickStreamEvent(
            QStringLiteral("{\"type\":\"message_update\",\"text\":\"**Answer %1:** a reply with some *emphasis* and `code`.\"}").arg(i));
    }
    QElapsedTimer render;
    render.start();
    historyView.refreshNow();
    std::printf("quick history: %lld messages rendered in %.1f ms\n", static_cast<long long>(history.messages().size()),
                render.nsecsElapsed() / 1e6);
    return 0;
}
