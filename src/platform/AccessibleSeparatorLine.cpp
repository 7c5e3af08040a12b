#include "platform/AccessibleSeparatorLine.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QLatin1String>

namespace {

bool isLine(const QFrame* frame)
{
    return frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine;
}

class SeparatorLineAccessible : public QAccessibleWidget
{
public:
    explicit SeparatorLineAccessible(QFrame* line) : QAccessibleWidget(line, QAccessible::Separator) {}

    // A line shaped into a box later is heard as the frame Qt makes of it.
    QAccessible::Role role() const override
    {
        return isLine(static_cast<QFrame*>(widget())) ? QAccessible::Separator : QAccessible::Border;
    }
};

QAccessibleInterface* separatorLineFactory(const QString& className, QObject* object)
{
    // Asked at the frame's own level, where Qt makes its element for a plain frame; a label or
    // another kind of frame is made further down.
    if (className != QLatin1String("QFrame"))
        return nullptr;
    auto* frame = qobject_cast<QFrame*>(object);
    return frame && isLine(frame) ? new SeparatorLineAccessible(frame) : nullptr;
}

} // namespace

namespace AccessibleSeparatorLine {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(separatorLineFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace AccessibleSeparatorLine
