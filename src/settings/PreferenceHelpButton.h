#pragma once

#include <QPointer>
#include <QToolButton>

class QFrame;

// The small question-mark button beside a setting whose effect needs more words than its row
// holds: a click opens a popup with the topic's title and explanation (both shown as plain text).
class PreferenceHelpButton : public QToolButton
{
    Q_OBJECT
public:
    PreferenceHelpButton(const QString& title, const QString& detail, QWidget* parent = nullptr);

    QString helpTitle() const { return m_title; }
    QString helpDetail() const { return m_detail; }
    bool isPopoverShown() const;
    // The popup while it is open.
    QFrame* popover() const { return m_popover; }

private:
    void togglePopover();

    QString m_title;
    QString m_detail;
    QPointer<QFrame> m_popover;
};
