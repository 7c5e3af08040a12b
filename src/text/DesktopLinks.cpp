#include "text/DesktopLinks.h"

#include "platform/Log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QWidget>

KAVO_LOGGING_CATEGORY(lcDesktopLinks, "DesktopLinks")

namespace {

QString desktopLinkKind(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return QCoreApplication::translate("DesktopLinks", "Install a mail program, or choose a default one in your desktop's settings, then try again.");
    if (url.isLocalFile())
        return QCoreApplication::translate("DesktopLinks", "Choose an application for this kind of file in your desktop's settings, then try again.");
    return QCoreApplication::translate("DesktopLinks", "Install a web browser, or choose a default one in your desktop's settings, then try again.");
}

QWidget* desktopLinkMessageParent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == QLatin1String("KavoMainWindow"))
            return window;
    }
    return nullptr;
}

} // namespace

QString DesktopLinks::failureTitle()
{
    return QCoreApplication::translate("DesktopLinks", "Couldn't Open Link");
}

QString DesktopLinks::failureText(const QUrl& url)
{
    return QCoreApplication::translate("DesktopLinks", "No application on this computer opened %1. %2")
        .arg(url.toDisplayString(), desktopLinkKind(url));
}

bool DesktopLinks::open(const QUrl& url)
{
    if (QDesktopServices::openUrl(url))
        return true;
    qCInfo(lcDesktopLinks) << "the desktop could not open a link" << Log::privateValue(url.toString());
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    auto* box = new QMessageBox(QMessageBox::Warning, failureTitle(), QString(), QMessageBox::Ok,
                                desktopLinkMessageParent());
    box->setObjectName(QStringLiteral("DesktopLinkFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(failureTitle());
    box->setInformativeText(failureText(url));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->open();
    return false;
}
