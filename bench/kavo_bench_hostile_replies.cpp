// A hostile or runaway backend's replies in the transcript, with the application's message
// bubbles as rows: a 2 MB chunk without white space (base64), the same as one finished
// message without chunks before it, 150 KB of "**a", a 20,000-row table that then ends,
// thirteen pathological Markdown texts one a second (each once the one before is shown whole),
// and eight 16 MB chunk events. For each it reports the longest gap between the ticks of a 10 ms timer on the
// GUI thread (what a user sees as a frozen window; budget 250 ms, and 100 ms for each of the
// thirteen texts, which a reply may well hold), the GUI thread's CPU time
// and the growth of resident memory. Events are built before a scenario's clock starts, as the
// stream reader receives them as bytes. Runs offscreen.
#include "chat/bubbles/MessageBubble.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "platform/OwnedTask.h"
#include "text/MarkdownRenderCache.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

#include "BenchEventLoop.h"
#include "BenchFigures.h"
#include "BenchGuiProcess.h"
#include "BenchTexts.h"

namespace {

using BenchFigures::residentMegabytes;
using BenchFigures::threadCpuMilliseconds;

constexpr qint64 kBudgetMs = 250;
constexpr qint64 kTextBudgetMs = 100;
// How long a scenario may run before it counts as stuck.
constexpr int kScenarioTimeoutMs = 600000;

using BenchEventLoop::turnUntil;

void turnFor(int ms)
{
    turnUntil([] { return false; }, ms);
}

QString eventText(const QJsonObject& event)
{
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

QString chunkEvent(const QString& text)
{
    return eventText({{QStringLiteral("type"), QStringLiteral("chunk")}, {QStringLiteral("text"), text}});
}

QString finishEvent(const QString& text)
{
    return eventText({{QStringLiteral("type"), QStringLiteral("message_update")}, {QStringLiteral("text"), text}});
}

QString tableText(int rows)
{
    QString text = QStringLiteral("| Name | Size | State |\n|---|---:|---|\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("| file-%1 | %2 KB | **ok** |\n").arg(i).arg(i % 977);
    return text;
}

// Thirteen texts that are costly to parse or lay out, 1.8 MB in all.
std::vector<QString> pathologicalTexts()
{
    constexpr qsizetype kEach = 140'000;
    return {BenchTexts::repeated(QStringLiteral("**a"), kEach),
            BenchTexts::repeated(QStringLiteral("&#"), kEach),
            BenchTexts::repeated(QStringLiteral("*a"), kEach),
            BenchTexts::repeated(QStringLiteral("<a"), kEach),
            BenchTexts::repeated(QStringLiteral("`a``b"), kEach),
            BenchTexts::repeated(QStringLiteral("["), kEach / 2) + BenchTexts::repeated(QStringLiteral("[a](u)"), kEach / 2),
            BenchTexts::repeated(QStringLiteral("*a "), kEach / 2) + BenchTexts::repeated(QStringLiteral("a* "), kEach / 2),
            BenchTexts::repeated(QStringLiteral("> "), kEach),
            BenchTexts::repeated(QStringLiteral("- "), kEach),
            BenchTexts::repeated(QStringLiteral("|a"), kEach),
            BenchTexts::base64(kEach),
            BenchTexts::repeated(QStringLiteral("~~a"), kEach),
            BenchTexts::repeated(QStringLiteral("_a"), kEach)};
}

// What one scenario cost the GUI thread.
struct Figures
{
    double longestGapMs = 0;
    double guiCpuMs = 0;
    double wallMs = 0;
    double memoryGrowthMb = 0;
    bool finished = false;
};

class Scenario
{
public:
    Scenario()
    {
        MessageBubble::Fields base;
        base.renderCache = m_list.renderCache();
        m_list.setRowContentFactory(MessageBubble::factory(base));
        m_list.resize(640, 480);
        m_list.show();
        turnFor(100);
        m_model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"question\",\"is_user\":true}"));
        m_model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));
        turnFor(50);
        m_ticker.setInterval(10);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] {
            const qint64 now = m_wall.elapsed();
            m_longestGap = std::max(m_longestGap, now - m_lastTick);
            m_longestSinceTaken = std::max(m_longestSinceTaken, now - m_lastTick);
            m_lastTick = now;
        });
    }

    // Hands `payload` over as the stream reader does: in the order received, each once the one
    // before is handled (a long event is decoded on a worker meanwhile).
    void receive(const QString& payload)
    {
        m_pending.push_back(payload);
        if (!m_reader.isRunning())
            m_reader.start([this](CancelToken token) { return readPending(token); });
    }

    void startNewReply()
    {
        receive(QStringLiteral("{\"type\":\"message_add\",\"text\":\"question\",\"is_user\":true}"));
        receive(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));
    }

    // Everything received is shown and rendered, and the window has painted it.
    bool settled() const
    {
        if (m_reader.isRunning() || !m_pending.empty())
            return false;
        if (!m_model.turn()->chunkBuffer().isEmpty() || m_model.turn()->isChunkFlushPending() || m_model.messages().isEmpty())
            return false;
        return !m_list.renderCache()->isCatchingUp(m_model.messages().last().id());
    }

    Figures run(const std::function<void(Scenario&)>& feed)
    {
        const double memoryBefore = residentMegabytes();
        m_wall.start();
        m_lastTick = 0;
        m_longestGap = 0;
        m_ticker.start();
        const double cpuBefore = threadCpuMilliseconds();
        feed(*this);
        Figures figures;
        figures.finished = turnUntil([this] { return settled(); }, kScenarioTimeoutMs);
        turnFor(200);
        m_ticker.stop();
        figures.guiCpuMs = threadCpuMilliseconds() - cpuBefore;
        figures.wallMs = double(m_wall.elapsed());
        figures.longestGapMs = double(std::max(m_longestGap, m_wall.elapsed() - m_lastTick));
        figures.memoryGrowthMb = residentMegabytes() - memoryBefore;
        return figures;
    }

    ChatViewModel& model() { return m_model; }
    // The longest gap since the last call.
    qint64 takeLongestGap()
    {
        const qint64 longest = std::max(m_longestSinceTaken, m_wall.elapsed() - m_lastTick);
        m_longestSinceTaken = 0;
        return longest;
    }

