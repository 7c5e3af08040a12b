#pragma once

#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolWorkPanelView.h"
#include "chat/engine/ChatMessage.h"
#include "design/FailureShake.h"

#include <QWidget>

#include <functional>

class WorkPanelMicroAppear;

// A run of tool calls in the transcript: the work panel, 12 points in from both sides and
// 2 points above and below, fading in once when it first appears. Updated in place as the
// panel grows.
class TranscriptWorkPanelRow : public QWidget
{
    Q_OBJECT
public:
    // `animateAppear`: the panel's appear motion has not played yet; `onMaterialized` runs when it
    // has (or at once without it).
    TranscriptWorkPanelRow(const QList<ChatMessage>& tools, const QString& threadID, bool animateAppear,
                           std::function<void()> onMaterialized, QWidget* parent = nullptr);

    void setTools(const QList<ChatMessage>& tools, const QString& threadID);
    ToolWorkPanelView* panel() const { return m_panel; }
    WorkPanelMicroAppear* appear() const { return m_appear; }

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

private:
    ToolWorkPanelView* m_panel;
    WorkPanelMicroAppear* m_appear;
};
