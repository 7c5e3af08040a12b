#include "trust/AboutYouSectionView.h"

#include "design/KavoFonts.h"
#include "design/SymbolToolButton.h"
#include "trust/AboutYouViewModel.h"
#include "trust/AboutYouViewStyle.h"
#include "trust/TrustWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Spaces and tabs only count as blank for the add button; line breaks do not.
bool aboutYouAddTextIsBlank(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
        ++start;
    while (end > start && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')))
        --end;
    return start == end;
}

} // namespace

AboutYouSectionView::AboutYouSectionView(AboutYouViewModel* model, AboutYouDocument::Section section, QWidget* parent)
    : QWidget(parent), m_model(model), m_section(std::move(section))
{
    setObjectName(QStringLiteral("AboutYouSectionView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeTrustLabel(m_section.heading, AboutYouStyle::headline(font()), this));

    const QUuid sectionID = m_section.id;
    for (int index = 0; index < m_section.items.size(); ++index) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* field = new AboutYouLineField(m_section.items.at(index), this);
        field->setAccessibleName(m_section.heading);
        connect(field, &AboutYouLineField::edited, this, [this, sectionID, index](const QString& text) {
            if (m_model)
                m_model->updateItem(sectionID, index, text);
        });
        connect(field, &AboutYouLineField::submitted, this, [this] {
            if (m_model)
                m_model->save();
        });
        auto* remove = new QToolButton(this);
        remove->setAutoRaise(true);
        setToolButtonSymbol(remove, QStringLiteral("minus.circle"), QStringLiteral("−"));
        remove->setToolTip(tr("Remove this line"));
        remove->setAccessibleName(tr("Remove this line"));
        connect(remove, &QToolButton::clicked, this, [this, sectionID, index] {
            if (m_model)
                m_model->removeItem(sectionID, index);
        });
        row->addWidget(field, 1);
        row->addWidget(remove, 0, Qt::AlignVCenter);
        layout->addLayout(row);
    }

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_addField = new QLineEdit(this);
    m_addField->setPlaceholderText(tr("Add…"));
    m_addField->setAccessibleName(tr("Add…"));
    m_addButton = new QPushButton(tr("Add"), this);
    m_addButton->setEnabled(false);
    connect(m_addField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_addButton->setEnabled(!aboutYouAddTextIsBlank(text)); });
    connect(m_addField, &QLineEdit::returnPressed, this, &AboutYouSectionView::runAdd);
    connect(m_addButton, &QPushButton::clicked, this, &AboutYouSectionView::runAdd);
    addRow->addWidget(m_addField, 1);
    addRow->addWidget(m_addButton);
    layout->addLayout(addRow);

    for (const AboutYouDocument::Section& subsection : m_section.subsections) {
        auto* block = new QVBoxLayout;
        block->setContentsMargins(12, 4, 0, 0);
        block->setSpacing(6);
        block->addWidget(makeTrustLabel(subsection.heading, AboutYouStyle::subheadlineSemibold(font()), this));
        const QUuid subsectionID = subsection.id;
        for (int index = 0; index < subsection.items.size(); ++index) {
            auto* field = new AboutYouLineField(subsection.items.at(index), this);
            field->setAccessibleName(subsection.heading);
            connect(field, &AboutYouLineField::edited, this, [this, sectionID, subsectionID, index](const QString& text) {
                if (m_model)
                    m_model->updateSubsectionItem(sectionID, subsectionID, index, text);
            });
            block->addWidget(field);
        }
        layout->addLayout(block);
    }
}

void AboutYouSectionView::runAdd()
{
    const QString text = m_addField->text();
    m_addField->clear();
    if (m_model)
        m_model->addItem(m_section.id, text);
}
