#include "chat/transcript/TranscriptWorkPanelRow.h"

#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/bubbles/WorkPanelMicroAppear.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "design/MotionContextProvider.h"

#include <QVBoxLayout>

TranscriptWorkPanelRow::TranscriptWorkPanelRow(const QList<ChatMessage>& tools, const QString& threadID,
                                               bool animateAppear, std::function<void()> onMaterialized, QWidget* parent)
    : QWidget(parent),
      m_panel(new ToolWorkPanelView(threadID, &WebUnlockStateStore::shared(), this)),
      m_appear(new WorkPanelMicroAppear(m_panel, animateAppear && !tools.isEmpty(),
                                        MotionContextProvider::shared().context(), std::move(onMaterialized)))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, MessageBubbleRow::kVerticalPadding, 12, MessageBubbleRow::kVerticalPadding);
    layout->addWidget(m_panel);
    m_panel->setTools(tools);
}

void TranscriptWorkPanelRow::setTools(const QList<ChatMessage>& tools, const QString& threadID)
{
    m_panel->setThreadID(threadID);
    m_panel->setTools(tools);
    updateGeometry();
}

int TranscriptWorkPanelRow::heightForWidth(int width) const
{
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : -1;
    return h >= 0 ? h : sizeHint().height();
}
