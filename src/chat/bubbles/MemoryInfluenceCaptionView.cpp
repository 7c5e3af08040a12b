#include "chat/bubbles/MemoryInfluenceCaptionView.h"

MemoryInfluenceCaptionView::MemoryInfluenceCaptionView(const QString& text, std::function<void()> onOpenAtlas,
                                                       QWidget* parent)
    : InfluenceCaptionRow(QStringLiteral("brain.head.profile"), text, parent)
    , m_onOpenAtlas(std::move(onOpenAtlas))
{
    //: Memory influence caption help
    const QString help = tr("Open Memory Atlas");
    //: VO memory influence caption
    const QString label = tr("Memory influence: %1. Open Memory Atlas.").arg(text);
    setLink(true, help, label);
}

void MemoryInfluenceCaptionView::activate()
{
    if (m_onOpenAtlas)
        m_onOpenAtlas();
}
