#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

class AccessibleAnnouncement;
class KnowledgeLibraryViewModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Asks once whether files outside the folders Kavo may read are added this one time; shown
// while the model holds such an offer. The files stay where they are either way.
class KnowledgeOutsideFolderConsentCard : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeOutsideFolderConsentCard(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* message() const { return m_message; }
    QStringList namesShown() const;
    QPushButton* dontAddButton() const { return m_dontAdd; }
    QPushButton* addButton() const { return m_add; }
    void setTheme(const KavoTheme& theme);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void scheduleClearCheck();
    void keepClearOfFloatingPane();
    bool holdsTheKeys() const;
    void takeKeys();
    void giveKeysBack();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    KavoTheme m_theme = KavoTheme::standard();
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message;
    QWidget* m_names;
    QVBoxLayout* m_namesLayout;
    QPushButton* m_dontAdd;
    QPushButton* m_add;
    // The question is heard as it takes the keys.
    AccessibleAnnouncement* m_heard;
    bool m_asking = false;
    // The side pane was put away while this question shows.
    bool m_putPaneAway = false;
    // A new question not yet checked against a floating pane.
    bool m_clearCheckPending = false;
    // A new question not yet given the keys (it waits to be on screen).
    bool m_takeKeysPending = false;
    // Where the keys were when the question took them.
    QPointer<QWidget> m_keysBefore;
};
