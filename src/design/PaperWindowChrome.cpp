#include "design/PaperWindowChrome.h"

#include "design/WindowGlass.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

PaperWindowChrome::State PaperWindowChrome::chromeState(bool enabled, bool hidesTitle, bool translucent)
{
    State state;
    if (translucent) {
        state.titlebarTransparent = true;
        state.background = Background::clear;
    } else if (enabled || hidesTitle) {
        state.titlebarTransparent = true;
        state.background = Background::canvas;
    } else {
        state.titlebarTransparent = false;
        state.background = Background::system;
    }
    state.titleHidden = hidesTitle;
    state.opaque = !translucent;
    return state;
}

PaperWindowChrome::PaperWindowChrome(QWidget* view, bool enabled, bool hidesTitle, bool translucent,
    const QColor& canvas)
    : QObject(view)
    , m_view(view)
    , m_enabled(enabled)
    , m_hidesTitle(hidesTitle)
    , m_translucent(translucent)
    , m_canvas(canvas)
{
    scheduleApply();
}

void PaperWindowChrome::update(bool enabled, bool hidesTitle, bool translucent, const QColor& canvas)
{
    m_enabled = enabled;
    m_hidesTitle = hidesTitle;
    m_translucent = translucent;
    m_canvas = canvas;
    scheduleApply();
}

void PaperWindowChrome::scheduleApply()
{
    QTimer::singleShot(0, this, [this] { applyChrome(); });
}

void PaperWindowChrome::applyChrome()
{
    QWidget* view = m_view.data();
    if (!view)
        return;
    // A content widget is in its window once it has a parent; a window given itself counts once created.
    if (!view->parentWidget() && !view->windowHandle())
        return;
    QWidget* window = view->window();
    State state = chromeState(m_enabled, m_hidesTitle, m_translucent);
    // With nothing drawn behind it a translucent window shows the desktop through the text: paint it
    // opaque in the canvas colour.
    if (!state.opaque && !WindowGlass::drawsBehindWindow()) {
        state.opaque = true;
        state.background = Background::canvas;
    }

    // Translucency only takes effect for a native window created after it is set.
    if (!window->testAttribute(Qt::WA_WState_Created) || state.opaque)
        window->setAttribute(Qt::WA_TranslucentBackground, !state.opaque);
    QPalette palette = window->palette();
    switch (state.background) {
    case Background::clear:
        palette.setColor(QPalette::Window, Qt::transparent);
        window->setAutoFillBackground(false);
        break;
    case Background::canvas:
        palette.setColor(QPalette::Window, m_canvas);
        window->setAutoFillBackground(true);
        break;
    case Background::system:
        palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
        window->setAutoFillBackground(true);
        break;
    }
    window->setPalette(palette);
    window->setProperty(titleHiddenProperty, state.titleHidden);
    window->setProperty("kavoTitlebarTransparent", state.titlebarTransparent);
    m_applied = state;
    ++m_applyCount;
    emit applied();
}
