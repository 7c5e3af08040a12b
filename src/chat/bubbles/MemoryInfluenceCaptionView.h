#pragma once

#include "chat/bubbles/InfluenceCaptionRow.h"

#include <QPointer>

class AppState;

// "Memory shaped this reply" caption; a click opens the memory atlas.
class MemoryInfluenceCaptionView : public InfluenceCaptionRow
{
    Q_OBJECT
public:
    MemoryInfluenceCaptionView(const QString& text, AppState* appState, QWidget* parent = nullptr);

protected:
    void activate() override;

private:
    QPointer<AppState> m_appState;
};
