#pragma once

#include "design/InlineStatusBanner.h"
#include "design/KavoLayout.h"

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
    // In the modern layout the banner keeps clear of the canvas's top control row while that row
    // lies over this column, and of its tab row.
    void setWindowLayout(KavoLayout layout);
    // The banner's distance from the column's top.
    int bannerTop() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBanner();

    QStackedLayout* m_stack;
    QPointer<InlineStatusBanner> m_banner;
    int m_bannerTopInset = 0;
    KavoLayout m_windowLayout = KavoLayout::Classic;
    bool m_reduceMotion = false;
};
