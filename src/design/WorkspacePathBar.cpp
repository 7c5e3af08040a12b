#include "design/WorkspacePathBar.h"

#include "design/KavoFonts.h"
#include "design/MenuStaysInWindow.h"
#include "design/MenuToolButton.h"
#include "design/SymbolIcon.h"
#include "platform/FileReveal.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

KAVO_LOGGING_CATEGORY(lcWorkspacePathBar, "WorkspacePathBar")

namespace {

QFont pathBarFont(bool monospaced)
{
    QFont font = monospaced ? KavoFonts::monospaced() : QApplication::font();
    font.setPointSizeF(std::max(7.0, QApplication::font().pointSizeF() - 1.5));
    return font;
}

QString chooseFolderWithDialog(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QObject::tr("Use Workspace"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

WorkspacePathBar::WorkspacePathBar(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_chooseFolder(&chooseFolderWithDialog)
{
    setObjectName(QStringLiteral("WorkspacePathBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);

    m_glyph = new QLabel(this);
    row->addWidget(m_glyph);

    m_pathButton = new QToolButton(this);
    m_pathButton->setObjectName(QStringLiteral("workspacePathButton"));
    m_pathButton->setAutoRaise(true);
    m_pathButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pathButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_pathButton, &QToolButton::clicked, this, &WorkspacePathBar::revealInFinder);
    row->addWidget(m_pathButton, 1, Qt::AlignLeft);
    row->addStretch(0);

    auto* menuButton = new MenuToolButton(this);
    m_menuButton = menuButton;
    m_menuButton->setObjectName(QStringLiteral("workspaceMenuButton"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setIcon(SymbolIcon::icon(QStringLiteral("ellipsis.circle")));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setMenuArrowHidden(true);
    auto* menu = new QMenu(m_menuButton);
    menu->addAction(tr("Change Workspace…"), this, &WorkspacePathBar::chooseWorkspace);
    menu->addAction(tr("Show in File Manager"), this, &WorkspacePathBar::revealInFinder);
    menu->addAction(tr("Copy Path"), this, &WorkspacePathBar::copyPath);
    menu->addSeparator();
    menu->addAction(tr("Clear Workspace"), this, &WorkspacePathBar::clearWorkspace)->setObjectName(QStringLiteral("destructive"));
    m_menuButton->setMenu(menu);
    // The button ends the bar at the window's edge: its menu opens towards the window.
    MenuStaysInWindow::install(menu, m_menuButton);
    row->addWidget(m_menuButton);

    m_defaults.observe(QString::fromLatin1(pathKey), this, [this] { refresh(); });
    refresh();
}

QString WorkspacePathBar::abbreviatedPath(const QString& path, const QString& homePath)
{
    QString result = path;
    if (!homePath.isEmpty())
        result.replace(homePath, QStringLiteral("~"));
    const QStringList parts = result.split(QLatin1Char('/')); // keeps empty parts
    if (parts.size() < 4)
        return result;
    return QStringLiteral("…/") + parts.at(parts.size() - 2) + QLatin1Char('/') + parts.constLast();
}

QString WorkspacePathBar::workspacePath() const
{
    return m_defaults.stringValue(QString::fromLatin1(pathKey));
}

// The bar's fonts and glyph are made when it first shows: most chats have no workspace, and the
// smaller and monospaced fonts cost their font files and caches.
void WorkspacePathBar::applyLook()
{
    if (m_lookApplied)
        return;
    m_lookApplied = true;
    const int glyphSize = QFontMetrics(pathBarFont(false)).height();
    m_glyph->setPixmap(SymbolIcon::pixmap(QStringLiteral("folder.fill"), palette().color(QPalette::PlaceholderText),
        glyphSize, devicePixelRatioF()));
    m_pathButton->setFont(pathBarFont(true));
}

void WorkspacePathBar::refresh()
{
    const QString path = workspacePath();
    // A path of blanks still counts as set.
    if (!path.isEmpty())
        applyLook();
    setVisible(!path.isEmpty());
    m_pathButton->setText(abbreviatedPath(path, QDir::homePath()));
    m_pathButton->setToolTip(path);
    m_pathButton->setAccessibleName(tr("Workspace: ") + path);
    m_menuButton->setToolTip(QString());
}

void WorkspacePathBar::revealInFinder()
{
    const QString trimmed = workspacePath().trimmed();
    if (trimmed.isEmpty()) {
        qCDebug(lcWorkspacePathBar) << "Show in File Manager skipped: empty workspace path";
        return;
    }
    if (!QFileInfo::exists(trimmed)) {
        qCCritical(lcWorkspacePathBar) << "Show in File Manager failed: path does not exist";
        return;
    }
    FileReveal::reveal(QFileInfo(trimmed).absoluteFilePath());
}

void WorkspacePathBar::chooseWorkspace()
{
    const QString chosen = m_chooseFolder ? m_chooseFolder(window()) : QString();
    if (chosen.isEmpty())
        return;
    m_defaults.setValue(QString::fromLatin1(pathKey), chosen);
    // The folder's bookmark is its canonical path; a folder that cannot be resolved keeps the old one.
    const QString canonical = QFileInfo(chosen).canonicalFilePath();
    if (!canonical.isEmpty())
        m_defaults.setValue(QString::fromLatin1(bookmarkKey), canonical);
}

void WorkspacePathBar::copyPath()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(workspacePath());
}

void WorkspacePathBar::clearWorkspace()
{
    m_defaults.setValue(QString::fromLatin1(pathKey), QString());
    m_defaults.remove(QString::fromLatin1(bookmarkKey));
}

void WorkspacePathBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlphaF(0.08f);
    painter.fillRect(rect(), tint);
}
