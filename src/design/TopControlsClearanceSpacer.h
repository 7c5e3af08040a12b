#pragma once

#include "design/KavoLayout.h"
#include "design/KavoTheme.h"

#include <QList>
#include <QPointer>
#include <QWidget>

// Stands above a stack of bars at the top of a view whose scrolling content keeps clear of the
// modern canvas's top control row by itself: while one of the bars shows, the spacer is as tall as
// the top-controls clearance, so the bars and their buttons lie under the row, not beneath it;
// with none showing it is hidden and the view's content starts at the top. Where the canvas's
// tab row floats over the view's top, the spacer is at least as tall as the part it covers.
class TopControlsClearanceSpacer : public QWidget
{
    Q_OBJECT
public:
    explicit TopControlsClearanceSpacer(QWidget* parent = nullptr);

    // A bar that counts while it is shown to the spacer's parent and has a height of its own.
    void watch(QWidget* bar);
    void setLayoutAndTheme(KavoLayout layout, const KavoTheme& theme);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshShown();
    void keepBelowTabRow();

    QList<QPointer<QWidget>> m_bars;
};
