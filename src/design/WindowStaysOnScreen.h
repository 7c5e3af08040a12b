#pragma once

#include <QObject>
#include <QPointer>

class QScreen;
class QWidget;

// Keeps a top-level window inside its screen's free area: a window shown, restored or grown larger
// than that area is made as large as the area, and one that ran past an edge slides back, so every
// part of it stays in reach.
class WindowStaysOnScreen : public QObject
{
    Q_OBJECT
public:
    // How many times a placed window is looked at again (every quarter second).
    static constexpr int defaultConfirmChecks = 20;

    explicit WindowStaysOnScreen(QWidget* window, int confirmChecks = defaultConfirmChecks);

    // Where a frame `frame` goes to lie inside `area`: below its top edge, and back from its right
    // and bottom edges where it fits; unchanged when it already lies inside.
    static QPoint placedInside(const QRect& frame, const QRect& area);
    // The client size a window of `client` with a frame `frameExtra` larger takes to fit in `area`.
    static QSize sizedInside(const QSize& client, const QSize& frameExtra, const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `whole`: also off the left edge, for a window being placed.
    void keepInside(bool whole);
    bool isFramed() const;
    // Brings the window whole inside once the window manager has framed it.
    void placeOnceFramed(int attempt);
    // Looks again a few times that the placed window stayed whole inside: a busy window manager
    // may reframe it where it stands, or apply a move late, with no event to say so.
    void confirmPlacement(int check);
    void followScreen();
    // Brings the window inside its screen's free area again once that area changed.
    void followFreeArea();

    QWidget* m_window;
    int m_confirmChecks;
    QPointer<QScreen> m_screen;
    bool m_keeping = false;
    bool m_framed = false;
    bool m_placing = false;
};
