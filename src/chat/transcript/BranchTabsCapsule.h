#pragma once

#include "design/KavoTheme.h"
#include "design/MotionAnimation.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QVariantAnimation;

// The row of open conversation tabs: the main conversation and its branches (each branch
// with a close button), then a plus button for a new branch. It keeps no state: the main window
// sets the items again whenever its tabs or the active tab change.
class BranchTabsCapsule : public QWidget
{
    Q_OBJECT
public:
    struct Item
    {
        QString threadID;
        QString title;
        bool isActive = false;
        bool isMain = false;

        const QString& id() const { return threadID; }
        bool operator==(const Item&) const = default;
    };

    static constexpr int kMaxTitleWidth = 180;

    explicit BranchTabsCapsule(QWidget* parent = nullptr);

    void setItems(const QList<Item>& items);
    const QList<Item>& items() const { return m_items; }

    std::function<void(const QString&)> onSelect;
    std::function<void(const QString&)> onClose;
    std::function<void()> onNewBranch;

    // The thread id of the first active item: a change of it animates.
    static std::optional<QString> animationKey(const QList<Item>& items);
    // Linear 0.08 s with reduce motion or the level "calm" (exact), else the spring (0.22, 0.8).
    static MotionAnimation changeAnimation(bool reduceMotion, const QString& rawMotionPreference);
    // The title as shown: one line, cut to fit 180 points in the tab font.
    static QString displayedTitle(const QString& title);

    // The tab buttons, close buttons (branch tabs only) and plus button as they are now.
    QList<QAbstractButton*> tabButtons() const;
    QAbstractButton* closeButton(const QString& threadID) const;
    QAbstractButton* plusButton() const { return m_plus; }

    void applyTheme(const KavoTheme& theme);

private:
    void rebuild();
    void animateActiveChange();

    QList<Item> m_items;
    QHBoxLayout* m_row;
    QAbstractButton* m_plus;
    QList<QWidget*> m_tabs;
    std::optional<QString> m_lastKey;
    QVariantAnimation* m_highlight;
    KavoTheme m_theme;
};
