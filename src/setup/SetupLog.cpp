#include "setup/SetupLog.h"

#include "app/PythonBackend.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/FileReveal.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QUrl>
#include <QVBoxLayout>

#include <array>

namespace {

bool isSetupLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isSetupNoiseLine(const QString& lower)
{
    static const std::array<QLatin1String, 8> contained = {
        QLatin1String("warnings.warn("), QLatin1String("userwarning:"), QLatin1String("deprecationwarning:"),
        QLatin1String("requestsdependencywarning:"), QLatin1String("doesn't match a supported version"),
        QLatin1String("pip's dependency resolver"), QLatin1String("you are using pip version"),
        QLatin1String("consider upgrading via the")};
    for (const QLatin1String& noise : contained) {
        if (lower.contains(noise))
            return true;
    }
    return lower.startsWith(QLatin1String("traceback")) || lower.startsWith(QLatin1String("file \""))
           || lower.startsWith(QLatin1String("warning:")) || lower == QLatin1String("warning");
}

} // namespace

std::optional<QString> latestSetupLine(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype end = text.size();
    while (end > 0) {
        qsizetype start = end;
        while (start > 0 && !isSetupLineBreak(text[start - 1]))
            --start;
        const QStringView line = text.mid(start, end - start).trimmed();
        end = start > 0 ? start - 1 : 0;
        if (line.isEmpty())
            continue;
        const QString written = line.toString();
        if (isSetupNoiseLine(written.toLower()))
            continue;
        if (written.startsWith(QLatin1String("[kavo] ")))
            return written.mid(7);
        return written;
    }
    return QStringLiteral("Preparing environment\u2026");
}

QString setupLogPath()
{
    return PythonBackend::logsDirectory() + QStringLiteral("/setup.log");
}

void revealSetupLog()
{
    const QString log = setupLogPath();
    if (QFileInfo::exists(log)) {
        FileReveal::reveal(log);
        return;
    }
    const QString folder = PythonBackend::logsDirectory();
    if (QFileInfo(folder).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void copySetupLog(const QString& lastStderr)
{
    QString text;
    QFile file(setupLogPath());
    if (file.open(QIODevice::ReadOnly)) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder.decode(file.readAll());
        if (decoder.hasError())
            text.clear();
    }
    if (text.isEmpty())
        text = lastStderr;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

SetupLogFooter::SetupLogFooter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SetupLogFooter"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    auto* line = new QLabel(tr("A detailed log was saved to %1").arg(QStringLiteral("~/.kavo/logs/setup.log")), this);
    line->setObjectName(QStringLiteral("SetupLogLine"));
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setFont(KavoFonts::caption(font()));
    column->addWidget(line, 0, Qt::AlignHCenter);
    auto* rowHost = new QWidget(this);
    rowHost->setObjectName(QStringLiteral("SetupLogButtons"));
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    column->addWidget(rowHost, 0, Qt::AlignHCenter);
    ThemeLookup::bindTheme(line, [line](const KavoTheme& theme) { setTextColor(line, theme.ink.secondary); });
}

QPushButton* SetupLogFooter::addButton(const QString& title)
{
    auto* host = findChild<QWidget*>(QStringLiteral("SetupLogButtons"));
    auto* button = new QPushButton(title, host);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    ThemeLookup::bindTheme(button, [button](const KavoTheme& theme) { setTextColor(button, theme.accent.base); });
    static_cast<QHBoxLayout*>(host->layout())->addWidget(button);
    return button;
}
