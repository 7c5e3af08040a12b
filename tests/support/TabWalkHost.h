#pragma once

#include "design/KavoLayout.h"
#include "support/TabStopWalk.h"

#include <QPushButton>
#include <QVBoxLayout>

// A window holding one part between a button before it and one after it, in a given look, for
// walking through the part with Tab as a keyboard user does.
class TabWalkHost : public QWidget
{
public:
    explicit TabWalkHost(KavoLayout layout, QSize size = QSize(640, 240))
    {
        auto* stack = new QVBoxLayout(this);
        stack->setSizeConstraint(QLayout::SetNoConstraint);
        before = new QPushButton(QStringLiteral("Before"), this);
        stack->addWidget(before);
        m_parts = new QVBoxLayout;
        stack->addLayout(m_parts, 1);
        KavoLayoutEnvironment::setLayout(this, layout);
        resize(size);
    }

    // Places a part built with this window as its parent, so it reads the window's look.
    void addPart(QWidget* part) { m_parts->addWidget(part); }

    // Adds the button after the parts, last in the focus chain, and shows the window.
    bool showActive()
    {
        if (!after) {
            after = new QPushButton(QStringLiteral("After"), this);
            static_cast<QVBoxLayout*>(layout())->addWidget(after);
        }
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    // The stops Tab meets from the button before to the one after, both left out; empty when
    // the walk never reaches the button after.
    QList<TabStop> stopsInside()
    {
        // Parts may have built controls since the button after was made: it goes last again,
        // behind the last widget that takes the focus (Qt orders nothing behind one that takes none).
        QWidget* last = nullptr;
        for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
            if (widget->focusPolicy() != Qt::NoFocus)
                last = widget;
        }
        if (last && last != after)
            QWidget::setTabOrder(last, after);
        before->setFocus(Qt::TabFocusReason);
        QList<TabStop> stops = walkTabStops(after);
        if (QApplication::focusWidget() != after || stops.isEmpty())
            return {};
        stops.removeFirst();
        return stops;
    }

    QPushButton* before = nullptr;
    QPushButton* after = nullptr; // made by showActive()

private:
    QVBoxLayout* m_parts = nullptr;
};
