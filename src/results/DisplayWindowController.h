#pragma once

#include "results/DisplayWindowItem.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

// Owns the one display window: showing an item closes the open window and opens a new one.
class DisplayWindowController : public QObject
{
    Q_OBJECT
public:
    explicit DisplayWindowController(QObject* parent = nullptr);
    ~DisplayWindowController() override;

    // The one display window of the application: the first controller made (the main window's),
    // else one owned by the application object, made on first use.
    static DisplayWindowController& shared();

    void show(const DisplayWindowItem& item);
    void close();
    const std::optional<DisplayWindowItem>& shownItem() const { return m_shownItem; }
    QWidget* window() const { return m_window; }

signals:
    void shown();

private:
    std::optional<DisplayWindowItem> m_shownItem;
    QPointer<QWidget> m_window;
};
