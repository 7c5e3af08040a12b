// The text work a message bubble does each time it is built, over a 10,000-message
// transcript: text preparation (reasoning removed), chrome and spoken text and video link
// detection for every message, and the output classification, header and spoken label for
// every tool call. Budget: 180 ms for the whole transcript (150 of them for links and tools).
#include "BenchGuiProcess.h"
#include "chat/bubbles/MessageBubbleChrome.h"
#include "chat/bubbles/MessageTextPreparation.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/bubbles/VideoLinkDetection.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMessages = 10000;
constexpr int kRuns = 5;
constexpr qint64 kBudgetMs = 180;

struct Sample
{
    QString text;
    std::optional<QString> toolName;
};

std::vector<Sample> transcript()
{
    std::vector<Sample> samples;
    samples.reserve(kMessages);
    const QString prose = QStringLiteral("<think>Check the report first.</think>Here is what I found about the report, with **a few** notes and `code` to check. ");
    for (int i = 0; i < kMessages; ++i) {
        switch (i % 6) {
        case 0:
            samples.push_back({QStringLiteral("Question %1: what changed in the quarterly numbers?").arg(i), std::nullopt});
            break;
        case 1:
            samples.push_back({prose.repeated(4), std::nullopt});
            break;
        case 2:
            samples.push_back({prose + QStringLiteral("**Launch trailer:** https://youtu.be/abc%1defg and [Talk](https://vimeo.com/%2)")
                                          .arg(i)
                                          .arg(10000000 + i),
                               std::nullopt});
            break;
        case 3:
            samples.push_back({QStringLiteral("{\"results\": [1, 2, 3], \"query\": \"q%1\", \"ok\": true}").arg(i),
                               QStringLiteral("search_web")});
            break;
        case 4:
            samples.push_back({QStringLiteral("/Users/me/Documents/report-%1.pdf").arg(i), QStringLiteral("read_file")});
            break;
        default:
            samples.push_back({QStringLiteral("[policy blocked] Tool 'send_mail' is not available in this context (requires: "
                                              "email_send). Ask the user to enable it."),
                               QStringLiteral("send_mail")});
            break;
        }
    }
    return samples;
}

struct Timing
{
    qint64 prepareMs = 0;
    qint64 videoMs = 0;
    qint64 toolMs = 0;
    qint64 total() const { return prepareMs + videoMs + toolMs; }
};

bool run(const std::vector<Sample>& samples, Timing& timing, qsizetype& links, qsizetype& cards)
{
    QElapsedTimer clock;
    clock.start();
    MessageBubbleChrome chrome;
    qsizetype prepared = 0;
    for (const Sample& sample : samples) {
        ChatMessage message(sample.text, false, sample.toolName ? BubbleType::tool : BubbleType::agent);
        message.toolName = sample.toolName;
        const QString text = preparedMessageText(message, false);
        prepared += text.size();
        if (chrome.isEmptyReply(message) || !chrome.bubbleFill(message).isValid()
            || MessageBubbleChrome::accessibilityText(message).isEmpty())
            return false;
    }
    if (prepared == 0)
        return false;
    timing.prepareMs = clock.restart();
    links = 0;
    for (const Sample& sample : samples)
        links += detectVideoLinks(sample.text, 8).size();
    timing.videoMs = clock.restart();
    cards = 0;
    for (const Sample& sample : samples) {
        if (!sample.toolName)
            continue;
        ToolOutputPreview preview;
        preview.toolName = sample.toolName;
        preview.rawText = sample.text;
        const ToolOutputPreview::Content content = preview.content();
        cards += content.isCard() ? 1 : 0;
        if (preview.headerTitle().isEmpty() || preview.accessibilityLabelText().isEmpty())
            return false;
    }
    timing.toolMs = clock.elapsed();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // The spoken text is laid out as the bubble shows it, with the application's fonts.
    BenchGuiProcess process(argc, argv);
    const std::vector<Sample> samples = transcript();
    std::vector<Timing> times;
    qsizetype links = 0;
    qsizetype cards = 0;
    for (int i = 0; i < kRuns; ++i) {
        Timing timing;
        if (!run(samples, timing, links, cards)) {
            std::fprintf(stderr, "a message had no text, colour or title\n");
            return 2;
        }
        times.push_back(timing);
    }
    std::sort(times.begin(), times.end(), [](const Timing& a, const Timing& b) { return a.total() < b.total(); });
    const Timing median = times[times.size() / 2];
    std::printf("messages: %d, video links: %lld, cards: %lld\n", kMessages, static_cast<long long>(links),
                static_cast<long long>(cards));
    std::printf("text preparation and chrome: %lld ms, video link detection: %lld ms, tool output classification: %lld ms\n",
                static_cast<long long>(median.prepareMs), static_cast<long long>(median.videoMs),
                static_cast<long long>(median.toolMs));
    const bool ok = median.total() <= kBudgetMs;
    std::printf("bubble text work: median %lld ms over %d runs; budget %lld ms: %s\n",
                static_cast<long long>(median.total()), kRuns, static_cast<long long>(kBudgetMs), ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
