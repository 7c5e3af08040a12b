#include "vault/VaultReaderTypographyControls.h"

#include "knowledge/KnowledgeReaderTypography.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

QString vaultStoredText(const char* key, const QString& fallback)
{
    return UserDefaults::standard().value(QString::fromLatin1(key), fallback).toString();
}

} // namespace

VaultReaderTypographyControls::VaultReaderTypographyControls(QWidget* parent)
    : QToolButton(parent)
{
    setText(QStringLiteral("Aa"));
    setToolTip(tr("Reader typography"));
    setAccessibleName(tr("Reader typography"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMenu(new QMenu(this));
    connect(menu(), &QMenu::aboutToShow, this, &VaultReaderTypographyControls::rebuildMenu);
    rebuildMenu();
}

void VaultReaderTypographyControls::rebuildMenu()
{
    QMenu* m = menu();
    m->clear();
    UserDefaults& defaults = UserDefaults::standard();

    m->addSection(tr("Font"));
    const QString font = vaultStoredText(kFontKey, QStringLiteral("system"));
    auto* fonts = new QActionGroup(m);
    for (KnowledgeReaderFontChoice choice : knowledgeReaderFontChoices()) {
        QAction* action = m->addAction(knowledgeReaderFontDisplayName(choice));
        action->setCheckable(true);
        action->setActionGroup(fonts);
        const QString raw = knowledgeReaderFontRawValue(choice);
        action->setChecked(raw == font);
        connect(action, &QAction::triggered, this, [raw, &defaults] { defaults.setValue(QString::fromLatin1(kFontKey), raw); });
    }

    m->addSection(tr("Text size"));
    const double scale = defaults.value(QString::fromLatin1(kTextScaleKey), 0.0).toDouble();
    auto* sizes = new QActionGroup(m);
    for (int step : {-2, 0, 2, 4}) {
        QAction* action = m->addAction(step > 0 ? QStringLiteral("+%1").arg(step) : QString::number(step));
        action->setCheckable(true);
        action->setActionGroup(sizes);
        action->setChecked(scale == step);
        connect(action, &QAction::triggered, this,
                [step, &defaults] { defaults.setValue(QString::fromLatin1(kTextScaleKey), double(step)); });
    }

    m->addSection(tr("Line spacing"));
    const QString spacing = vaultStoredText(kLineSpacingKey, QStringLiteral("standard"));
    auto* spacings = new QActionGroup(m);
    const std::pair<const char*, QString> rows[] = {
        {"compact", tr("Compact")}, {"standard", tr("Standard")}, {"relaxed", tr("Relaxed")}};
    for (const auto& [raw, label] : rows) {
        QAction* action = m->addAction(label);
        action->setCheckable(true);
        action->setActionGroup(spacings);
        const QString value = QString::fromLatin1(raw);
        action->setChecked(value == spacing);
        connect(action, &QAction::triggered, this,
                [value, &defaults] { defaults.setValue(QString::fromLatin1(kLineSpacingKey), value); });
    }
}
