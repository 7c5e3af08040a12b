#include "chat/bubbles/MemoryInfluenceCaptionView.h"

#include "app/AppState.h"

MemoryInfluenceCaptionView::MemoryInfluenceCaptionView(const QString& text, AppState* appState, QWidget* parent)
    : InfluenceCaptionRow(QStringLiteral("brain.head.profile"), text, parent)
    , m_appState(appState)
{
    //: Memory influence caption help
    const QString help = tr("Open Memory Atlas");
    //: VO memory influence caption
    const QString label = tr("Memory influence: %1. Open Memory Atlas.").arg(text);
    setLink(true, help, label);
}

void MemoryInfluenceCaptionView::activate()
{
    if (m_appState)
        m_appState->setMemoryAtlasPresented(true);
}
