#include "settings/PluginApprovalSections.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/PluginSheetParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QStringList kPluginFilesystemLevels = {QStringLiteral("read_write"), QStringLiteral("read"), QStringLiteral("none")};

QFont approvalHeadline(const QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    return font;
}

QFont approvalMonospacedCaption(const QWidget* widget, bool bold = false)
{
    QFont font = pluginCodeFont(widget->font());
    font.setBold(bold);
    return font;
}

// A rounded box tinted with `fill`.
QFrame* approvalTintedBox(const QString& name, const QColor& fill, int radius, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; }")
                           .arg(name, fill.name(QColor::HexArgb))
                           .arg(radius));
    return box;
}

// Read-only monospaced text, as tall as its lines up to a limit.
QPlainTextEdit* approvalCodeText(const QString& text, const QColor& background, QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(approvalMonospacedCaption(parent));
    view->setPlainText(text);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: 6px; padding: 8px; }")
                            .arg(background.name(QColor::HexArgb)));
    const int lines = std::min(view->document()->blockCount(), 24);
    view->setFixedHeight(view->fontMetrics().lineSpacing() * std::max(lines, 1) + 28);
    return view;
}

// A disclosure row whose content is built the first time it opens.
QWidget* approvalDisclosure(const QString& title, const QString& trailing, const QColor& secondary,
                            std::function<QWidget*(QWidget*)> makeContent, QWidget* parent)
{
    auto* group = new QWidget(parent);
    QVBoxLayout* column = pluginColumnLayout(group, 4);
    auto* header = new QHBoxLayout;
    auto* toggle = new QToolButton(group);
    toggle->setCheckable(true);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setAutoRaise(true);
    toggle->setText(title);
    toggle->setFont(approvalMonospacedCaption(parent));
    header->addWidget(toggle);
    header->addStretch(1);
    if (!trailing.isEmpty())
        header->addWidget(pluginSheetText(trailing, KavoFonts::caption2(parent->font()), group, secondary));
    column->addLayout(header);
    auto content = std::make_shared<QWidget*>(nullptr);
    QObject::connect(toggle, &QToolButton::toggled, group, [group, column, toggle, content, makeContent](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        if (open && !*content) {
            *content = makeContent(group);
            column->addWidget(*content);
        }
        if (*content)
            (*content)->setVisible(open);
    });
    return group;
}

// The boolean in force for a permission; nothing when missing or not a boolean.
std::optional<bool> approvalEffectiveFlag(const PluginApprovalDetail& detail, const QString& key)
{
    const QJsonValue value = detail.effectivePermissions.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

// Whether the manifest asks for a boolean permission (only the boolean true counts).
bool approvalRequestsFlag(const PluginApprovalDetail& detail, const QString& key)
{
    return detail.manifestPermissions.value(key) == QJsonValue(true);
}

// A row of tinted capsules, one per permission.
QHBoxLayout* approvalChipRow(const QStringList& labels, const QColor& tint, int horizontalPadding, int verticalPadding,
                             QWidget* parent)
{
    QHBoxLayout* chips = pluginRowLayout(nullptr, 4);
    for (const QString& label : labels)
        chips->addWidget(pluginPill(label, KavoFonts::caption2(parent->font()), tint, withAlpha(tint, 0.12),
                                    verticalPadding, horizontalPadding, parent));
    chips->addStretch(1);
    return chips;
}

// A listing section's column: its title in bold, its caption, and `emptyText` when it lists nothing.
QWidget* approvalListSection(const QString& name, const QString& title, const QString& caption, const QString& emptyText,
                             bool empty, QWidget* parent, QVBoxLayout*& column)
{
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    auto* section = new QWidget(parent);
    section->setObjectName(name);
    column = pluginColumnLayout(section, 8);
    column->addWidget(pluginSheetText(title, approvalHeadline(parent), section));
    column->addWidget(pluginSheetText(caption, KavoFonts::caption(parent->font()), section, secondary));
    if (empty)
        column->addWidget(pluginSheetText(emptyText, KavoFonts::callout(parent->font()), section, secondary));
    return section;
}

} // namespace

