#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeSearchScope.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class InlineSpinner;
class KnowledgeLibraryViewModel;
class PaperTextFieldStyle;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolButton;

// The library's search box: the query field with its clear button and busy indicator, the
// scope picker while the search panel is pinned, and a Retry row when search setup gave up.
// All state lives in the view model; the field edits it and starts its operations.
class KnowledgeUnifiedSearchField : public QWidget
{
    Q_OBJECT
public:
    // Posted by the library's hidden Ctrl+L shortcut; the field then takes keyboard focus.
    static inline const QString focusNotification = QStringLiteral("kavo.focusKnowledgeUnifiedField");

    explicit KnowledgeUnifiedSearchField(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    QLineEdit* textField() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    InlineSpinner* busyIndicator() const { return m_spinner; }
    QTabBar* scopePicker() const { return m_scopes; }
    QWidget* warningRow() const { return m_warning; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* settingsButton() const { return m_settings; }

    static QString scopeTitle(KnowledgeSearchScope scope);
    void setTheme(const KavoTheme& theme);

private:
    void refresh();
    void submit();
    void clearQuery();
    void chooseScope(int index);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QLabel* m_glass;
    QLineEdit* m_field;
    PaperTextFieldStyle* m_fieldStyle;
    QToolButton* m_clear;
    InlineSpinner* m_spinner;
    QTabBar* m_scopes;
    QWidget* m_warning;
    QLabel* m_warningIcon;
    QLabel* m_warningText;
    QPushButton* m_retry;
    QPushButton* m_settings;
    KavoTheme m_theme = KavoTheme::standard();
    bool m_refreshing = false;
};
