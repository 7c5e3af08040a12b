#include "quickpanel/QuickPanelSizing.h"

#include "text/GraphemeText.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace QuickPanelSizing {

namespace {

QStringList quickSizingLines(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return unified.split(u'\n');
}

} // namespace

const QuickTextMeasures& MessageTextCounts::of(const QuickPanelMessage& message)
{
    auto found = m_counts.find(message.id);
    if (found == m_counts.end())
        found = m_counts.insert(message.id, QuickTextMeasures(kBubbleCharactersPerLine));
    found->update(message.text);
    return *found;
}

void MessageTextCounts::keepOnly(const QList<QuickPanelMessage>& messages)
{
    if (m_counts.size() <= messages.size())
        return;
    QSet<QUuid> ids;
    for (const QuickPanelMessage& message : messages)
        ids.insert(message.id);
    m_counts.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });
}

int estimatedLineCount(const QString& text, int charactersPerLine)
{
    int total = 0;
    for (const QString& line : quickSizingLines(text)) {
        const qsizetype n = std::max<qsizetype>(1, GraphemeText::count(line));
        total += std::max(1, int((n + charactersPerLine - 1) / charactersPerLine));
    }
    return std::max(1, total);
}

int estimatedLineCountUpTo(const QString& text, int charactersPerLine, int atMost)
{
    // The lines as quickSizingLines cuts them (a CR before an LF goes with it), one at a time.
    const QStringView all(text);
    int total = 0;
    qsizetype start = 0;
    while (total < atMost) {
        const qsizetype feed = all.indexOf(u'\n', start);
        QStringView line = all.sliced(start, (feed < 0 ? all.size() : feed) - start);
        if (feed >= 0 && line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype wanted = qsizetype(atMost - total) * charactersPerLine;
        const qsizetype n = std::max<qsizetype>(1, GraphemeText::countUpTo(line.toString(), wanted));
        total += std::max(1, int(std::min<qsizetype>((n + charactersPerLine - 1) / charactersPerLine, atMost)));
        if (feed < 0)
            break;
        start = feed + 1;
    }
    return std::min(std::max(1, total), atMost);
}

double estimatedBubbleHeight(const QuickPanelMessage& message, MessageTextCounts* counts)
{
    const bool hasMedia = !message.imageURLs.isEmpty() || !message.fileAttachments.isEmpty();
    const bool textBubble = !(message.isUser && message.text.trimmed().isEmpty() && hasMedia);
    double h = 0;
    if (textBubble) {
        const int lines = counts ? counts->of(message).estimatedLineCount()
                                 : estimatedLineCount(message.text, kBubbleCharactersPerLine);
        h = lines * 17 + 24;
        if (message.bubbleType == QuickPanelMessage::BubbleType::tool)
            h += 4;
    }
    if (!message.fileAttachments.isEmpty())
        h += textBubble ? 32 : 28;
    if (!message.imageURLs.isEmpty())
        h += (textBubble || !message.fileAttachments.isEmpty()) ? 124 : 120;
    return std::max(28.0, h);
}

double preferredPanelHeight(const Inputs& inputs)
{
    const double padding = inputs.showsTranscript ? 20 : 10;
    double status = 0;
    if (!inputs.captureNotice.isEmpty())
        status += 18;
    if (!inputs.connectionStatusDisplay.isEmpty())
        status += 18;
    const int c = estimatedLineCountUpTo(inputs.text, 46, 3) * 17 + 10;
    const double composerHeight = c >= 26 ? std::min(c, 56) + 24 + 28 : 78;
    const double attachments = inputs.attachmentURLs.isEmpty() ? 0 : 68;
    if (!inputs.showsTranscript)
        return std::max(108.0, status + padding + composerHeight + attachments);
    double messagesHeight = 0;
    for (const QuickPanelMessage& message : inputs.messages)
        messagesHeight += estimatedBubbleHeight(message, inputs.counts);
    const double n = std::max<qsizetype>(1, inputs.messages.size());
    const double listHeight = std::max(100.0, n * 10 + messagesHeight + (inputs.agentRunActive ? 36 : 0) + 22);
    return status + padding + composerHeight + listHeight + attachments;
}

double preferredWidthProgress(const QList<QuickPanelMessage>& messages, MessageTextCounts* counts)
{
    qsizetype total = 0;
    qsizetype longest = 0;
    bool any = false;
    for (const QuickPanelMessage& message : messages) {
        if (message.isUser)
            continue;
        any = true;
        if (counts) {
            const QuickTextMeasures& measures = counts->of(message);
            total += measures.characterCount();
            longest = std::max(longest, measures.longestLine());
            continue;
        }
        total += GraphemeText::count(message.text);
        for (const QString& line : quickSizingLines(message.text))
            longest = std::max(longest, GraphemeText::count(line));
    }
    if (!any)
        return 0;
    const double lineProgress = longest > 70 ? std::min(1.0, double(longest - 70) / 90.0) : 0.0;
    const double textProgress = std::min(1.0, double(total) / 1800.0);
    return std::clamp(std::max(lineProgress, textProgress), 0.0, 1.0);
}

QString layoutSignature(const Inputs& inputs)
{
    QStringList parts;
    parts << (inputs.showsTranscript ? QStringLiteral("true") : QStringLiteral("false"))
          << QString::number(inputs.messages.size())
          << QString::number(inputs.messages.isEmpty()  ? 0
                             : inputs.counts          ? inputs.counts->of(inputs.messages.last()).characterCount()
                                                      : GraphemeText::count(inputs.messages.last().text))
          << QString::number(GraphemeText::count(inputs.text)) << QString::number(GraphemeText::count(inputs.activityStatus))
          << (inputs.agentRunActive ? QStringLiteral("true") : QStringLiteral("false"))
          << QString::number(GraphemeText::count(inputs.captureNotice))
          << QString::number(GraphemeText::count(inputs.connectionStatusDisplay))
          << (inputs.attachmentURLs.isEmpty() ? QStringLiteral("tip") : QStringLiteral("attach"))
          << QString::number(inputs.attachmentURLs.size());
    QStringList paths;
    for (const QUrl& url : inputs.attachmentURLs)
        paths << url.toLocalFile();
    parts << paths.join(u'|');
    return parts.join(u'|');
}

int composerFieldHeight(const QString& text)
{
    const int lines = estimatedLineCountUpTo(text, 46, 3);
    return std::min(std::max(17 * lines + 10, 26), 56);
}

int initialPanelWidth(int screenWidth)
{
    if (screenWidth <= 0)
        return 560;
    return std::min(std::max(460, int(std::floor(0.3 * screenWidth))), std::max(460, int(std::floor(0.4 * screenWidth))));
}

ResizeTarget resizeTarget(double contentHeight, double widthProgress, const QRect& currentFrame, const QRect& screen,
                          QSize minimumSize)
{
    const int sw = screen.width();
    const int sh = screen.height();
    const double low = std::max<double>(minimumSize.width(), sw > 0 ? std::floor(0.3 * sw) : 560);
    const double high = std::max<double>(low, sw > 0 ? std::floor(0.4 * sw) : 720);
    const double t = std::clamp(widthProgress, 0.0, 1.0);
    const double width = std::min(high, std::max(low, low + (high - low) * t));
    const double minimumHeight = minimumSize.height() > 0 ? minimumSize.height() : 132;
    const double maximumHeight = std::max(minimumHeight, sh > 0 ? std::floor(0.9 * sh) : 820);
    const double height = std::min(maximumHeight, std::max(contentHeight + 24, minimumHeight));

    ResizeTarget target;
    target.size = QSize(int(std::lround(width)), int(std::lround(height)));
    const double dw = width - currentFrame.width();
    const double dh = height - currentFrame.height();
    double x = currentFrame.x() - dw / 2;
    double y = currentFrame.y() - dh / 2;
    const QRect area = screen.adjusted(24, 24, -24, -24);
    if (area.width() > 0 && area.height() > 0) {
        const double right = area.x() + area.width();
        const double bottom = area.y() + area.height();
        x = std::min(right - width, std::max(x, double(area.x())));
        y = std::min(bottom - height, std::max(y, double(area.y())));
    }
    target.frame = QRect(int(std::lround(x)), int(std::lround(y)), target.size.width(), target.size.height());
    return target;
}

} // namespace QuickPanelSizing
