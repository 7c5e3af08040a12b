#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AbilitiesPrefsModel;
class AbilityGrantRow;
class PreferencesViewModel;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// Settings pane of the "abilities" entry: how much the agent may do on its own, ability by
// ability, what it did today, the agent's pending offers and what each level means.
class AbilitiesPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    AbilitiesPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

    AbilitiesPrefsModel* model() const { return m_model; }
    AbilityGrantRow* row(const QString& abilityID) const;
    QList<AbilityGrantRow*> rows() const { return m_rows; }
    QLabel* loadMessage() const { return m_loadMessage; }
    QLabel* saveMessage() const { return m_saveMessage; }
    QProgressBar* loadingIndicator() const { return m_loading; }
    QGroupBox* offersSection() const { return m_offers; }
    // The offer rows' buttons, in row order, each named "<offer id>:<level or decline>".
    QList<QPushButton*> offerButtons() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    void rebuildOffers();

    QPointer<PreferencesViewModel> m_viewModel;
    AbilitiesPrefsModel* m_model = nullptr;
    QLabel* m_loadMessage = nullptr;
    QProgressBar* m_loading = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<AbilityGrantRow*> m_rows;
    QGroupBox* m_offers = nullptr;
    QVBoxLayout* m_offerRows = nullptr;
    QLabel* m_saveMessage = nullptr;
};
