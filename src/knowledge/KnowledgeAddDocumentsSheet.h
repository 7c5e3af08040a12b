#pragma once

#include "design/KavoTheme.h"

#include <QDialog>
#include <QPointer>

class KnowledgeLibraryViewModel;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The one form that brings files, folders or a web page into the library. Every field edits the
// model's add-form state; "Add" hands the form to the model, which closes the sheet once the
// add has started. The sheet sends no request of its own. An add that did not start says why
// in the sheet, and a new folder outside the folders Kavo may read is asked about there.
class KnowledgeAddDocumentsSheet : public QDialog
{
    Q_OBJECT
public:
    static inline const QString kNewFolderKey = QStringLiteral("__new_folder__");

    explicit KnowledgeAddDocumentsSheet(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    QCheckBox* urlSwitch() const { return m_useURL; }
    QWidget* gapHint() const { return m_gapHint; }
    QLabel* gapSuggestedFolder() const { return m_gapCorpus; }
    QLineEdit* urlField() const { return m_url; }
    QLineEdit* pathField() const { return m_path; }
    QLabel* itemsSelected() const { return m_itemsSelected; }
    QPushButton* chooseButton() const { return m_choose; }
    QLabel* profileHint() const { return m_profileHint; }
    QComboBox* targetPicker() const { return m_target; }
    QLineEdit* folderNameField() const { return m_folderName; }
    QToolButton* optionsToggle() const { return m_optionsToggle; }
    QWidget* options() const { return m_options; }
    QAbstractButton* profileButton(const QString& profile) const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* addButton() const { return m_add; }
    QLabel* failureLabel() const { return m_failure; }
    QFrame* outsideOffer() const { return m_offer; }
    QLabel* outsideOfferTitle() const { return m_offerTitle; }
    QLabel* outsideOfferMessage() const { return m_offerMessage; }
    QPushButton* outsideOfferDontAddButton() const { return m_offerDontAdd; }
    QPushButton* outsideOfferAddButton() const { return m_offerAdd; }
    void setTheme(const KavoTheme& theme);

private:
    void refresh();
    void fitToContents();
    void useURLToggled(bool on);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    bool m_refreshing = false;
    QLabel* m_title;
    QCheckBox* m_useURL;
    QWidget* m_gapHint;
    QLabel* m_gapTitle;
    QLabel* m_gapQuery;
    QLabel* m_gapCorpus;
    QLineEdit* m_url;
    QWidget* m_files;
    QLineEdit* m_path;
    QLabel* m_itemsSelected;
    QPushButton* m_choose;
    QLabel* m_profileHint;
    QComboBox* m_target;
    QLabel* m_folderNameLabel;
    QLineEdit* m_folderName;
    QToolButton* m_optionsToggle;
    QWidget* m_options;
    QButtonGroup* m_profiles;
    QLabel* m_optionsHelp;
    QLabel* m_privacy;
    QLabel* m_privacyIcon;
    QLabel* m_failure;
    QFrame* m_offer;
    QLabel* m_offerIcon;
    QLabel* m_offerTitle;
    QLabel* m_offerMessage;
    QPushButton* m_offerDontAdd;
    QPushButton* m_offerAdd;
    QPushButton* m_cancel;
    QPushButton* m_add;
    // "Adding…" kept its keys while the add started.
    bool m_addLooksBusy = false;
};
