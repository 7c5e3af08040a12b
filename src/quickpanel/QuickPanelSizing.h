#pragma once

#include "quickpanel/QuickPanelMessage.h"
#include "quickpanel/QuickTextMeasures.h"

#include <QHash>
#include <QUuid>

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

// The quick panel's size estimate: from text lengths and fixed per-line and per-item heights
// (no layout pass), the height its content needs and how far towards its widest it should be.
namespace QuickPanelSizing {

// Characters per line of a bubble in the estimate.
inline constexpr int kBubbleCharactersPerLine = 56;

// The counts of each message's text kept from one estimate to the next, so that a streaming
// reply is counted only where it grew. Entries of messages no longer there are dropped by
// keepOnly.
class MessageTextCounts
{
public:
    const QuickTextMeasures& of(const QuickPanelMessage& message);
    void keepOnly(const QList<QuickPanelMessage>& messages);
    int size() const { return int(m_counts.size()); }

private:
    QHash<QUuid, QuickTextMeasures> m_counts;
};

struct Inputs
{
    QList<QuickPanelMessage> messages;
    QString text;
    QList<QUrl> attachmentURLs;
    QString captureNotice;
    QString connectionStatusDisplay;
    QString activityStatus;
    bool agentRunActive = false;
    bool showsTranscript = false;
    // Counts kept between estimates (none: every text is counted afresh).
    MessageTextCounts* counts = nullptr;
};

int estimatedLineCount(const QString& text, int charactersPerLine);
// min(estimatedLineCount(text, charactersPerLine), atMost), reading the text only as far as it
// takes to reach `atMost` lines: cheap on a long text.
int estimatedLineCountUpTo(const QString& text, int charactersPerLine, int atMost);
double estimatedBubbleHeight(const QuickPanelMessage& message, MessageTextCounts* counts = nullptr);
double preferredPanelHeight(const Inputs& inputs);
double preferredWidthProgress(const QList<QuickPanelMessage>& messages, MessageTextCounts* counts = nullptr);
QString layoutSignature(const Inputs& inputs);

// The composer field's height for its text: 27, 44 or 56 points.
int composerFieldHeight(const QString& text);

// The panel's first width on a screen whose available width is `screenWidth` (0 without one).
int initialPanelWidth(int screenWidth);

// Where a resize request puts the panel: the size within the limits of `screen` (empty without
// one), grown about the panel's centre and pulled 24 points inside the screen's edges.
struct ResizeTarget
{
    QSize size;
    QRect frame;
};
ResizeTarget resizeTarget(double contentHeight, double widthProgress, const QRect& currentFrame, const QRect& screen,
                          QSize minimumSize);

} // namespace QuickPanelSizing
