#include "knowledge/KnowledgeLibrarySheets.h"

#include "app/ModalDialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KnowledgeLibraryPlaceholderSheet::KnowledgeLibraryPlaceholderSheet(const QString& title, const QString& detail,
                                                                   const Frame& frame, QWidget* parent)
    : QDialog(parent)
    , m_title(new QLabel(title, this))
    , m_detail(new QLabel(detail, this))
{
    setWindowTitle(title);
    makeDialogModalOver(this, parent ? parent->window() : nullptr);
    setMinimumSize(frame.minimum);
    setMaximumSize(frame.maximum);
    resize(frame.ideal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    for (QLabel* label : {m_title, m_detail}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString KnowledgeLibraryPlaceholderSheet::titleText() const
{
    return m_title->text();
}

void KnowledgeLibraryPlaceholderSheet::setDetail(const QString& detail)
{
    m_detail->setText(detail);
}

QString KnowledgeLibraryPlaceholderSheet::detailText() const
{
    return m_detail->text();
}
