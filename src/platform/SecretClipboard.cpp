#include "platform/SecretClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

void copyTextToClipboard(const QString& text, bool secret, int lifetimeMs)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto* data = new QMimeData;
    data->setText(text);
    if (secret)
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->clear();
    clipboard->setMimeData(data);
    if (!secret)
        return;
    QTimer::singleShot(lifetimeMs, clipboard, [clipboard, text] {
        if (clipboard->text() == text)
            clipboard->clear();
    });
}