QString pluginFilesystemLevel(const QJsonValue& level)
{
    if (level.isUndefined() || level.isNull())
        return QStringLiteral("none");
    if (level.isString())
        return level.toString();
    // Any other value is a level Kavo does not know: shown as it came, never as "None".
    const QByteArray wrapped = QJsonDocument(QJsonArray{level}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString pluginManifestFilesystemLevel(const PluginApprovalDetail& detail)
{
    return pluginFilesystemLevel(detail.manifestPermissions.value(QStringLiteral("filesystem")));
}

QString pluginEffectiveFilesystemLevel(const PluginApprovalDetail& detail)
{
    return pluginFilesystemLevel(detail.effectivePermissions.value(QStringLiteral("filesystem")));
}

QStringList pluginAllowedFilesystemLevels(const QString& requestedLevel)
{
    const qsizetype index = kPluginFilesystemLevels.indexOf(requestedLevel);
    // An unknown level counts as broader than every known one, so each of them narrows it.
    if (index < 0)
        return QStringList{requestedLevel} + kPluginFilesystemLevels;
    return kPluginFilesystemLevels.mid(index);
}

QString filesystemLevelLabel(const QString& level)
{
    if (level == QLatin1String("read_write"))
        return QObject::tr("Read/write");
    if (level == QLatin1String("read"))
        return QObject::tr("Read only");
    if (level == QLatin1String("none"))
        return QObject::tr("None");
    // Never "None" for a level we do not know: it may grant more than nothing.
    return level;
}

QStringList pluginToolPermissionLabels(const PluginApprovalTool& tool)
{
    // In their fixed order; a file-access level matches one of its two rows at most.
    const struct
    {
        const char* key;
        QJsonValue value;
        QString label;
    } kinds[] = {
        {"network", true, QObject::tr("Network")},
        {"shell", true, QObject::tr("Shell")},
        {"filesystem", QStringLiteral("read"), QObject::tr("Read files")},
        {"filesystem", QStringLiteral("read_write"), QObject::tr("Read/write files")},
        {"browser_ui_automation", true, QObject::tr("Browser UI automation")},
        {"physical_motion", true, QObject::tr("Physical robot motion")},
        {"social_compose", true, QObject::tr("Social compose")},
    };
    QStringList labels;
    for (const auto& kind : kinds) {
        if (tool.permissions.value(QLatin1String(kind.key)) == kind.value)
            labels.append(kind.label);
    }
    return labels;
}

QString pluginArgumentSchemaText(const QJsonObject& schema)
{
    // QJsonObject keeps its keys sorted, so the indented form is already in key order.
    const QByteArray text = QJsonDocument(schema).toJson(QJsonDocument::Indented).trimmed();
    return text.isEmpty() ? QStringLiteral("{}") : QString::fromUtf8(text);
}

QString formattedPluginFileSize(qint64 bytes)
{
    if (bytes <= 1023)
        return QString::number(bytes) + QStringLiteral(" B");
    char buffer[64];
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    if (kilobytes < 1024)
        std::snprintf(buffer, sizeof buffer, "%.1f KB", kilobytes);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f MB", kilobytes / 1024.0);
    return QString::fromLatin1(buffer);
}

PluginPermissionsSection::PluginPermissionsSection(const PluginApprovalDetail& detail, const QSet<QString>& savingKeys,
                                                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PluginPermissionsSection"));
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    QVBoxLayout* column = pluginColumnLayout(this, 6);
    column->addWidget(pluginSheetText(tr("Requested permissions"), approvalHeadline(this), this));
    column->addWidget(pluginSheetText(detail.permissionsSummary, KavoFonts::caption(font()), this, secondary));
    if (!detail.permissionChips.isEmpty())
        column->addLayout(approvalChipRow(detail.permissionChips, KavoSystemColors::purple(look), 6, 2, this));
    column->addWidget(pluginSheetDivider(this));
    QFont subheadline = KavoFonts::callout(font(), true);
    column->addWidget(pluginSheetText(tr("Permissions you can tighten"), subheadline, this));
    column->addWidget(pluginSheetText(
        tr("You can restrict what the plugin can do without editing its files. Changes apply before it loads and stay "
           "in force — they can only be stricter than what the plugin asks for, and you can restore them any time."),
        KavoFonts::caption(font()), this, secondary));

    const bool network = approvalRequestsFlag(detail, QStringLiteral("network"));
    const bool shell = approvalRequestsFlag(detail, QStringLiteral("shell"));
    const QString requestedLevel = pluginManifestFilesystemLevel(detail);
    const bool files = requestedLevel != QLatin1String("none");
    if (!network && !shell && !files) {
        QLabel* note = pluginSheetText(
            tr("This plugin requests no base permissions, so there is nothing to restrict here."),
            KavoFonts::caption(font()), this, secondary);
        note->setContentsMargins(0, 4, 0, 4);
        column->addWidget(note);
        return;
    }
    QFrame* box = approvalTintedBox(QStringLiteral("PluginOverrideBox"), withAlpha(secondary, 0.06), 8, this);
    QVBoxLayout* rows = pluginColumnLayout(box, 0, QMargins(8, 8, 8, 8));
    // The shell and file rows carry their divider above them.
    const auto addRow = [&](const QString& title, const QString& explanation, QWidget* control, bool divider) {
        if (divider)
            rows->addWidget(pluginSheetDivider(box));
        QHBoxLayout* row = pluginRowLayout(nullptr, -1, QMargins(0, 2, 0, 2));
        QVBoxLayout* texts = pluginColumnLayout(nullptr, 2);
        texts->addWidget(pluginSheetText(title, font(), box));
        texts->addWidget(pluginSheetText(explanation, KavoFonts::caption2(font()), box, secondary));
        row->addLayout(texts, 1);
        row->addWidget(control, 0, Qt::AlignVCenter);
        rows->addLayout(row);
    };
    const auto flagSwitch = [&](const QString& key) {
        auto* toggle = new QCheckBox(box);
        toggle->setObjectName(QStringLiteral("PluginPermission:") + key);
        toggle->setChecked(approvalEffectiveFlag(detail, key) == true);
        toggle->setEnabled(!savingKeys.contains(key));
        connect(toggle, &QCheckBox::clicked, this, [this, key](bool on) { emit flagChanged(key, on); });
        return toggle;
    };
    if (network)
        addRow(tr("Network access"), tr("Lets the plugin reach the internet."), flagSwitch(QStringLiteral("network")), false);
    if (shell)
        addRow(tr("Shell execution"), tr("Lets the plugin run commands on this computer."),
               flagSwitch(QStringLiteral("shell")), true);
    if (files) {
        auto* menu = new QComboBox(box);
        menu->setObjectName(QStringLiteral("PluginPermission:filesystem"));
        menu->setFixedWidth(160);
        for (const QString& level : pluginAllowedFilesystemLevels(requestedLevel))
            menu->addItem(filesystemLevelLabel(level), level);
        const QString effectiveLevel = pluginEffectiveFilesystemLevel(detail);
        const int current = menu->findData(effectiveLevel);
        if (current >= 0) {
            menu->setCurrentIndex(current);
        } else {
            // The level in force is not offered (wider, or unknown): show it as it is.
            menu->insertItem(0, filesystemLevelLabel(effectiveLevel), effectiveLevel);
            menu->setCurrentIndex(0);
        }
        menu->setEnabled(!savingKeys.contains(QStringLiteral("filesystem")));
        connect(menu, &QComboBox::activated, this, [this, menu](int index) {
            emit filesystemLevelChosen(menu->itemData(index).toString());
        });
        addRow(tr("File access"), tr("How much of the filesystem the plugin can read or change."), menu, true);
        if (!kPluginFilesystemLevels.contains(requestedLevel)) {
            QLabel* warning = pluginSheetText(
                tr("The plugin asks for the file-access level “%1”, which Kavo does not know. Treat it as broad access.")
                    .arg(requestedLevel),
                KavoFonts::caption(font()), box, KavoSystemColors::orange(look));
            warning->setObjectName(QStringLiteral("PluginUnknownFilesystemLevel"));
            rows->addWidget(warning);
        }
    }
    column->addWidget(box);
}

QWidget* pluginChangesSection(const PluginApprovalDetail& detail, QWidget* parent)
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor orange = KavoSystemColors::orange(look);
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    QFrame* box = approvalTintedBox(QStringLiteral("PluginChangesSection"), withAlpha(orange, 0.06), 8, parent);
    QVBoxLayout* column = pluginColumnLayout(box, 8, QMargins(10, 10, 10, 10));
    auto* title = new QHBoxLayout;
    auto* icon = new QLabel(box);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(14, 14));
    title->addWidget(icon);
    QLabel* heading = pluginSheetText(QObject::tr("Changed since you last approved it"), approvalHeadline(parent), box, orange);
    title->addWidget(heading, 1);
    column->addLayout(title);
    column->addWidget(pluginSheetText(
        QObject::tr("The files below differ from what was approved. Review them carefully before enabling."),
        KavoFonts::caption(parent->font()), box, secondary));
    if (detail.diff.isEmpty()) {
        column->addWidget(pluginSheetText(QObject::tr("No per-file diff is available (approval snapshot missing)."),
                                          KavoFonts::caption(parent->font()), box, secondary));
    }
    for (const PluginDiffEntry& entry : detail.diff) {
        column->addWidget(pluginSheetText(entry.file, approvalMonospacedCaption(parent, true), box));
        column->addWidget(approvalCodeText(entry.diff, withAlpha(secondary, 0.05), box));
    }
    return box;
}

