#include "platform/ShortcutText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>

namespace {

// Qt writes native modifier names through its "QShortcut" translations; this one renames Meta
// and leaves every other text to the translators below it.
class SuperKeyNameTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "QShortcut") == 0 && qstrcmp(sourceText, "Meta") == 0)
            return QLatin1String(ShortcutText::metaKeyName);
        return {};
    }

    bool isEmpty() const override { return false; }
};

} // namespace

QString ShortcutText::of(const QKeySequence& key)
{
    return withSuperForMeta(key.toString(QKeySequence::NativeText));
}

QString ShortcutText::modifiersText(Qt::KeyboardModifiers modifiers)
{
    QString text = of(QKeySequence(QKeyCombination(modifiers, Qt::Key_A)));
    text.chop(2); // "+A"
    return text;
}

QString ShortcutText::withSuperForMeta(const QString& nativeText)
{
    // Only the modifier: a piece "Meta" that a "+" follows (a key of that name stays as it is).
    static const QRegularExpression modifier(QStringLiteral("(^|[+,\\s])Meta(?=\\+)"));
    QString text = nativeText;
    text.replace(modifier, QStringLiteral("\\1") + QLatin1String(metaKeyName));
    return text;
}

void ShortcutText::useSuperKeyName(QObject* owner)
{
    if (QCoreApplication::instance())
        QCoreApplication::installTranslator(new SuperKeyNameTranslator(owner));
}
