#include "chat/approvals/DocumentChangeRowView.h"

#include "chat/approvals/ApprovalTextStyles.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "design/SymbolIcon.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ApprovalTextStyles;

namespace {

// One line, cut in the middle when it does not fit.
class MiddleElidedLabel : public QLabel
{
public:
    MiddleElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setToolTip(text);
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};

QString expandedTilde(const QString& path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

DocumentChangeRowView::DocumentChangeRowView(const DocumentChangeRow& row, PreviewHandler preview, QWidget* parent)
    : QWidget(parent)
    , m_row(row)
    , m_preview(std::move(preview))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* name = new MiddleElidedLabel(row.name.isEmpty() ? QStringLiteral("Document") : row.name, this);
    name->setObjectName(QStringLiteral("documentName"));
    name->setFont(subheadline(QFont::Medium));
    header->addWidget(name, 1, Qt::AlignBaseline);
    if (row.editCount >= 1) {
        auto* count = plainLabel(editCountText(row.editCount), caption(), this);
        count->setObjectName(QStringLiteral("documentEditCount"));
        count->setWordWrap(false);
        setTextColor(count, secondary(this));
        header->addWidget(count, 0, Qt::AlignBaseline);
    }
    if (m_preview && isPreviewablePath(row.stagedPath)) {
        auto* button = new QPushButton(QStringLiteral("Preview"), this);
        button->setObjectName(QStringLiteral("documentPreview"));
        button->setFlat(true);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, &DocumentChangeRowView::preview);
        header->addWidget(button, 0, Qt::AlignBaseline);
    }
    layout->addLayout(header);

    if (!row.before.isEmpty() || !row.after.isEmpty()) {
        auto* excerpt = new QHBoxLayout;
        excerpt->setSpacing(6);
        auto* before = plainLabel(row.before.isEmpty() ? QStringLiteral("\u2014") : row.before, caption(), this, true);
        before->setObjectName(QStringLiteral("documentBefore"));
        setTextColor(before, secondary(this));
        auto* arrow = symbolLabel(QStringLiteral("arrow.right"), QStringLiteral("\u2192"), tertiary(this), caption(), this);
        auto* after = plainLabel(row.after.isEmpty() ? QStringLiteral("\u2014") : row.after, caption(), this, true);
        after->setObjectName(QStringLiteral("documentAfter"));
        excerpt->addWidget(before, 1, Qt::AlignTop);
        excerpt->addWidget(arrow, 0, Qt::AlignTop);
        excerpt->addWidget(after, 1, Qt::AlignTop);
        layout->addLayout(excerpt);
    }
}

QString DocumentChangeRowView::editCountText(qint64 count)
{
    if (count < 1)
        return QString();
    if (count == 1)
        return QStringLiteral("1 change");
    return QString::number(count) + QStringLiteral(" changes");
}

bool DocumentChangeRowView::isPreviewablePath(const QString& stagedPath)
{
    const QString trimmed = stagedPath.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QString expanded = expandedTilde(trimmed);
    if (!QDir::isAbsolutePath(expanded))
        return false;
    const QString kavoHome = ShellConfirmPoller::resolvedPath(QDir::homePath() + QStringLiteral("/.kavo"));
    const QString resolved = ShellConfirmPoller::resolvedPath(expanded);
    return resolved != kavoHome && ShellConfirmPoller::isInsideFolder(resolved, kavoHome);
}

void DocumentChangeRowView::preview()
{
    if (!m_preview || !isPreviewablePath(m_row.stagedPath))
        return;
    m_preview({QUrl::fromLocalFile(expandedTilde(m_row.stagedPath.trimmed()))});
}
