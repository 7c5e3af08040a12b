#pragma once

#include <QObject>

class QWidget;

// Tab and Shift+Tab pass over the controls a covering layer hides (platform/AccessibleCover.h: the
// no-model notice over the chat, the board over the main content, and what lies wholly under the
// inspector floating over the main column), as they pass over hidden ones:
// the keys never land where the user cannot see them, and a screen reader, told nothing of a
// covered control, never hears silence.
class TabPassesCovered : public QObject
{
    Q_OBJECT
public:
    // Watches the application's widgets, once; lives and goes with the application.
    static void install();
    // The control Tab (or Shift+Tab, `forward` false) reaches after `from` that no layer covers;
    // none when the chain holds no such control.
    static QWidget* nextUncovered(QWidget* from, bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    // Moves the keys on from `covered` to the next control no layer covers, `fallback` when the
    // window's own order finds none.
    static void passOn(QWidget* covered, QWidget* fallback, bool forward);
};
