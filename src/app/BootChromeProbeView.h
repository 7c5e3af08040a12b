#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Watches the main window and keeps it fully transparent from the moment it is attached, while
// `hideMainUntilBoot` is set, so the window never flashes before the boot controller hides it.
class BootChromeProbeView : public QObject
{
    Q_OBJECT
public:
    explicit BootChromeProbeView(QObject* parent = nullptr);

    bool hideMainUntilBoot() const { return m_hideMainUntilBoot; }
    void setHideMainUntilBoot(bool hide) { m_hideMainUntilBoot = hide; }

    // Attaches to `window` (null detaches); applies the transparency at once when it is due.
    void attach(QWidget* window);
    QWidget* window() const { return m_window.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTo(QWidget* window) const;

    QPointer<QWidget> m_window;
    bool m_hideMainUntilBoot = false;
};
