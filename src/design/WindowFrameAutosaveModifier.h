#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class UserDefaults;
class QWidget;

// Remembers the main window's frame under a user-defaults key of its own: restores it when the
// window is first shown, keeps it on a connected screen, and saves every move and resize of at
// least 600 by 400 points the window makes while mapped, except while start-up keeps it hidden.
class WindowFrameAutosaveModifier : public QObject
{
    Q_OBJECT
public:
    // The window system's own autosave entry, removed so only our key restores the frame.
    static constexpr const char* legacyAutosaveKey = "NSWindow Frame KavoMainWindow";
    static constexpr int maxAttachAttempts = 10;

    // Attaches to the window that `view` is in: at once when it is in one, else on one of the
    // next 11 event-loop turns.
    // What the saver reads from the system; empty members take the real source (tests replace them).
    struct SystemInputs
    {
        std::function<bool()> hiddenForBoot;
        std::function<QList<QRect>()> visibleFrames;
        std::function<std::optional<QRect>()> mainVisibleFrame;
    };

    WindowFrameAutosaveModifier(const QString& key, QWidget* view, UserDefaults& defaults,
        const SystemInputs& inputs = {});
    ~WindowFrameAutosaveModifier() override;

    // The rectangle string form "{{x, y}, {w, h}}"; an unparsable string reads as the zero rect.
    static QString frameString(const QRect& frame);
    static QRect frameFromString(const QString& text);
    static bool passesSizeRule(const QRect& frame);
    static bool isStaleSize(const QRect& frame);
    // The frame moved onto a screen: unchanged when any visible frame intersects it, else
    // centred on the main screen's visible frame, else unchanged. The size never changes.
    static QRect clampToScreens(const QRect& frame, const QList<QRect>& visibleFrames, const std::optional<QRect>& mainVisibleFrame);
    // The screens' available frames, and the primary screen's, as they are now.
    static QList<QRect> availableScreenFrames();
    static std::optional<QRect> primaryAvailableFrame();


    QWidget* window() const { return m_window; }
    int attachRuns() const { return m_attachRuns; }
    QString key() const { return m_key; }

    std::optional<QRect> loadSavedFrame() const;
    void saveFrame();

signals:
    void attachAttempted(int attempt);
    void attached();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void discardStaleFrame();
    void scheduleAttach(int attempt);
    void attach(int attempt);
    void installObservers(QWidget* window);
    void setScreens(std::function<QList<QRect>()> visibleFrames, std::function<std::optional<QRect>()> mainVisibleFrame);

    const QString m_key;
    UserDefaults& m_defaults;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_window;
    int m_attachRuns = 0;
    std::function<bool()> m_hiddenForBoot;
    std::function<QList<QRect>()> m_visibleFrames;
    std::function<std::optional<QRect>()> m_mainVisibleFrame;
};
