#include "settings/MCPImportPreviewSheet.h"

#include "design/KavoFonts.h"
#include "design/LayoutClearing.h"
#include "settings/MCPPaneText.h"
#include "settings/MCPPrefsModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

MCPImportPreviewSheet::MCPImportPreviewSheet(MCPPrefsModel* model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(tr("Import Preview"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(640, 500);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addWidget(MCPPaneText::label(tr("Import Preview"), MCPPaneText::Style::Headline, this));
    m_empty = MCPPaneText::label(tr("No import preview available."), MCPPaneText::Style::Body, this);
    column->addWidget(m_empty);
    m_validation = MCPPaneText::label(QString(), MCPPaneText::Style::Body, this);
    column->addWidget(m_validation);
    m_details = new QWidget(this);
    m_detailsLayout = new QVBoxLayout(m_details);
    m_detailsLayout->setContentsMargins(0, 0, 0, 0);
    m_detailsLayout->setSpacing(6);
    column->addWidget(m_details);
    m_merged = new QPlainTextEdit(this);
    m_merged->setReadOnly(true);
    m_merged->setMinimumHeight(180);
    m_merged->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaptionPixelSize + 1));
    m_merged->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(m_merged, 1);

    auto* buttons = new QHBoxLayout();
    auto* close = new QPushButton(tr("Close"), this);
    m_recompute = new QPushButton(tr("Recompute"), this);
    m_apply = new QPushButton(tr("Apply to Editor"), this);
    m_apply->setDefault(true);
    buttons->addWidget(close);
    buttons->addStretch(1);
    buttons->addWidget(m_recompute);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_recompute, &QPushButton::clicked, model, &MCPPrefsModel::recomputeImportPreview);
    connect(m_apply, &QPushButton::clicked, model, &MCPPrefsModel::applyImportPreview);
    connect(this, &QDialog::finished, model, [model] { model->setShowImportPreview(false); });
    connect(model, &MCPPrefsModel::changed, this, &MCPImportPreviewSheet::refresh);
    refresh();
}

void MCPImportPreviewSheet::refresh()
{
    const MCPPrefsModel::State& state = m_model->state();
    const std::optional<MCPImportPreviewState>& preview = state.importPreview;
    m_empty->setVisible(!preview);
    MCPPaneText::setColor(m_empty, MCPPaneText::secondary());
    m_recompute->setEnabled(state.importSourcePath.has_value() && !state.isBusy());
    m_apply->setEnabled(preview.has_value());
    m_merged->setVisible(preview.has_value());
    const bool hasValidation = preview && preview->validationError && !preview->validationError->isEmpty();
    m_validation->setVisible(hasValidation);
    if (hasValidation)
        m_validation->setText(tr("Validation warning: ") + *preview->validationError);
    MCPPaneText::setColor(m_validation, MCPPaneText::orange());
    // The lists are rebuilt only for a new preview.
    QString key;
    if (preview) {
        key = preview->mergedText + u'\x1d' + preview->warnings.join(u'\x1e');
        for (const auto& conflict : preview->conflicts)
            key += u'\x1d' + QStringList(conflict.values()).join(u'\x1e');
    }
    if (key == m_shownMerged)
        return;
    m_shownMerged = key;
    clearLayoutLater(m_detailsLayout);
    if (!preview) {
        m_merged->clear();
        return;
    }
    m_merged->setPlainText(preview->mergedText);
    if (!preview->conflicts.isEmpty()) {
        m_detailsLayout->addWidget(MCPPaneText::label(tr("Conflicts"), MCPPaneText::Style::Headline, m_details));
        for (const QMap<QString, QString>& conflict : preview->conflicts) {
            m_detailsLayout->addWidget(MCPPaneText::label(conflict.value(QStringLiteral("server_id")), MCPPaneText::Style::Body, m_details));
            m_detailsLayout->addWidget(MCPPaneText::label(conflict.value(QStringLiteral("action")) + QStringLiteral(" → ")
                                                              + conflict.value(QStringLiteral("resolved_id")),
                                                          MCPPaneText::Style::Caption, m_details, MCPPaneText::secondary()));
        }
    }
    if (!preview->warnings.isEmpty()) {
        m_detailsLayout->addWidget(MCPPaneText::label(tr("Warnings"), MCPPaneText::Style::Headline, m_details));
        for (const QString& warning : preview->warnings) {
            m_detailsLayout->addWidget(
                MCPPaneText::label(QStringLiteral("• ") + warning, MCPPaneText::Style::Caption, m_details, MCPPaneText::secondary()));
        }
    }
}
