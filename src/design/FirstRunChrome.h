#pragma once

#include "design/KavoTheme.h"

#include <QWidget>

class PaperBackground;
class QAbstractButton;

// The look shared by the first-run screens (the welcome tour and the setup wizard): the content
// on the theme's paper, edge to edge, with controls tinted in the theme's accent colour.
class FirstRunChrome : public QWidget
{
    Q_OBJECT
public:
    explicit FirstRunChrome(QWidget* parent = nullptr);

    // Puts `content` on the paper; the chrome owns it from then on.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    PaperBackground* paper() const { return m_paper; }

    // The prominent, bordered look of a first-run screen's main button, in the accent colour.
    static void styleProminentButton(QAbstractButton* button, const KavoTheme& theme);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme(const KavoTheme& theme);

    PaperBackground* m_paper;
    QWidget* m_content = nullptr;
};
