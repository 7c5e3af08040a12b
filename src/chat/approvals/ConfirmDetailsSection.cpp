#include "chat/approvals/ConfirmDetailsSection.h"

#include "chat/approvals/ApprovalTextRules.h"
#include "chat/approvals/ApprovalTextStyles.h"
#include "chat/approvals/CommandLinesView.h"
#include "chat/approvals/CommandSection.h"
#include "chat/approvals/ConfirmChangeRowView.h"
#include "design/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace ApprovalTextStyles;

namespace {

QWidget* group(const QString& identifier, int spacing, QWidget* parent, QVBoxLayout** layout)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(identifier);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    return plainLabel(text, subheadline(QFont::Medium), parent);
}

QLabel* secondaryMono(const QString& text, QWidget* parent, bool selectable)
{
    auto* label = plainLabel(text, caption(QFont::Normal, true), parent, selectable);
    setTextColor(label, secondary(parent));
    return label;
}

QWidget* symbolLine(const QString& identifier, const QString& symbol, const QString& glyph, const QColor& color,
                    const QString& text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(identifier);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = symbolLabel(symbol, glyph, color, callout(), line);
    auto* label = plainLabel(text, callout(), line);
    setTextColor(label, color);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return line;
}

} // namespace

ConfirmDetailsSection::ConfirmDetailsSection(const ConfirmDetailsModel& details, const QString& command,
                                             DocumentChangeRowView::PreviewHandler preview, QWidget* parent,
                                             const QList<CommandSecret>& secrets)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    if (!details.summary.isEmpty()) {
        auto* summary = plainLabel(details.summary, body(), this);
        summary->setObjectName(QStringLiteral("confirmDetailsSummary"));
        layout->addWidget(summary);
    }

    if (!details.changes.isEmpty()) {
        QVBoxLayout* rows = nullptr;
        layout->addWidget(group(QStringLiteral("confirmDetailsChanges"), 8, this, &rows));
        for (const ConfirmChangeRow& row : details.changes)
            rows->addWidget(new ConfirmChangeRowView(row, this));
        if (details.changesElided >= 1) {
            auto* more = plainLabel(elidedText(details.changesElided), caption(), this);
            setTextColor(more, secondary(this));
            rows->addWidget(more);
        }
    }

    if (!details.documents.isEmpty()) {
        QVBoxLayout* rows = nullptr;
        layout->addWidget(group(QStringLiteral("confirmDetailsDocuments"), 10, this, &rows));
        for (const DocumentChangeRow& row : details.documents)
            rows->addWidget(new DocumentChangeRowView(row, preview, this));
    }

    if (!details.files.isEmpty()) {
        QVBoxLayout* rows = nullptr;
        layout->addWidget(group(QStringLiteral("confirmDetailsFiles"), 4, this, &rows));
        rows->addWidget(heading(QStringLiteral("What it acts on:"), this));
        for (const QString& path : details.files) {
            auto* line = secondaryMono(path, this, false);
            line->setWordWrap(false);
            line->setToolTip(path);
            line->setText(line->fontMetrics().elidedText(path, Qt::ElideMiddle, 520));
            rows->addWidget(line);
        }
        if (details.filesElided >= 1) {
            auto* more = plainLabel(elidedText(details.filesElided), caption(), this);
            setTextColor(more, secondary(this));
            rows->addWidget(more);
        }
    }

    if (!details.preview.isEmpty()) {
        QVBoxLayout* rows = nullptr;
        layout->addWidget(group(QStringLiteral("confirmDetailsPreview"), 4, this, &rows));
        rows->addWidget(heading(QStringLiteral("What it would do:"), this));
        rows->addWidget(secondaryMono(details.preview, this, true));
    }

    if (details.reversible) {
        if (!details.reversibleNote.isEmpty())
            layout->addWidget(symbolLine(QStringLiteral("confirmDetailsReversible"), QStringLiteral("arrow.uturn.backward"), QStringLiteral("\u21A9"),
                                         secondary(this), details.reversibleNote, this));
    } else {
        const QString note = details.reversibleNote.isEmpty() ? QStringLiteral("This cannot be undone.") : details.reversibleNote;
        layout->addWidget(symbolLine(QStringLiteral("confirmDetailsIrreversible"), QStringLiteral("exclamationmark.triangle"), QStringLiteral("\u26A0"),
                                     orange(), note, this));
    }

    if (!command.isEmpty()) {
        auto* section = new CommandSection(QStringLiteral("Exactly what runs:"), command, secrets, this);
        section->setObjectName(QStringLiteral("confirmDetailsCommand"));
        section->lines()->setObjectName(QStringLiteral("confirmDetailsCommandText"));
        layout->addWidget(section);
    }
}

QString ConfirmDetailsSection::elidedText(int count)
{
    if (count < 1)
        return QString();
    return QStringLiteral("and ") + QString::number(count) + QStringLiteral(" more");
}