QWidget* pluginToolsSection(const PluginApprovalDetail& detail, QWidget* parent)
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    QVBoxLayout* column = nullptr;
    QWidget* section = approvalListSection(
        QStringLiteral("PluginToolsSection"), QObject::tr("Tools this plugin provides"),
        QObject::tr("These tools become available to Kavo once the plugin is enabled."),
        QObject::tr("No tools declared in plugin.toml."), detail.tools.isEmpty(), parent, column);
    for (const PluginApprovalTool& tool : detail.tools) {
        QFrame* card = approvalTintedBox(QStringLiteral("PluginToolCard"), withAlpha(secondary, 0.06), 8, section);
        QVBoxLayout* cardColumn = pluginColumnLayout(card, 6, QMargins(8, 8, 8, 8));
        QHBoxLayout* header = pluginRowLayout(nullptr, 6);
        QFont mono = KavoFonts::monospaced();
        mono.setPointSizeF(parent->font().pointSizeF());
        header->addWidget(pluginSheetText(tool.name, mono, card));
        if (tool.realtime) {
            const QColor orange = KavoSystemColors::orange(look);
            QFont bold = KavoFonts::caption2(parent->font());
            bold.setBold(true);
            header->addWidget(pluginPill(QObject::tr("REALTIME"), bold, orange, withAlpha(orange, 0.12), 1, 5, card));
        }
        header->addStretch(1);
        cardColumn->addLayout(header);
        if (!tool.detailDescription.isEmpty())
            cardColumn->addWidget(pluginSheetText(tool.detailDescription, KavoFonts::caption(parent->font()), card, secondary));
        const QStringList labels = pluginToolPermissionLabels(tool);
        if (!labels.isEmpty())
            cardColumn->addLayout(approvalChipRow(labels, KavoSystemColors::blue(look), 5, 1, card));
        if (tool.argsSchema) {
            const QString schemaText = pluginArgumentSchemaText(*tool.argsSchema);
            cardColumn->addWidget(approvalDisclosure(QObject::tr("Argument schema"), QString(), secondary,
                                                     [schemaText](QWidget* host) {
                                                         return pluginSheetText(schemaText, approvalMonospacedCaption(host), host);
                                                     },
                                                     card));
        }
        column->addWidget(card);
    }
    return section;
}

QWidget* pluginSourceFilesSection(const PluginApprovalDetail& detail, QWidget* parent)
{
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    QVBoxLayout* column = nullptr;
    QWidget* section = approvalListSection(
        QStringLiteral("PluginSourceFilesSection"), QObject::tr("Source files"),
        QObject::tr("Everything that is hashed and loaded. Review a new plugin's source before approving."),
        QObject::tr("No source files found."), detail.sourceFiles.isEmpty(), parent, column);
    for (const PluginSourceFile& file : detail.sourceFiles) {
        const QString content = file.content;
        const bool truncated = file.truncated;
        column->addWidget(approvalDisclosure(
            file.path, formattedPluginFileSize(file.size), secondary,
            [content, truncated, secondary](QWidget* host) {
                auto* body = new QWidget(host);
                QVBoxLayout* bodyColumn = pluginColumnLayout(body, 6);
                bodyColumn->addWidget(approvalCodeText(content, withAlpha(secondary, 0.05), body));
                if (truncated)
                    bodyColumn->addWidget(pluginSheetText(
                        QObject::tr("Truncated for display — see the full file in ~/.kavo/plugins."),
                        KavoFonts::caption2(host->font()), body, secondary));
                return body;
            },
            section));
    }
    return section;
}
