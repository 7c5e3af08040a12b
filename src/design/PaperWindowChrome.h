#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

class QWidget;

// Adjusts the window hosting a root content widget: background, translucency and whether the
// title is shown. Each construction and update() applies it once on the next turn of the event
// loop, since the content may not be in its window yet; a view that is gone or not in a window
// is left alone until the next update.
class PaperWindowChrome : public QObject
{
    Q_OBJECT
public:
    enum class Background { clear, canvas, system };

    // What the chrome asks of the window.
    struct State
    {
        bool titlebarTransparent = false;
        Background background = Background::system;
        bool titleHidden = false;
        bool opaque = true;
        bool operator==(const State&) const = default;
    };

    static State chromeState(bool enabled, bool hidesTitle, bool translucent);

    // The window property that tells the window's own title area to hide the title.
    static constexpr const char* titleHiddenProperty = "kavoTitleHidden";

    PaperWindowChrome(QWidget* view, bool enabled, bool hidesTitle, bool translucent, const QColor& canvas);

    void update(bool enabled, bool hidesTitle, bool translucent, const QColor& canvas);
    bool enabled() const { return m_enabled; }
    bool hidesTitle() const { return m_hidesTitle; }
    bool translucent() const { return m_translucent; }
    QColor canvas() const { return m_canvas; }

    // The state last applied to the window, and how often the chrome was applied (tests).
    State appliedState() const { return m_applied; }
    int applyCount() const { return m_applyCount; }

signals:
    void applied();

private:
    void scheduleApply();
    void applyChrome();

    QPointer<QWidget> m_view;
    bool m_enabled;
    bool m_hidesTitle;
    bool m_translucent;
    QColor m_canvas;
    State m_applied;
    int m_applyCount = 0;
};
