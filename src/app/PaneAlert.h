#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// One button of a pane's alert; clicking it answers `answer` (PaneAlertPresenter).
struct PaneAlertButton
{
    QString text;
    QString answer;
    QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
    // Lets tests and journeys find the button.
    QString objectName;
    // A standard button instead (Cancel, say), its text and role the platform's.
    QMessageBox::StandardButton standard = QMessageBox::NoButton;
};

// A check box under an alert's text; the answer then says whether it was ticked.
struct PaneAlertCheckBox
{
    QString text;
    bool checked = false;
    QString objectName;
};

// An alert a pane's state holds until the user closes it: title, text and buttons (none: one
// "OK"). The model shows it; the pane's PaneAlertPresenter puts it on screen.
struct PaneAlert
{
    QString title;
    QString text;
    QList<PaneAlertButton> buttons;
    QMessageBox::Icon icon = QMessageBox::Information;
    // The button Return presses (none: the box's own choice): the one answering this, or the
    // standard button named.
    std::optional<QString> defaultAnswer;
    QMessageBox::StandardButton defaultStandard = QMessageBox::NoButton;
    std::optional<PaneAlertCheckBox> checkBox;
    bool shown = false;

    void show(const QString& alertTitle, const QString& alertText, const QList<PaneAlertButton>& alertButtons = {});
    // Hidden and emptied: a secret it showed does not outlive it.
    void dismiss();
};

// Puts a pane's alert on screen: a window-modal message box over the pane's window, opened once
// per showing while the pane is visible, its texts plain. GUI thread only.
class PaneAlertPresenter
{
public:
    // `objectName` names the box, so tests and journeys find it.
    explicit PaneAlertPresenter(QString objectName) : m_objectName(std::move(objectName)) {}
    // An open box goes with its presenter, unanswered: its answer would reach a pane that is gone.
    ~PaneAlertPresenter();
    PaneAlertPresenter(const PaneAlertPresenter&) = delete;
    PaneAlertPresenter& operator=(const PaneAlertPresenter&) = delete;

    // Opens the box when `alert` is shown, `pane` visible and no box is open. `answered` gets the
    // clicked button's answer (empty for "OK", Escape or closing the box); it should dismiss
    // the alert.
    void present(const PaneAlert& alert, QWidget* pane, std::function<void(const QString& answer)> answered);
    // The same, `answered` also told whether the alert's check box was ticked (false without one).
    void present(const PaneAlert& alert, QWidget* pane, std::function<void(const QString& answer, bool checked)> answered);
    // The open box; null when none is open (an answered box is closing, not open).
    QMessageBox* box() const;

private:
    QString m_objectName;
    QPointer<QMessageBox> m_box;
};
