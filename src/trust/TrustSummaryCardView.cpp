#include "trust/TrustSummaryCardView.h"

#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QVBoxLayout>

TrustSummaryCardView::TrustSummaryCardView(ActivityViewModel* activity, QWidget* parent)
    : QWidget(parent), m_activity(activity)
{
    setObjectName(QStringLiteral("TrustSummaryCardView"));
    auto* title = new QLabel(tr("System status"), this);
    title->setTextFormat(Qt::PlainText);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    auto* note = new QLabel(tr("Informational; not a complete security audit."), this);
    note->setTextFormat(Qt::PlainText);
    note->setFont(KavoFonts::caption2(font()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(title);
    layout->addWidget(note);
    ThemeController::bindTheme(this, [title, note](const KavoTheme& theme) {
        setTextColor(title, theme.ink.primary);
        setTextColor(note, theme.ink.secondary);
    });
}
