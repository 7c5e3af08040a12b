#include "design/LayoutClearing.h"

#include <QLayout>
#include <QTimer>
#include <QWidget>

#include <utility>

void clearLayoutLater(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

NextTurnRebuild::NextTurnRebuild(QObject* owner, std::function<void()> rebuild)
    : m_owner(owner), m_rebuild(std::move(rebuild))
{
}

void NextTurnRebuild::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, m_owner, [this] {
        m_pending = false;
        m_rebuild();
    });
}
