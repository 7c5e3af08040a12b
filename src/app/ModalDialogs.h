#pragma once

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

// Owns a dialog for the length of one question; the dialog's parent window may delete it first.
template<typename T>
class DialogPtr
{
public:
    explicit DialogPtr(T* dialog) : m_dialog(dialog) {}
    ~DialogPtr()
    {
        if (m_dialog) {
            m_dialog->hide();
            m_dialog->deleteLater();
        }
    }
    DialogPtr(const DialogPtr&) = delete;
    DialogPtr& operator=(const DialogPtr&) = delete;
    T* get() const { return m_dialog.data(); }
    T* operator->() const { return m_dialog.data(); }
    explicit operator bool() const { return !m_dialog.isNull(); }

private:
    QPointer<T> m_dialog;
};

// Texts that may come from the agent or the backend are shown as they are, never as rich text.
inline void setPlainMessageBoxTexts(QMessageBox* box, const QString& text, const QString& informative)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informative);
    // The informative line has no format setting of its own.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    else
        box->setInformativeText(informative.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
}

// Window-modal over `window`, application-modal without one.
inline void makeDialogModalOver(QDialog* dialog, QWidget* window)
{
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
}
