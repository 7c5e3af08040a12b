#pragma once

#include "trust/AboutYouDocument.h"

#include <QPointer>
#include <QWidget>

class AboutYouViewModel;
class QLineEdit;
class QPushButton;

// One ordinary section of the profile, corrected in place: a field per line (each change goes to
// the model, Return saves), a remove button per line, an add row, and the subsections' lines
// indented below. It keeps only its add field's text; the model owns the document.
class AboutYouSectionView : public QWidget
{
    Q_OBJECT
public:
    AboutYouSectionView(AboutYouViewModel* model, AboutYouDocument::Section section, QWidget* parent = nullptr);

    const AboutYouDocument::Section& section() const { return m_section; }
    QLineEdit* addField() const { return m_addField; }
    QPushButton* addButton() const { return m_addButton; }

private:
    void runAdd();

    QPointer<AboutYouViewModel> m_model;
    AboutYouDocument::Section m_section;
    QLineEdit* m_addField = nullptr;
    QPushButton* m_addButton = nullptr;
};
