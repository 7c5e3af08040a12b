#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Owns one floating panel (a tool window kept above others), built on first show.
class FloatingPanelController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~FloatingPanelController() override;

    QWidget* panel() const { return m_panel; }
    bool isPanelVisible() const { return m_panel && m_panel->isVisible(); }
    virtual void showPanel();
    virtual void hidePanel();
    void toggle();

protected:
    // Builds the panel's window; called once, on the first show.
    virtual QWidget* buildPanel() = 0;
    // Called on every show, after the panel exists and before it appears.
    virtual void panelWillShow() {}
    static QWidget* makePanelWindow(const QString& objectName, const QString& title, QSize size);

private:
    QPointer<QWidget> m_panel;
};
