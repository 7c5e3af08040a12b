#include "settings/ThisMacChangeRow.h"

#include "bridge/BridgeDates.h"
#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "text/RelativeDatePhrase.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* thisMacRowLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

} // namespace

ThisMacChangeRow::ThisMacChangeRow(const ThisMacChange& change, bool busy, std::function<void()> undo, QWidget* parent)
    : QWidget(parent), m_change(change)
{
    setObjectName(QStringLiteral("thisMacChangeRow"));
    const QColor secondary = ThemeController::currentTheme().ink.secondary;
    const QFont caption = KavoFonts::caption(font());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(4);

    auto* first = new QHBoxLayout;
    auto* what = thisMacRowLabel(change.what, KavoFonts::callout(font()), ThemeController::currentTheme().ink.primary, this);
    what->setWordWrap(true);
    first->addWidget(what, 1, Qt::AlignBaseline);
    m_undo = new QPushButton(tr("Undo"), this);
    m_undo->setAccessibleName(tr("Put ") + change.what + tr(" back"));
    connect(m_undo, &QPushButton::clicked, this, [undo = std::move(undo)] {
        if (undo)
            undo();
    });
    first->addWidget(m_undo, 0, Qt::AlignBaseline);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    const QString was = change.wasUnset ? tr("was not set") : tr("was ") + change.before;
    second->addWidget(thisMacRowLabel(was, caption, secondary, this));
    auto* arrow = thisMacRowLabel(QStringLiteral("\u2192"), caption, secondary, this);
    arrow->setAccessibleName(QString());
    second->addWidget(arrow);
    second->addWidget(thisMacRowLabel(tr("now ") + change.after, caption, secondary, this));
    second->addStretch(1);
    column->addLayout(second);

    if (!change.verified) {
        auto* logout = thisMacRowLabel(tr("This one may need a logout before it takes effect."), caption, secondary, this);
        logout->setObjectName(QStringLiteral("thisMacLogoutLine"));
        column->addWidget(logout);
    }
    if (const std::optional<QString> when = relativeWhen(change.when)) {
        auto* time = thisMacRowLabel(*when, KavoFonts::caption2(font()), secondary, this);
        time->setObjectName(QStringLiteral("thisMacWhenLine"));
        column->addWidget(time);
    }
    setAccessibleName(change.what);
    setBusy(busy);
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
