#pragma once

#include "app/MainWorkspaceMode.h"
#include "design/KavoTheme.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The panel surface behind the rail in the classic layout; nothing when not enabled.
namespace ModeRailSurface {
void apply(QWidget* content, bool enabled, const KavoTheme& theme, KavoAppearance appearance);
}

// One workspace-mode button of the rail: the mode's symbol in a 44-point rounded tile, tinted
// and filled when it is the current mode, with the unseen-results dot on the Results button.
class SidebarModeRailButton : public QAbstractButton
{
    Q_OBJECT
public:
    SidebarModeRailButton(MainWorkspaceMode mode, QWidget* parent = nullptr);

    MainWorkspaceMode mode() const { return m_mode; }
    bool isCurrent() const { return m_current; }
    bool showsDot() const { return m_dot; }
    void setLook(bool current, bool dot, const QColor& accent, const QColor& secondary);
    QSize sizeHint() const override;

    static QString label(MainWorkspaceMode mode);
    static QString symbolName(MainWorkspaceMode mode);
    // "⌃⌘1" … in the desktop's own key names.
    static QString shortcutText(MainWorkspaceMode mode);
    // "Chat (Ctrl+Meta+1)".
    static QString toolTipText(MainWorkspaceMode mode);
    QRect dotRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override {} // the main window decides which mode is shown

private:
    MainWorkspaceMode m_mode;
    bool m_keyboardFocus = false; // the ring shows only for focus reached with the keyboard
    bool m_current = false;
    bool m_dot = false;
    QColor m_accent;
    QColor m_secondary;
};

// The narrow rail of workspace-mode buttons beside the sidebar. It keeps no state: the main
// window passes the current mode, whether voice is available and whether Results holds unseen
// results, and gets each press through `onSetWorkspaceMode`.
class SidebarModeRail : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarModeRail(QWidget* parent = nullptr);
    ~SidebarModeRail() override;

    void setWorkspaceMode(MainWorkspaceMode mode);
    void setVoiceConversationModeAvailable(bool available);
    void setHasUnseenResults(bool unseen);
    void setOnSetWorkspaceMode(std::function<void(MainWorkspaceMode)> callback);

    MainWorkspaceMode workspaceMode() const { return m_mode; }
    // The buttons in view, top to bottom.
    QList<SidebarModeRailButton*> buttons() const;
    SidebarModeRailButton* button(MainWorkspaceMode mode) const;
    QColor accentColor() const;

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();
    void restyle();

    MainWorkspaceMode m_mode = MainWorkspaceMode::Chat;
    bool m_voiceAvailable = false;
    bool m_hasUnseenResults = false;
    std::function<void(MainWorkspaceMode)> m_onSetWorkspaceMode;
    QVBoxLayout* m_stack = nullptr;
    QList<SidebarModeRailButton*> m_buttons; // every mode, in rail order
};
