#pragma once

#include "design/KavoLayout.h"
#include "design/KavoTheme.h"

#include <QObject>
#include <QPointer>

class QWidget;

// A workspace card: in the modern layout painted with the card look of the modern panels
// (glass background of the large radius and its top highlight); unchanged in the classic layout.
// The floating shadow needs room outside the card, so the card's container draws it.
class WorkspaceCardChrome : public QObject
{
    Q_OBJECT
public:
    // Returns the installed painter in the modern layout, null in the classic one.
    static WorkspaceCardChrome* apply(QWidget* target, KavoLayout layout, const KavoTheme& theme,
        KavoAppearance appearance, bool reduceTransparency = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WorkspaceCardChrome(QWidget* target, const KavoTheme& theme, KavoAppearance appearance, bool reduceTransparency);

    QPointer<QWidget> m_target;
    KavoTheme m_theme;
    KavoAppearance m_appearance;
    bool m_reduceTransparency;
};
