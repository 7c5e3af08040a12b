#pragma once

#include "chat/bubbles/InfluenceCaptionRow.h"

#include <functional>

// "Memory shaped this reply" caption; a click opens the memory atlas through `onOpenAtlas`.
class MemoryInfluenceCaptionView : public InfluenceCaptionRow
{
    Q_OBJECT
public:
    MemoryInfluenceCaptionView(const QString& text, std::function<void()> onOpenAtlas, QWidget* parent = nullptr);

protected:
    void activate() override;

private:
    std::function<void()> m_onOpenAtlas;
};
