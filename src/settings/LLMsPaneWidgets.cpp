#include "settings/LLMsPaneWidgets.h"

#include "design/KavoFonts.h"
#include "settings/PreferenceHelpButton.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QLabel* llmsPaneCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::caption(label->font()));
    return label;
}

QGroupBox* llmsPaneSection(const QString& title, QWidget* parent, const QString& helpTitle, const QString& helpDetail)
{
    auto* box = new QGroupBox(helpTitle.isEmpty() ? title : QString(), parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    if (!helpTitle.isEmpty()) {
        // The header carries its help button, so it is a row of its own inside the box.
        auto* header = new QHBoxLayout;
        auto* heading = new QLabel(title, box);
        heading->setFont(KavoFonts::callout(heading->font(), true));
        header->addWidget(heading, 0, Qt::AlignBaseline);
        header->addStretch(1);
        header->addWidget(new PreferenceHelpButton(helpTitle, helpDetail, box));
        column->addLayout(header);
    }
    return box;
}

QVBoxLayout* llmsSectionLayout(QGroupBox* section)
{
    return static_cast<QVBoxLayout*>(section->layout());
}
