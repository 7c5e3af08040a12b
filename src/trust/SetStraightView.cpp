#include "trust/SetStraightView.h"

#include "design/LayoutClearing.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "trust/AboutYouViewModel.h"
#include "trust/AboutYouViewStyle.h"
#include "trust/TrustWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SetStraightView::SetStraightView(AboutYouViewModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("SetStraightView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    connect(model, &AboutYouViewModel::correctionsChanged, this, &SetStraightView::scheduleRebuild);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { AboutYouStyle::restyleSecondary(this, theme); });
    rebuild();
}

void SetStraightView::scheduleRebuild()
{
    m_rebuildLater.schedule();
}

void SetStraightView::rebuild()
{
    clearLayoutLater(m_layout);
    if (!m_model)
        return;
    m_layout->addWidget(makeTrustLabel(tr("Set straight"), AboutYouStyle::headline(font()), this));
    m_layout->addWidget(AboutYouStyle::secondaryLabel(tr("Corrections you've made. Kavo treats these as the last word."),
                                                      KavoFonts::caption(font()), this));
    for (const AboutYouCorrection& correction : m_model->corrections()) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("AboutYouCorrectionRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* fact = makeTrustLabel(correction.correctedFact, KavoFonts::callout(font()), row);
        fact->setWordWrap(true);
        texts->addWidget(fact);
        if (!correction.subject.isEmpty())
            texts->addWidget(AboutYouStyle::secondaryLabel(correction.subject, KavoFonts::caption2(font()), row));
        auto* remove = new QPushButton(tr("Remove"), row);
        remove->setFont(KavoFonts::caption(font()));
        connect(remove, &QPushButton::clicked, this, [this, correction] {
            if (m_model)
                m_model->removeCorrection(correction);
        });
        line->addLayout(texts, 1);
        line->addWidget(remove, 0, Qt::AlignTop);
        m_layout->addWidget(row);
    }
}
