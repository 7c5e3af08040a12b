#pragma once

#include "quickpanel/QuickPanelMessage.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

// The quick panel's size estimate: from text lengths and fixed per-line and per-item heights
// (no layout pass), the height its content needs and how far towards its widest it should be.
namespace QuickPanelSizing {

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
};

int estimatedLineCount(const QString& text, int charactersPerLine);
double estimatedBubbleHeight(const QuickPanelMessage& message);
double preferredPanelHeight(const Inputs& inputs);
double preferredWidthProgress(const QList<QuickPanelMessage>& messages);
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
