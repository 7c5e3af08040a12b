#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include "chat/composer/DropTextView.h"
#include "text/FieldTextCopy.h"

// The composer's text field as the input bar hosts it: keeps the host's text and the field in
// step both ways without echo, reports the height its text needs, sends on Return (Shift-Return
// inserts a line break), reports focus changes, takes focus when the host's trigger changes,
// and draws the placeholder while the text is blank.
class ChatTextView : public QWidget
{
    Q_OBJECT
public:
    // What the host passes at every update.
    struct Inputs
    {
        QString text;
        QString placeholder = QStringLiteral("Type a message...");
        int focusTrigger = 0;
        bool imageAttachmentsBlocked = false;
    };

    static constexpr qreal kMinimumContentHeight = 44;
    // The field grows with its text up to this height, then scrolls.
    static constexpr qreal kMaximumHeight = 220;

    explicit ChatTextView(QWidget* parent = nullptr);

    // Applies the host's values (text, placeholder, focus trigger, image blocking).
    void apply(const Inputs& inputs);
    // A field that takes another's place while the keys are elsewhere leaves them there: the
    // focus asked up to `focusTrigger` was the old field's, and its showing claims nothing (a
    // claim it has queued already is dropped).
    void leaveKeysElsewhere(int focusTrigger);
    // Whether the keys have left `keysThen` (a control still shown and usable) for another: a
    // claim made before then would take them from where the user has moved them.
    static bool keysMovedFrom(const QPointer<QWidget>& keysThen);

    std::function<void()> onEnterSend;
    // Called on the next turn of the event loop.
    std::function<void(const QList<QUrl>&)> onFileDrop;
    // Called synchronously, inside the paste or drop.
    std::function<void(const QUrl&)> onHTTPURLCapture;
    // Called on the next turn of the event loop.
    std::function<void(bool)> onFocusChange;

    DropTextView* textView() const { return m_textView; }
    // The host's text as last applied or written back.
    const QString& boundText() const { return m_boundText; }
    // Typed text reaches the host on the next turn of the event loop: true while some waits.
    bool hasTextNotHandedOn() const;
    // Hands the typed text to the host now (a quit that must not lose it, a text about to be
    // replaced); its writes still on their way are then dropped.
    void handOnText();
    // The height the text needs (at least 44); not capped.
    qreal contentHeight() const { return m_contentHeight; }
    // The height the field takes: the content height up to kMaximumHeight.
    int preferredHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // True when the strings differ, neither is empty and one is a proper prefix of the other.
    static bool differOnlyByPrefix(const QString& a, const QString& b);

    void recalculateHeight();

signals:
    // The field's text was written into the host's binding (deferred by one turn).
    void textEdited(const QString& text);
    void contentHeightChanged(qreal height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The composer takes the keyboard focus when it shows in the active window, or its window
    // becomes active, while no other text field of that window holds it.
    void claimFocusIfUnclaimed();
    void textDidChange();
    // The field's text, read once after each change and kept until the next: the update and the
    // quit compare with it instead of copying a long text again.
    const QString& fieldText() const;
    void writeBinding(const QString& text);
    void installCallbacks();

    QPointer<DropTextView> m_textView;
    QString m_boundText;
    qreal m_contentHeight = kMinimumContentHeight;
    int m_lastFocusTrigger = 0;
    // Counts the focus claims queued and withdrawn: a queued claim runs only while it is the last.
    int m_focusClaim = 0;
    bool m_isApplyingExternalText = false;
    bool m_isUpdating = false;
    std::optional<QString> m_pendingTextSync;
    // Counts the hand-ons: a write queued before the last one was made by it.
    int m_handOns = 0;
    FieldTextCopy m_fieldText;
    // The texts this view last wrote to its binding: a binding that comes back with one of them
    // lags behind the typing; any other text (a draft handed in) is applied.
    QList<QString> m_recentlyWritten;
    QPointer<QWidget> m_watchedWindow;
    bool m_claimedFocus = false;
};