private:
    QCoro::Task<> readPending(CancelToken token)
    {
        while (!m_pending.empty()) {
            const QString payload = m_pending.front();
            m_pending.pop_front();
            QCoro::Task<> receiving = m_model.eventStream()->receiveStreamEvent(token, payload);
            co_await token.task(std::move(receiving));
        }
    }

    ChatViewModel m_model;
    ChatMessageList m_list{&m_model};
    QTimer m_ticker;
    QElapsedTimer m_wall;
    qint64 m_lastTick = 0;
    qint64 m_longestGap = 0;
    qint64 m_longestSinceTaken = 0;
    std::deque<QString> m_pending;
    OwnedTask m_reader;
};

bool report(const char* name, const Figures& figures)
{
    const bool ok = figures.finished && figures.longestGapMs <= double(kBudgetMs);
    std::printf("%-34s longest GUI gap %7.0f ms, GUI CPU %7.0f ms in %7.0f ms, memory %+6.0f MB: %s\n", name,
                figures.longestGapMs, figures.guiCpuMs, figures.wallMs, figures.memoryGrowthMb,
                !figures.finished ? "STUCK" : ok ? "met" : "MISSED");
    std::fflush(stdout);
    return ok;
}

// `text` streamed as one chunk event and, once shown, ended with the same text.
Figures streamedThenEnded(const QString& text)
{
    Scenario scenario;
    const QString chunk = chunkEvent(text);
    const QString finish = finishEvent(text);
    return scenario.run([&chunk, &finish](Scenario& s) {
        s.receive(chunk);
        turnUntil([&s] { return s.settled(); }, kScenarioTimeoutMs);
        s.receive(finish);
    });
}

// Waits until the reply is shown whole, and at least `ms`: a text's turns are counted as its own,
// never as the next one's.
void waitBetween(Scenario& scenario, int ms)
{
    QElapsedTimer waited;
    waited.start();
    turnUntil([&scenario] { return scenario.settled(); }, kScenarioTimeoutMs);
    turnFor(std::max<int>(0, ms - int(waited.elapsed())));
}

} // namespace

int main(int argc, char* argv[])
{
    BenchGuiProcess process(argc, argv);
    std::printf("budget: the GUI thread answers within %lld ms throughout\n", static_cast<long long>(kBudgetMs));
    // An argument picks the scenarios whose name holds it; a second, the hostile texts that begin
    // with it.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString onlyText = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto picked = [&only](const char* name) { return only.isEmpty() || QString::fromUtf8(name).contains(only); };
    bool ok = true;
    if (picked("2 MB chunk without white space"))
        ok &= report("2 MB chunk without white space", streamedThenEnded(BenchTexts::base64(2'000'000)));
    if (picked("2 MB reply arriving whole")) {
        Scenario scenario;
        const QString whole = finishEvent(BenchTexts::base64(2'000'000));
        ok &= report("2 MB reply arriving whole", scenario.run([&](Scenario& s) { s.receive(whole); }));
    }
    if (picked("150 KB of **a"))
        ok &= report("150 KB of **a", streamedThenEnded(BenchTexts::repeated(QStringLiteral("**a"), 150'000)));
    if (picked("20,000-row table, then its end"))
        ok &= report("20,000-row table, then its end", streamedThenEnded(tableText(20'000)));
    if (picked("13 hostile texts, one a second")) {
        Scenario scenario;
        const std::vector<QString> texts = pathologicalTexts();
        std::vector<std::pair<QString, QString>> events;
        for (const QString& text : texts)
            events.emplace_back(chunkEvent(text), finishEvent(text));
        bool textsOk = true;
        ok &= report("13 hostile texts, one a second", scenario.run([&](Scenario& s) {
            for (size_t i = 0; i < texts.size(); ++i) {
                if (!texts[i].startsWith(onlyText))
                    continue;
                s.takeLongestGap();
                s.receive(events[i].first);
                s.receive(events[i].second);
                waitBetween(s, 1000);
                const qint64 gap = s.takeLongestGap();
                textsOk &= gap <= kTextBudgetMs;
                std::printf("  text %zu (%s...): longest GUI gap %lld ms (budget %lld): %s\n", i + 1,
                            qPrintable(texts[i].left(6)), static_cast<long long>(gap),
                            static_cast<long long>(kTextBudgetMs), gap <= kTextBudgetMs ? "met" : "MISSED");
                s.startNewReply();
            }
        }));
        ok &= textsOk;
    }
    if (picked("eight 16 MB chunk events")) {
        Scenario scenario;
        // The event is built before the clock starts: the stream reader gets it as received bytes,
        // while building 128 MB of JSON here took the GUI thread about a second of its own.
        const QString event = chunkEvent(BenchTexts::repeated(QStringLiteral("some words of a long reply "), 16'000'000));
        ok &= report("eight 16 MB chunk events", scenario.run([&](Scenario& s) {
            for (int i = 0; i < 8; ++i)
                s.receive(event);
        }));
    }
    return ok ? 0 : 1;
}
