#include "trust/RecentlyLearnedStrip.h"

#include "design/LayoutClearing.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "trust/AboutYouViewModel.h"
#include "trust/AboutYouViewStyle.h"
#include "trust/TrustWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RecentlyLearnedStrip::RecentlyLearnedStrip(AboutYouViewModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_cards(new QVBoxLayout)
{
    setObjectName(QStringLiteral("RecentlyLearnedStrip"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeTrustLabel(tr("Recently learned"), AboutYouStyle::headline(font()), this));
    layout->addWidget(AboutYouStyle::secondaryLabel(
        tr("Kavo added these on its own. Nothing here is waiting on you \u2014 this is just so you can see it."),
        KavoFonts::caption(font()), this));
    m_cards->setSpacing(8);
    layout->addLayout(m_cards);
    connect(model, &AboutYouViewModel::recentChanged, this, &RecentlyLearnedStrip::scheduleRebuild);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    rebuild();
}

QString RecentlyLearnedStrip::sectionLabel(const AboutYouRecentEntry& entry)
{
    return entry.sectionLabel.isEmpty() ? entry.section : entry.sectionLabel;
}

void RecentlyLearnedStrip::beginEditing(const AboutYouRecentEntry& entry)
{
    m_draft = entry.text;
    m_editing = entry;
    scheduleRebuild();
}

void RecentlyLearnedStrip::cancelEditing()
{
    m_editing.reset();
    scheduleRebuild();
}

void RecentlyLearnedStrip::saveEditing()
{
    if (!m_editing)
        return;
    const AboutYouRecentEntry entry = *m_editing;
    const QString text = m_draft.trimmed();
    m_editing.reset();
    scheduleRebuild();
    if (text.isEmpty() || text == entry.text || !m_model)
        return;
    m_model->rewordRecent(entry, text);
}

void RecentlyLearnedStrip::scheduleRebuild()
{
    m_rebuildLater.schedule();
}

void RecentlyLearnedStrip::rebuild()
{
    clearLayoutLater(m_cards);
    if (!m_model)
        return;
    for (const AboutYouRecentEntry& entry : m_model->recent())
        m_cards->addWidget(makeCard(entry));
    restyle();
}

QWidget* RecentlyLearnedStrip::makeCard(const AboutYouRecentEntry& entry)
{
    auto* card = new TrustPlate(8, this);
    card->setObjectName(QStringLiteral("AboutYouRecentCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto smallButton = [card, this](const QString& text) {
        auto* button = new QPushButton(text, card);
        button->setFont(KavoFonts::caption(font()));
        return button;
    };

    if (m_editing && m_editing->id == entry.id) {
        auto* field = new AboutYouLineField(m_draft, card);
        field->setAccessibleName(tr("Reword"));
        connect(field, &AboutYouLineField::edited, this, [this](const QString& text) { m_draft = text; });
        connect(field, &AboutYouLineField::submitted, this, &RecentlyLearnedStrip::saveEditing);
        column->addWidget(field);
        auto* row = new QHBoxLayout;
        QPushButton* save = smallButton(tr("Save"));
        save->setDefault(true);
        QPushButton* cancel = smallButton(tr("Cancel"));
        connect(save, &QPushButton::clicked, this, &RecentlyLearnedStrip::saveEditing);
        connect(cancel, &QPushButton::clicked, this, &RecentlyLearnedStrip::cancelEditing);
        row->addWidget(save);
        row->addWidget(cancel);
        row->addStretch(1);
        column->addLayout(row);
        return card;
    }

    QLabel* text = makeTrustLabel(entry.text, KavoFonts::callout(font()), card);
    text->setWordWrap(true);
    column->addWidget(text);
    if (!entry.note.isEmpty())
        column->addWidget(AboutYouStyle::secondaryLabel(entry.note, KavoFonts::caption(font()), card));
    if (entry.kind == QLatin1String("updated") && !entry.replaced.isEmpty())
        column->addWidget(AboutYouStyle::secondaryLabel(tr("replaced: ") + entry.replaced, KavoFonts::caption(font()), card));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    const QString label = sectionLabel(entry);
    if (!label.isEmpty())
        row->addWidget(AboutYouStyle::secondaryLabel(label, KavoFonts::caption2(font()), card));
    if (entry.provisional) {
        auto* tag = new TrustCapsuleLabel(card);
        tag->setObjectName(QStringLiteral("AboutYouUnconfirmedTag"));
        tag->setText(tr("Unconfirmed"));
        tag->setFont(KavoFonts::caption2(font()));
        tag->setInsets(QMargins(6, 1, 6, 1));
        row->addWidget(tag);
    }
    row->addStretch(1);
    if (entry.provisional) {
        QPushButton* confirm = smallButton(tr("That's right"));
        connect(confirm, &QPushButton::clicked, this, [this, entry] {
            if (m_model)
                m_model->confirmRecent(entry);
        });
        row->addWidget(confirm);
    }
    QPushButton* edit = smallButton(tr("Edit"));
    connect(edit, &QPushButton::clicked, this, [this, entry] { beginEditing(entry); });
    QPushButton* remove = smallButton(tr("Delete"));
    remove->setToolTip(tr("Won't be written back in these words"));
    connect(remove, &QPushButton::clicked, this, [this, entry] {
        if (m_model)
            m_model->forgetRecent(entry);
    });
    QPushButton* never = smallButton(tr("Never again"));
    never->setToolTip(tr("Remove it and stop Kavo concluding this again, however it's worded"));
    connect(never, &QPushButton::clicked, this, [this, entry] {
        if (m_model)
            m_model->exclude(entry.text, false);
    });
    row->addWidget(edit);
    row->addWidget(remove);
    row->addWidget(never);
    column->addLayout(row);
    return card;
}

void RecentlyLearnedStrip::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    for (TrustPlate* plate : findChildren<TrustPlate*>())
        plate->setFill(AboutYouStyle::cardFill(theme));
    for (TrustCapsuleLabel* tag : findChildren<TrustCapsuleLabel*>())
        tag->setCapsuleColor(withAlpha(theme.ink.secondary, 0.15));
    AboutYouStyle::restyleSecondary(this, theme);
}
