#include "trust/NotAboutMeView.h"

#include "design/KavoFonts.h"
#include "design/SymbolToolButton.h"
#include "design/ThemeLookup.h"
#include "text/GraphemeText.h"
#include "trust/AboutYouDocument.h"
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

const QString kExcludedMarker = QStringLiteral(" _(excluded ");

QString notAboutMeSpacesTrimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
        ++start;
    while (end > start && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')))
        --end;
    return text.mid(start, end - start);
}

bool notAboutMeIsLeadIn(const QString& line)
{
    QString text = line.trimmed();
    while (text.startsWith(QLatin1Char('_')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('_')))
        text.chop(1);
    return text.toLower().startsWith(QLatin1String("things kavo got wrong"));
}

} // namespace

QStringList NotAboutMeView::excludedLines(const AboutYouDocument& document)
{
    QStringList lines;
    if (const std::optional<AboutYouDocument::Section> section = document.notAboutMeSection()) {
        for (const QString& line : section->items) {
            if (!notAboutMeIsLeadIn(line))
                lines.append(line);
        }
    }
    return lines;
}

QStringList NotAboutMeView::offLimitsLines(const AboutYouDocument& document)
{
    if (const std::optional<AboutYouDocument::Section> section = document.notAboutMeSection()) {
        for (const AboutYouDocument::Section& subsection : section->subsections) {
            if (subsection.heading.compare(QLatin1String("Off limits"), Qt::CaseInsensitive) == 0)
                return subsection.items;
        }
    }
    return {};
}

QString NotAboutMeView::displayText(const QString& line)
{
    const qsizetype position = line.indexOf(kExcludedMarker, 0, Qt::CaseInsensitive);
    if (position < 0)
        return line;
    return notAboutMeSpacesTrimmed(line.left(position));
}

bool NotAboutMeView::canAdd(const QString& text)
{
    return GraphemeText::countUpTo(notAboutMeSpacesTrimmed(text), 3) >= 3;
}

NotAboutMeView::NotAboutMeView(AboutYouViewModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("NotAboutMeView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new TrustPlate(10, this);
    outer->addWidget(m_card);
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addWidget(makeTrustLabel(tr("Not about me"), AboutYouStyle::headline(font()), m_card));
    layout->addWidget(AboutYouStyle::secondaryLabel(
        tr("Kavo will never record these again, in these words or any others \u2014 and it won't say them back to you "
           "either."),
        KavoFonts::caption(font()), m_card));
    m_statementRows = new QVBoxLayout;
    m_statementRows->setSpacing(6);
    layout->addLayout(m_statementRows);

    auto makeAddRow = [this, layout](const QString& placeholder, const QString& buttonText, bool offLimits,
                                     QLineEdit*& field, QPushButton*& button) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        field = new QLineEdit(m_card);
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(placeholder);
        button = new QPushButton(buttonText, m_card);
        button->setEnabled(false);
        QLineEdit* edit = field;
        QPushButton* add = button;
        connect(edit, &QLineEdit::textChanged, add, [add](const QString& text) { add->setEnabled(canAdd(text)); });
        connect(edit, &QLineEdit::returnPressed, this, [this, edit, offLimits] { runAdd(edit, offLimits); });
        connect(add, &QPushButton::clicked, this, [this, edit, offLimits] { runAdd(edit, offLimits); });
        row->addWidget(edit, 1);
        row->addWidget(add);
        layout->addLayout(row);
    };
    makeAddRow(tr("Something Kavo should never conclude…"), tr("Never again"), false, m_exclusionField, m_neverAgain);

    QLabel* offLimits = makeTrustLabel(tr("Off limits"), AboutYouStyle::subheadlineSemibold(font()), m_card);
    offLimits->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(offLimits);
    layout->addWidget(AboutYouStyle::secondaryLabel(tr("Whole subjects to stay away from."), KavoFonts::caption(font()), m_card));
    m_subjectRows = new QVBoxLayout;
    m_subjectRows->setSpacing(6);
    layout->addLayout(m_subjectRows);
    makeAddRow(tr("A subject to leave alone…"), tr("Add"), true, m_offLimitsField, m_offLimitsAdd);

    connect(model, &AboutYouViewModel::documentChanged, this, &NotAboutMeView::scheduleRebuild);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    rebuildRows();
}

void NotAboutMeView::scheduleRebuild()
{
    m_rebuildLater.schedule();
}

void NotAboutMeView::rebuildRows()
{
    for (QVBoxLayout* rows : {m_statementRows, m_subjectRows}) {
        while (QLayoutItem* item = rows->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    }
    if (!m_model)
        return;
    fillRows(m_statementRows, excludedLines(m_model->document()), false);
    fillRows(m_subjectRows, offLimitsLines(m_model->document()), true);
}

void NotAboutMeView::fillRows(QVBoxLayout* layout, const QStringList& lines, bool offLimits)
{
    for (const QString& line : lines) {
        const QString shown = displayText(line);
        auto* row = new QWidget(m_card);
        row->setObjectName(offLimits ? QStringLiteral("AboutYouOffLimitsRow") : QStringLiteral("AboutYouExclusionRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        QLabel* text = makeTrustLabel(shown, KavoFonts::callout(font()), row);
        text->setWordWrap(true);
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        setToolButtonSymbol(remove, QStringLiteral("minus.circle"), QStringLiteral("−"));
        remove->setToolTip(tr("Remove from this list"));
        remove->setAccessibleName(tr("Remove from this list"));
        connect(remove, &QToolButton::clicked, this, [this, shown, offLimits] {
            if (m_model)
                m_model->restoreExclusion(shown, offLimits);
        });
        h->addWidget(text, 1);
        h->addWidget(remove);
        layout->addWidget(row);
    }
}

void NotAboutMeView::runAdd(QLineEdit* field, bool offLimits)
{
    const QString text = field->text().trimmed();
    field->clear();
    if (m_model && GraphemeText::countUpTo(text, 3) >= 3)
        m_model->exclude(text, offLimits);
}

void NotAboutMeView::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_card->setFill(AboutYouStyle::cardFill(theme));
    AboutYouStyle::restyleSecondary(this, theme);
}
