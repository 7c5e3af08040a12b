#include "design/SavedWindowFrame.h"

#include "design/WindowFrameAutosaveModifier.h"
#include "platform/UserDefaults.h"

#include <QRect>
#include <QWidget>

namespace SavedWindowFrame {

bool restore(QWidget* window, const QString& key, const QSize& minimum)
{
    const QRect saved = WindowFrameAutosaveModifier::frameFromString(UserDefaults::standard().value(key).toString());
    if (saved.width() < minimum.width() || saved.height() < minimum.height())
        return false;
    window->setGeometry(WindowFrameAutosaveModifier::clampToScreens(saved, WindowFrameAutosaveModifier::availableScreenFrames(),
                                                                    WindowFrameAutosaveModifier::primaryAvailableFrame()));
    return true;
}

void save(const QWidget* window, const QString& key)
{
    if (window && window->isVisible())
        UserDefaults::standard().setValue(key, WindowFrameAutosaveModifier::frameString(window->geometry()));
}

} // namespace SavedWindowFrame
