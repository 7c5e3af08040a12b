#include "trust/MightBeTheSameView.h"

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

MightBeTheSameView::MightBeTheSameView(AboutYouViewModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("MightBeTheSameView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    connect(model, &AboutYouViewModel::overlapsChanged, this, &MightBeTheSameView::scheduleRebuild);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    rebuild();
}

QList<AboutYouOverlapCluster> MightBeTheSameView::visibleClusters(const QList<AboutYouOverlapCluster>& clusters,
                                                                  const QSet<QString>& dismissed)
{
    QList<AboutYouOverlapCluster> visible;
    for (const AboutYouOverlapCluster& cluster : clusters) {
        if (!dismissed.contains(cluster.id()) && !cluster.drop.isEmpty())
            visible.append(cluster);
    }
    return visible;
}

void MightBeTheSameView::scheduleRebuild()
{
    // A button of a card may be what changed the list: the cards go after its click has ended.
    m_rebuildLater.schedule();
}

void MightBeTheSameView::rebuild()
{
    clearLayoutLater(m_layout);
    const QList<AboutYouOverlapCluster> clusters =
        m_model ? visibleClusters(m_model->overlapClusters(), m_model->dismissedOverlapIDs()) : QList<AboutYouOverlapCluster>();
    setVisible(!clusters.isEmpty());
    if (clusters.isEmpty())
        return;
    m_layout->addWidget(makeTrustLabel(tr("Might be the same"), AboutYouStyle::headline(font()), this));
    m_layout->addWidget(AboutYouStyle::secondaryLabel(
        tr("These look like two records of one fact. Remove the extra, or keep both."), KavoFonts::caption(font()), this));
    for (const AboutYouOverlapCluster& cluster : clusters) {
        auto* card = new TrustPlate(8, this);
        card->setObjectName(QStringLiteral("AboutYouOverlapCard"));
        card->setFill(AboutYouStyle::cardFill(ThemeLookup::currentTheme()));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        QLabel* keep = makeTrustLabel(cluster.keep.text, KavoFonts::callout(font()), card);
        keep->setWordWrap(true);
        column->addWidget(keep);
        column->addWidget(AboutYouStyle::secondaryLabel(tr("Keep"), KavoFonts::caption2(font()), card));
        const QString clusterID = cluster.id();
        for (const AboutYouOverlapLine& line : cluster.drop) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            QLabel* text = makeTrustLabel(line.text, KavoFonts::callout(font()), card);
            text->setWordWrap(true);
            auto* remove = new QPushButton(tr("Remove"), card);
            auto* keepBoth = new QPushButton(tr("Keep both"), card);
            for (QPushButton* button : {remove, keepBoth})
                button->setFont(KavoFonts::caption(font()));
            const QString lineText = line.text;
            connect(remove, &QPushButton::clicked, this, [this, lineText] {
                if (m_model)
                    m_model->removeOverlapLine(lineText);
            });
            connect(keepBoth, &QPushButton::clicked, this, [this, clusterID] {
                if (m_model)
                    m_model->dismissOverlap(clusterID);
            });
            row->addWidget(text, 1, Qt::AlignTop);
            row->addWidget(remove, 0, Qt::AlignTop);
            row->addWidget(keepBoth, 0, Qt::AlignTop);
            column->addLayout(row);
        }
        m_layout->addWidget(card);
    }
    restyle();
}

void MightBeTheSameView::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    for (TrustPlate* plate : findChildren<TrustPlate*>())
        plate->setFill(AboutYouStyle::cardFill(theme));
    AboutYouStyle::restyleSecondary(this, theme);
}
