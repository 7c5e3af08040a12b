#pragma once

#include "design/KavoLayout.h"
#include "design/KavoTheme.h"

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps a workspace view's content clear of the modern canvas's top control row: in the modern
// layout, while the canvas says the row overlaps, a top inset of the panel inset + 2 + 28 + 10
// points; otherwise none. Where the canvas's tab row floats over the view's top, the inset is at
// least the part it covers. Installed on the view it insets.
class WorkspaceTopControlsClearance : public QObject
{
    Q_OBJECT
public:
    static qreal topInset(KavoLayout layout, const KavoTheme& theme, bool glyphStripOverlapsMain);

    static WorkspaceTopControlsClearance* apply(QWidget* target, KavoLayout layout, const KavoTheme& theme);

    void setLayout(KavoLayout layout);
    void setTheme(const KavoTheme& theme);
    // Reads the overlap flag again and resets the inset.
    void refresh();
    qreal currentInset() const { return m_inset; }
    // Leaves the target's margins to its owner, which places the inset itself (a scroll area's
    // margins belong to its frame) on insetChanged().
    void setAppliesMargins(bool applies);

signals:
    void insetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WorkspaceTopControlsClearance(QWidget* target, KavoLayout layout, const KavoTheme& theme);

    QPointer<QWidget> m_target;
    KavoLayout m_layout;
    KavoTheme m_theme;
    int m_baseTop = 0;
    qreal m_inset = 0;
    bool m_appliesMargins = true;
};
