#pragma once

#include <QScrollArea>

// The dashboard panel's scroll area: its content at the full width and at least the height it
// asks for, scrolled when the panel is lower than that.
class DashboardPanelScroll : public QScrollArea
{
public:
    explicit DashboardPanelScroll(QWidget* parent = nullptr);

    void setContentHeight(int height);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void fitContent();

    int m_contentHeight = 0;
};
