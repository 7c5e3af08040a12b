#pragma once

#include "design/LayoutClearing.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class AboutYouViewModel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TrustPlate;
struct AboutYouDocument;

// "Not about me": statements Kavo must never conclude and, under "Off limits", whole subjects.
// Both lists are read from the document's "Not about me" section; adding and removing are
// requests to the backend, after which the model reloads the document.
class NotAboutMeView : public QWidget
{
    Q_OBJECT
public:
    explicit NotAboutMeView(AboutYouViewModel* model, QWidget* parent = nullptr);

    // The section's lines without the "Things Kavo got wrong" lead-in, as they stand.
    static QStringList excludedLines(const AboutYouDocument& document);
    // The lines of its "Off limits" subsection.
    static QStringList offLimitsLines(const AboutYouDocument& document);
    // The line without its " _(excluded …" annotation.
    static QString displayText(const QString& line);
    // An add button's rule: at least 3 characters once spaces and tabs are trimmed.
    static bool canAdd(const QString& text);

    QLineEdit* exclusionField() const { return m_exclusionField; }
    QLineEdit* offLimitsField() const { return m_offLimitsField; }
    QPushButton* neverAgainButton() const { return m_neverAgain; }
    QPushButton* offLimitsAddButton() const { return m_offLimitsAdd; }

private:
    void scheduleRebuild();
    void rebuildRows();
    void fillRows(QVBoxLayout* layout, const QStringList& lines, bool offLimits);
    void runAdd(QLineEdit* field, bool offLimits);
    void restyle();

    QPointer<AboutYouViewModel> m_model;
    TrustPlate* m_card;
    QVBoxLayout* m_statementRows;
    QVBoxLayout* m_subjectRows;
    QLineEdit* m_exclusionField;
    QLineEdit* m_offLimitsField;
    QPushButton* m_neverAgain;
    QPushButton* m_offLimitsAdd;
    NextTurnRebuild m_rebuildLater{this, [this] { rebuildRows(); }};
};
