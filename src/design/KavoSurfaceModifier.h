#pragma once

#include "design/KavoTheme.h"
#include "design/PaperBackground.h"
#include "design/PaperSurfaceRole.h"

#include <QObject>
#include <QPointer>

class QWidget;

// Paints the background of a widget by its surface role: the legacy colour while the theme has no
// surface colours, else the role's surface colour, or the paper canvas for the canvas role.
// Installed on the widget it paints; owned by it.
class KavoSurfaceModifier : public QObject
{
    Q_OBJECT
public:
    enum class FillKind { legacy, panel, raised, canvasColor, paper };

    // Which fill a surface gets, in the order the rule checks.
    static FillKind chooseFill(const KavoTheme& theme, bool reduceTransparency, PaperSurfaceRole role);

    // Paints `target`'s background under its own painting. `ignoresSafeArea` is kept for callers;
    // widgets have no safe area, so the fill always covers the whole widget.
    static KavoSurfaceModifier* apply(QWidget* target, PaperSurfaceRole role, const QColor& legacy,
        bool ignoresSafeArea = false);
    static KavoSurfaceModifier* find(const QWidget* target);
    // Removes a modifier that apply() installed, if any.
    static void remove(QWidget* target);

    void setTheme(const KavoTheme& theme);
    void setReduceTransparency(bool reduce);
    PaperSurfaceRole role() const { return m_role; }
    QColor legacy() const { return m_legacy; }
    bool ignoresSafeArea() const { return m_ignoresSafeArea; }
    FillKind currentFill() const { return chooseFill(m_paper.theme, m_paper.reduceTransparency, m_role); }

    // Fills `area` as this surface would.
    void paintSurface(QPainter& painter, const QRectF& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KavoSurfaceModifier(QWidget* target, PaperSurfaceRole role, const QColor& legacy, bool ignoresSafeArea);

    QPointer<QWidget> m_target;
    PaperSurfaceRole m_role;
    QColor m_legacy;
    bool m_ignoresSafeArea;
    PaperBackground::Painter m_paper;
};
