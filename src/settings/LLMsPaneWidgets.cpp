#include "settings/LLMsPaneWidgets.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/BusyButtonFocus.h"
#include "platform/AccessibleAnnouncement.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/PreferenceHelpButton.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

QLabel* llmsInked(QLabel* label, LLMsInk ink)
{
    if (ink == LLMsInk::byCaller)
        return label;
    ThemeLookup::bindTheme(label, [label, ink](const KavoTheme& theme) {
        switch (ink) {
        case LLMsInk::byCaller: break;
        case LLMsInk::primary: setTextColor(label, theme.ink.primary); break;
        case LLMsInk::secondary: setTextColor(label, theme.ink.secondary); break;
        case LLMsInk::warning: setTextColor(label, theme.status.warn); break;
        case LLMsInk::ok: setTextColor(label, theme.status.ok); break;
        }
    });
    return label;
}

void llmsShowChecked(QAbstractButton* button, bool checked)
{
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
}

void llmsShowText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QLabel* llmsPaneCaption(const QString& text, QWidget* parent, LLMsInk ink)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::caption(label->font()));
    return llmsInked(label, ink);
}

QLabel* llmsSmallNote(QWidget* parent, LLMsInk ink)
{
    auto* label = new QLabel(parent);
    label->setFont(KavoFonts::caption2(label->font()));
    return llmsInked(label, ink);
}

QLabel* llmsHeading(const QString& text, QWidget* parent)
{
    auto* heading = new QLabel(text, parent);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(KavoFonts::callout(heading->font(), true));
    return heading;
}

QVBoxLayout* llmsColumn(QWidget* widget, int spacing)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QHBoxLayout* llmsRow(QWidget* widget, int spacing)
{
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

InlineSpinner* llmsSpinner(QWidget* parent, int side)
{
    auto* spinner = new InlineSpinner(parent);
    spinner->setFixedSize(side, side);
    return spinner;
}

QGroupBox* llmsPaneSection(const QString& title, QWidget* parent, const QString& helpTitle, const QString& helpDetail)
{
    // The heading is a plain-text row inside the box (titles hold "&", and some carry a help button).
    auto* box = new QGroupBox(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(llmsHeading(title, box), 0, Qt::AlignBaseline);
    header->addStretch(1);
    if (!helpTitle.isEmpty())
        header->addWidget(new PreferenceHelpButton(helpTitle, helpDetail, box));
    column->addLayout(header);
    return box;
}

QGroupBox* llmsFramedBox(const QString& title, QWidget* parent, int spacing)
{
    auto* box = new QGroupBox(title, parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(spacing);
    return box;
}

QVBoxLayout* llmsSectionLayout(QGroupBox* section)
{
    return static_cast<QVBoxLayout*>(section->layout());
}

LLMsCheckRow llmsAddCheckRow(QVBoxLayout* rows, QWidget* parent, const QString& idleText, const QString& busyText)
{
    LLMsCheckRow check{nullptr, nullptr, nullptr, idleText, busyText, nullptr};
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    check.button = new QPushButton(idleText, parent);
    row->addWidget(check.button);
    check.spinner = llmsSpinner(parent);
    row->addWidget(check.spinner);
    row->addStretch(1);
    rows->addLayout(row);
    check.result = llmsPaneCaption(QString(), parent);
    rows->addWidget(check.result);
    check.announcement = new AccessibleAnnouncement(check.result);
    return check;
}

void llmsShowCheck(const LLMsCheckRow& check, bool busy, const QString& result)
{
    // While the check runs the focus waits on the spinner beside the button.
    if (busy)
        check.spinner->setVisible(true);
    check.button->setText(busy ? check.busyText : check.idleText);
    BusyButtonFocus::setBusy(check.button, busy, check.spinner);
    llmsShowText(check.result, result);
    check.spinner->setVisible(busy);
    // The result of a run the user started is read out once, as it ends ("The server answered 401…").
    const char* const ran = "kavoCheckRan";
    if (busy) {
        check.result->setProperty(ran, true);
    } else if (check.result->property(ran).toBool()) {
        check.result->setProperty(ran, false);
        if (check.announcement)
            check.announcement->announce(result);
    }
}

void llmsRunOnClick(QPushButton* button, LLMsPrefsPaneModel* model, LLMsPrefsPaneModel::Operation operation)
{
    QObject::connect(button, &QPushButton::clicked, model, [model, operation] { model->runOperation(operation); });
}
