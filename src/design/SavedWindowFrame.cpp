#include "design/SavedWindowFrame.h"

#include "design/WindowFrameAutosaveModifier.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QMetaType>
#include <QRect>
#include <QVariant>
#include <QWidget>

namespace {

// The bytes of QWidget::saveGeometry, as earlier versions kept some windows' frames.
QByteArray savedGeometryBytes(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(stored.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// Qt places the window from its saved geometry itself, on a connected screen; the window is
// put back when that frame is not one to keep.
bool restoreSavedGeometry(QWidget* window, const QByteArray& bytes, const QSize& minimum)
{
    const QRect before = window->geometry();
    if (bytes.isEmpty() || !window->restoreGeometry(bytes))
        return false;
    if (window->width() >= minimum.width() && window->height() >= minimum.height())
        return true;
    window->setGeometry(before);
    return false;
}

} // namespace

namespace SavedWindowFrame {

bool restore(QWidget* window, const QString& key, const QSize& minimum)
{
    const QVariant stored = UserDefaults::standard().value(key);
    if (!stored.isValid())
        return false;
    const QRect saved = stored.typeId() == QMetaType::QString
                            ? WindowFrameAutosaveModifier::frameFromString(stored.toString())
                            : QRect();
    if (saved.isNull())
        return restoreSavedGeometry(window, savedGeometryBytes(stored), minimum);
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
