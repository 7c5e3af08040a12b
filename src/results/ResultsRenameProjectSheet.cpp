#include "results/ResultsRenameProjectSheet.h"

#include "design/BusyBar.h"
#include "design/KavoTheme.h"
#include "design/WidgetPalette.h"
#include "results/ResultsSession.h"
#include "text/GraphemeText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

QString renameSheetText(const char* text)
{
    return QCoreApplication::translate("ResultsRenameProjectSheet", text);
}

} // namespace

ResultsRenameProjectSheet::ResultsRenameProjectSheet(ResultsSession* session, std::function<bool()> isBusy,
                                                     QWidget* parent)
    : QDialog(parent), m_session(session), m_isBusy(std::move(isBusy)), m_title(new QLineEdit(this)),
      m_message(new QLabel(this)), m_progress(makeBusyBar(this)), m_cancel(new QPushButton(this)),
      m_rename(new QPushButton(this))
{
    setObjectName(QStringLiteral("ResultsRenameProjectSheet"));
    setWindowTitle(renameSheetText("Rename Project"));
    setMinimumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* heading = new QLabel(renameSheetText("Rename Project"), this);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    m_title->setPlaceholderText(renameSheetText("Title"));
    column->addWidget(m_title);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    QFont caption = m_message->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_message->setFont(caption);
    setPaletteColor(m_message, QPalette::WindowText, QColor(0xFF, 0x95, 0x00));
    column->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    m_cancel->setText(renameSheetText("Cancel"));
    m_cancel->setAutoDefault(false);
    m_rename->setText(renameSheetText("Rename"));
    m_rename->setDefault(true);
    m_progress->setMaximumWidth(60);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_progress);
    buttons->addWidget(m_rename);
    column->addLayout(buttons);

    connect(m_title, &QLineEdit::textChanged, this, [this] {
        if (!m_settingDraft)
            m_edited = true;
        refresh();
    });
    connect(m_title, &QLineEdit::returnPressed, this, [this] {
        if (m_rename->isEnabled())
            m_rename->click();
    });
    connect(m_cancel, &QPushButton::clicked, this, &ResultsRenameProjectSheet::cancelRequested);
    connect(m_rename, &QPushButton::clicked, this, [this] { emit renameRequested(m_title->text()); });
    if (m_session)
        connect(m_session, &ResultsSession::sessionChanged, this, &ResultsRenameProjectSheet::refresh);
    refresh();
}

QString ResultsRenameProjectSheet::draft() const
{
    return m_title->text();
}

void ResultsRenameProjectSheet::setDraft(const QString& title)
{
    m_settingDraft = true;
    m_title->setText(title);
    m_settingDraft = false;
    m_edited = false;
    refresh();
}

bool ResultsRenameProjectSheet::isDraftAcceptable(const QString& draft)
{
    const QString trimmed = draft.trimmed();
    return !trimmed.isEmpty() && GraphemeText::countUpTo(trimmed, ResultsSession::kRenameTitleLimit + 1)
                                     <= ResultsSession::kRenameTitleLimit;
}

QString ResultsRenameProjectSheet::messageFor(const QString& draft, const std::optional<QString>& renameError)
{
    if (GraphemeText::countUpTo(draft.trimmed(), ResultsSession::kRenameTitleLimit + 1) > ResultsSession::kRenameTitleLimit)
        return ResultsSession::renameTitleTooLongText();
    return renameError.value_or(QString());
}

void ResultsRenameProjectSheet::refresh()
{
    const bool renaming = m_session && m_session->isRenamingProject();
    const QString message = messageFor(m_title->text(), m_session ? m_session->renameError() : std::nullopt);
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    m_progress->setVisible(renaming);
    const bool busy = m_isBusy ? m_isBusy() : renaming;
    m_rename->setEnabled(!busy && isDraftAcceptable(m_title->text()));
}

void ResultsRenameProjectSheet::reject()
{
    // Escape is the Cancel key: it always works, also while a rename runs.
    emit cancelRequested();
}

void ResultsRenameProjectSheet::closeEvent(QCloseEvent* event)
{
    // The window's own close button cannot dismiss the sheet while a rename runs.
    if (m_session && m_session->isRenamingProject()) {
        event->ignore();
        return;
    }
    event->ignore();
    emit cancelRequested();
}
