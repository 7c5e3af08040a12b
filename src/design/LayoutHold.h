#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QWidget>

// Holds a widget's layout off while a batch of changes shows and hides its children. Each
// child shown lays out at once every layout above it that has a visible widget; held, the
// layout only hears of the changes, and the layout request Qt posts then lays everything out
// once. Lets the layout go at the end of the scope, unless it was held before.
//
// A layout request delivered while the layout is held does nothing, and Qt posts no other until
// the layout next lays out; a batch that may see one (it shows widgets whose showing sends posted
// events) asks for a layout request when it lets go.
class LayoutHold
{
public:
    enum class Release { asIs, requestingLayout };

    explicit LayoutHold(QWidget* widget, Release release = Release::asIs)
        : m_layout(widget ? widget->layout() : nullptr), m_release(release)
    {
        m_held = m_layout && m_layout->isEnabled();
        if (m_held)
            m_layout->setEnabled(false);
    }
    ~LayoutHold()
    {
        if (!m_held || !m_layout)
            return;
        m_layout->setEnabled(true);
        // Posted twice, Qt keeps one.
        if (m_release == Release::requestingLayout && m_layout->parentWidget())
            QCoreApplication::postEvent(m_layout->parentWidget(), new QEvent(QEvent::LayoutRequest));
    }
    LayoutHold(const LayoutHold&) = delete;
    LayoutHold& operator=(const LayoutHold&) = delete;

private:
    QPointer<QLayout> m_layout;
    Release m_release;
    bool m_held = false;
};
