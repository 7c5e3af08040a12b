#pragma once

#include "app/PaneAction.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class PreferencesViewModel;
class QLabel;
class QPushButton;
class QShowEvent;
class QVBoxLayout;

// What the plug-in review and runtime sheets share: the plug-in they are for, the store whose
// backend their requests go to, their frame, and one load when first shown.
class PluginSheet : public QDialog
{
    Q_OBJECT
public:
    QString slug() const { return m_slug; }

protected:
    PluginSheet(QString slug, QString displayName, PreferencesViewModel* viewModel, QWidget* parent);

    // The store's backend, read at each send of the sheet's actions.
    PaneAction::BackendSource backend() const;
    // The sheet's column: the title row (pluginSheetHeader) and a divider below it.
    QVBoxLayout* makeFrame(const QString& title, QLabel* subtitle, QPushButton* button);
    // Starts the sheet's load; runs once, when the sheet is first shown.
    virtual void firstShown() = 0;
    void showEvent(QShowEvent* event) override;

    const QString m_slug;
    const QString m_displayName;
    QPointer<PreferencesViewModel> m_viewModel;

private:
    bool m_shownBefore = false;
};
