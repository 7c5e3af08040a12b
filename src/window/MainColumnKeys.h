#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The keys handed back to the main column when a side pane holding them goes (Escape in it, its
// toggle from the keyboard): to where the user writes in the column (the text field there that
// last held them, else its note body or composer), else to the control there that last held
// them, else to its first Tab stop. Without this they fall to the next control in the window's
// chain, the sidebar's first button.
class MainColumnKeys : public QObject
{
    Q_OBJECT
public:
    // Follows the focus inside `mainColumn` for as long as it lives.
    explicit MainColumnKeys(QWidget* mainColumn);

    // Hands the keys to the main column when they are inside `pane` now; false when they are not,
    // or the column has nothing shown that takes them.
    bool takeBackFrom(const QWidget* pane);
    // The control takeBackFrom gives the keys to now.
    QWidget* target() const;

private:
    bool takes(const QWidget* widget) const;

    QPointer<QWidget> m_mainColumn;
    QPointer<QWidget> m_lastHolder;
};
