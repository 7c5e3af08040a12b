#pragma once

#include "app/InlineStatusBanner.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

// The middle column of the main window: the workspace in front (or the start-up and failure
// screens) with the window's inline status banner floating over its top edge.
class MainWorkspaceColumn : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minimumWorkspaceWidth = 320;
    static constexpr int bannerInsetUnderTabStrip = 36;
    static constexpr int inlineStatusZOrder = 999;

    explicit MainWorkspaceColumn(QWidget* parent = nullptr);

    // Shows `content` (taken as a child the first time); the others stay, hidden.
    void setContent(QWidget* content);
    QWidget* content() const;

    // The banner for `status`, or none; a changed status replaces the banner.
    void setInlineStatus(const std::optional<InlineStatusBanner::Status>& status, std::function<void()> onDismiss);
    InlineStatusBanner* inlineStatusBanner() const { return m_banner; }
    void setBannerTopInset(int inset);
    int bannerTopInset() const { return m_bannerTopInset; }
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBanner();

    QStackedLayout* m_stack;
    QPointer<InlineStatusBanner> m_banner;
    int m_bannerTopInset = 0;
    bool m_reduceMotion = false;
};
