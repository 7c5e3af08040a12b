#include "window/DamagedFilesNotice.h"

#include "app/ModalDialogs.h"
#include "chat/composer/ComposerDraftStore.h"
#include "platform/UserDefaults.h"
#include "window/DialogAfterOthers.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

struct DamagedFileText
{
    QString title;
    QString text;
};

QList<DamagedFileText> damagedFileTexts()
{
    QList<DamagedFileText> texts;
    if (const QString drafts = ComposerDraftStore::shared().keptAsidePath(); !drafts.isEmpty()) {
        texts.append({QCoreApplication::translate("DamagedFilesNotice", "Unsent messages could not all be read"),
                      QCoreApplication::translate(
                          "DamagedFilesNotice",
                          "The file that keeps your unsent messages was damaged. What could be read of it is back "
                          "in its conversations, and the file as it was is kept as %1.")
                          .arg(QDir::toNativeSeparators(drafts))});
    }
    if (const QString settings = UserDefaults::standard().keptAsidePath(); !settings.isEmpty()) {
        texts.append({QCoreApplication::translate("DamagedFilesNotice", "Settings could not all be read"),
                      QCoreApplication::translate(
                          "DamagedFilesNotice",
                          "The file that keeps Kavo's settings was damaged. What could be read of it is in use, and "
                          "the file as it was is kept as %1.")
                          .arg(QDir::toNativeSeparators(settings))});
    }
    return texts;
}

void presentDamagedFilesNotice(QWidget* window, const QList<DamagedFileText>& texts)
{
    QString title = texts.first().title;
    QStringList paragraphs;
    for (const DamagedFileText& each : texts)
        paragraphs << each.text;
    if (texts.size() > 1)
        title = QCoreApplication::translate("DamagedFilesNotice", "Some files could not all be read");
    auto* box = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    setPlainMessageBoxTexts(box, title, paragraphs.join(QStringLiteral("\n\n")));
    openDialogAfterOthers(box, window);
}

// Opens the notice once the window is active: the boot reveals and activates the main window
// after its services are wired, and a notice opened before would sit behind it without the keys.
class NoticeOnActivation : public QObject
{
public:
    NoticeOnActivation(QWidget* window, QList<DamagedFileText> texts)
        : QObject(window)
        , m_window(window)
        , m_texts(std::move(texts))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowActivate) {
            QTimer::singleShot(0, m_window, [window = m_window, texts = m_texts] {
                if (window)
                    presentDamagedFilesNotice(window, texts);
            });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
    QList<DamagedFileText> m_texts;
};

void presentOnceActive(QWidget* window, QList<DamagedFileText> texts)
{
    if (!window || window->isActiveWindow())
        presentDamagedFilesNotice(window, texts);
    else
        new NoticeOnActivation(window, std::move(texts));
}

} // namespace

void tellOfDamagedFiles(QWidget* window)
{
    static bool told = false;
    if (told)
        return;
    QList<DamagedFileText> texts = damagedFileTexts();
    if (texts.isEmpty())
        return;
    told = true;
    presentOnceActive(window, std::move(texts));
}

void tellOfBackendDamagedFiles(QWidget* window, const QString& title, const QString& text)
{
    presentOnceActive(window, {{title, text}});
}
