#include "settings/ThisMacChangeRow.h"

#include "bridge/BridgeDates.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WrappedTextLabel.h"
#include "text/RelativeDatePhrase.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void styleThisMacRowLabel(QLabel* label, const QFont& font, const QColor& color)
{
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
}

QLabel* thisMacRowLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    styleThisMacRowLabel(label, font, color);
    label->setText(text);
    return label;
}

void setThisMacRowText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

ThisMacChangeRow::ThisMacChangeRow(const ThisMacChange& change, bool busy, std::function<void(const ThisMacChange&)> undo,
                                   QWidget* parent)
    : QWidget(parent), m_change(change)
{
    setObjectName(QStringLiteral("thisMacChangeRow"));
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    const QFont caption = KavoFonts::caption(font());
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 2, 0, 2);
    m_column->setSpacing(4);

    auto* first = new QHBoxLayout;
    m_what = new WrappedTextLabel(this);
    styleThisMacRowLabel(m_what, KavoFonts::callout(font()), ThemeLookup::currentTheme().ink.primary);
    m_what->setWordWrap(true);
    first->addWidget(m_what, 1, Qt::AlignBaseline);
    m_undo = new QPushButton(tr("Undo"), this);
    connect(m_undo, &QPushButton::clicked, this, [this, undo = std::move(undo)] {
        if (undo)
            undo(m_change);
    });
    first->addWidget(m_undo, 0, Qt::AlignBaseline);
    m_column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    m_was = thisMacRowLabel(QString(), caption, secondary, this);
    second->addWidget(m_was);
    auto* arrow = thisMacRowLabel(QStringLiteral("\u2192"), caption, secondary, this);
    arrow->setAccessibleName(QString());
    second->addWidget(arrow);
    m_now = thisMacRowLabel(QString(), caption, secondary, this);
    second->addWidget(m_now);
    second->addStretch(1);
    m_column->addLayout(second);

    showTexts();
    setBusy(busy);
}

void ThisMacChangeRow::setChange(const ThisMacChange& change)
{
    // The time line is read again even for the same change: it is relative to now.
    m_change = change;
    showTexts();
}

void ThisMacChangeRow::showTexts()
{
    const ThisMacChange& change = m_change;
    m_what->setText(change.what);
    m_undo->setAccessibleName(tr("Put ") + change.what + tr(" back"));
    setThisMacRowText(m_was, change.wasUnset ? tr("was not set") : tr("was ") + change.before);
    setThisMacRowText(m_now, tr("now ") + change.after);
    const QFont caption = KavoFonts::caption(font());
    // After the two fixed lines, then the time line below it.
    setOptionalLine(m_logout,
                    change.verified ? std::nullopt
                                    : std::optional<QString>(tr("This one may need a logout before it takes effect.")),
                    "thisMacLogoutLine", caption, 2);
    setOptionalLine(m_when, relativeWhen(change.when), "thisMacWhenLine", KavoFonts::caption2(font()), -1);
    setAccessibleName(change.what);
}

void ThisMacChangeRow::setOptionalLine(QLabel*& line, const std::optional<QString>& text, const char* name,
                                       const QFont& font, int position)
{
    if (!text) {
        delete line;
        line = nullptr;
        return;
    }
    if (line) {
        setThisMacRowText(line, *text);
        return;
    }
    line = thisMacRowLabel(*text, font, ThemeLookup::currentTheme().ink.secondary, this);
    line->setObjectName(QLatin1String(name));
    m_column->insertWidget(position, line);
}

void ThisMacChangeRow::setBusy(bool busy)
{
    m_undo->setEnabled(!busy);
}

std::optional<QString> ThisMacChangeRow::relativeWhen(const QString& when, const QDateTime& now)
{
    const QString trimmed = when.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The internet date-time form without fractional seconds: anything else shows no time.
    const std::optional<QDateTime> date = BridgeDates::parseInternetDateTime(trimmed, false);
    if (!date)
        return std::nullopt;
    const QString phrase = relativeDatePhrase(now.secsTo(*date));
    if (phrase.isEmpty())
        return std::nullopt;
    return phrase;
}
