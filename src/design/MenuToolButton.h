#pragma once

#include <QToolButton>

// A tool button that can open its menu without the style's arrow beside its glyph, where the
// glyph says a menu opens (an ellipsis, a plus). Drawn as the tool button draws itself, less
// the arrow: a style sheet would do the same, but the first sheet of the process brings Qt's
// style-sheet engine into memory.
class MenuToolButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

    void setMenuArrowHidden(bool hidden);
    bool isMenuArrowHidden() const { return m_menuArrowHidden; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_menuArrowHidden = false;
};
