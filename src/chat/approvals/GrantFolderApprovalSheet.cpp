#include "chat/approvals/GrantFolderApprovalSheet.h"

#include "app/DialogFolderGrantPrompter.h"
#include "chat/approvals/GrantFolderApprovalFlow.h"
#include "design/BusyBar.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>

namespace {

// The path on at most two lines, cut in the middle when longer.
QString twoLineMiddleElided(const QString& path, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(path) <= width * 2)
        return path;
    return metrics.elidedText(path, Qt::ElideMiddle, width * 2);
}

} // namespace

GrantFolderApprovalSheet::GrantFolderApprovalSheet(BackendEndpoint* backend, PendingGrantFolder offer,
                                                   std::function<void(const QString&)> onChoice, QWidget* parent,
                                                   FolderGrantPrompter* prompter)
    : QDialog(parent)
{
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(offer.title);
    setMinimumWidth(380);
    if (!prompter)
        prompter = new DialogFolderGrantPrompter(this, this);
    m_flow = new GrantFolderApprovalFlow(backend, prompter, offer, std::move(onChoice), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    m_title = new QLabel(offer.title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    m_message = new QLabel(offer.message, this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setVisible(!offer.message.isEmpty());
    layout->addWidget(m_message);

    QFont pathFont = KavoFonts::monospaced();
    pathFont.setPointSizeF(font().pointSizeF() * 0.92);
    m_path = new QLabel(this);
    m_path->setTextFormat(Qt::PlainText);
    m_path->setFont(pathFont);
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setText(twoLineMiddleElided(offer.path, pathFont, 340));
    m_path->setToolTip(offer.path);
    layout->addWidget(m_path);

    auto* row = new QHBoxLayout;
    m_deny = new QPushButton(QStringLiteral("Don't Allow"), this);
    m_deny->setAutoDefault(false);
    row->addWidget(m_deny);
    row->addStretch(1);
    m_progress = makeBusyBar(QSize(48, 10), this);
    row->addWidget(m_progress);
    m_choose = new QPushButton(QStringLiteral("Choose Folder…"), this);
    m_choose->setDefault(true);
    m_choose->setAutoDefault(true);
    m_choose->setToolTip(QStringLiteral("Opens a panel; choosing the folder is what grants access."));
    m_choose->setMinimumHeight(30);
    row->addWidget(m_choose);
    layout->addLayout(row);

    // Return at open is "Choose Folder…": the keys start on it, since Return presses whichever
    // button holds them and "Don't Allow" would otherwise, being first.
    m_choose->setFocus(Qt::OtherFocusReason);
    connect(m_deny, &QPushButton::clicked, m_flow, &GrantFolderApprovalFlow::deny);
    connect(m_choose, &QPushButton::clicked, m_flow, &GrantFolderApprovalFlow::chooseFolder);
    connect(m_flow, &GrantFolderApprovalFlow::inProgressChanged, this, &GrantFolderApprovalSheet::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        for (QLabel* label : {m_message, m_path}) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, theme.ink.secondary);
            label->setPalette(palette);
        }
    });
    refresh();
}

void GrantFolderApprovalSheet::reject()
{
    // Escape is "Don't Allow"; the sheet itself goes when the request is cleared.
    if (m_flow->inProgress())
        return;
    m_flow->deny();
}

void GrantFolderApprovalSheet::refresh()
{
    const bool busy = m_flow->inProgress();
    m_deny->setEnabled(!busy);
    m_choose->setEnabled(!busy);
    m_progress->setVisible(busy);
}
