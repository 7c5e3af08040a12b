#include "app/PaneAlert.h"

#include "app/ModalDialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

void PaneAlert::show(const QString& alertTitle, const QString& alertText, const QList<PaneAlertButton>& alertButtons)
{
    title = alertTitle;
    text = alertText;
    buttons = alertButtons;
    shown = true;
}

void PaneAlert::dismiss()
{
    shown = false;
    title.clear();
    text.clear();
    buttons.clear();
    defaultAnswer.reset();
    defaultStandard = QMessageBox::NoButton;
    checkBox.reset();
}

namespace {

// Set on a box once it is answered; it is deleted a little later.
const char* const kPaneAlertAnswered = "paneAlertAnswered";

} // namespace

PaneAlertPresenter::~PaneAlertPresenter()
{
    if (!m_box)
        return;
    QObject::disconnect(m_box, &QMessageBox::finished, nullptr, nullptr);
    // Later: the presenter may go from within the box's own answer.
    m_box->hide();
    m_box->deleteLater();
}

QMessageBox* PaneAlertPresenter::box() const
{
    if (!m_box || m_box->property(kPaneAlertAnswered).toBool())
        return nullptr;
    return m_box;
}

void PaneAlertPresenter::present(const PaneAlert& alert, QWidget* pane, std::function<void(const QString& answer)> answered)
{
    present(alert, pane, [answered = std::move(answered)](const QString& answer, bool) {
        if (answered)
            answered(answer);
    });
}

void PaneAlertPresenter::present(const PaneAlert& alert, QWidget* pane,
                                 std::function<void(const QString& answer, bool checked)> answered)
{
    if (!alert.shown || box() || !pane || !pane->isVisible())
        return;
    QWidget* window = pane->window();
    const QMessageBox::StandardButtons standard = alert.buttons.isEmpty() ? QMessageBox::Ok : QMessageBox::NoButton;
    auto* box = new QMessageBox(alert.icon, QString(), QString(), standard, window);
    box->setObjectName(m_objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(alert.title);
    setPlainMessageBoxTexts(box, alert.title, alert.text);
    QHash<QAbstractButton*, QString> answers;
    for (const PaneAlertButton& button : alert.buttons) {
        QPushButton* added = button.standard != QMessageBox::NoButton ? box->addButton(button.standard)
                                                                      : box->addButton(button.text, button.role);
        added->setObjectName(button.objectName);
        answers.insert(added, button.answer);
        if (alert.defaultAnswer == button.answer)
            box->setDefaultButton(added);
    }
    if (alert.defaultStandard != QMessageBox::NoButton)
        box->setDefaultButton(alert.defaultStandard);
    QPointer<QCheckBox> checkBox;
    if (alert.checkBox) {
        checkBox = new QCheckBox(alert.checkBox->text, box);
        checkBox->setObjectName(alert.checkBox->objectName);
        checkBox->setChecked(alert.checkBox->checked);
        box->setCheckBox(checkBox);
    }
    makeDialogModalOver(box, window);
    QObject::connect(box, &QMessageBox::finished, box, [box, answers, checkBox, answered = std::move(answered)] {
        box->setProperty(kPaneAlertAnswered, true);
        if (answered)
            answered(answers.value(box->clickedButton()), checkBox && checkBox->isChecked());
    });
    m_box = box;
    box->open();
}
