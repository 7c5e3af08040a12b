#include "vault/VaultLinkSuggestionSheet.h"

#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "vault/VaultGraphSheetModel.h"
#include "vault/VaultGraphSheetWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VaultLinkSuggestionSheet::VaultLinkSuggestionSheet(VaultGraphSheetModel* model, QString noteTitle,
                                                   std::function<void(const QString&)> openNote, QWidget* parent)
    : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("VaultLinkSuggestionSheet"));
    //: Vault link suggestions sheet title
    setWindowTitle(tr("Link suggestions"));
    setMinimumSize(420, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makeVaultGraphSectionTitle(tr("Link suggestions"), this));
    m_noteTitle = new QLabel(this);
    m_noteTitle->setTextFormat(Qt::PlainText);
    m_noteTitle->setFont(KavoFonts::caption(font()));
    titles->addWidget(m_noteTitle);
    header->addLayout(titles, 1);
    //: Vault link suggestions sheet close button
    auto* done = new QPushButton(tr("Done"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done, 0, Qt::AlignTop);
    layout->addLayout(header);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_status);
    m_list = new VaultGraphNoteList(std::move(openNote), this);
    layout->addWidget(m_list, 1);
    connect(model, &VaultGraphSheetModel::changed, this, &VaultLinkSuggestionSheet::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setTextColor(m_noteTitle, theme.ink.secondary);
        setTextColor(m_status, theme.ink.secondary);
    });
    setNoteTitle(noteTitle);
    refresh();
}

void VaultLinkSuggestionSheet::setNoteTitle(const QString& title)
{
    m_noteTitle->setText(title);
}

void VaultLinkSuggestionSheet::refresh()
{
    if (!m_model)
        return;
    m_list->clear();
    for (const VaultLinkSuggestionRow& row : m_model->suggestions()) {
        //: Vault link suggestion: the words both notes share
        const QString shared = row.sharedTerms.isEmpty() ? QString() : tr("Shares: %1").arg(row.sharedTerms.join(QStringLiteral(", ")));
        m_list->addNoteRow(row.noteId, row.title.trimmed().isEmpty() ? row.noteId : row.title, shared);
    }
    QString status;
    if (m_model->suggestionsLoading())
        //: Vault link suggestions loading
        status = tr("Looking for notes to link\u2026");
    else if (m_model->suggestionsError())
        status = *m_model->suggestionsError();
    else if (m_model->suggestions().isEmpty())
        //: Vault link suggestions: none
        status = tr("No suggestions for this note.");
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
}
