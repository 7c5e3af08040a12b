#include "platform/ShortcutText.h"

#include <QCoreApplication>
#include <QLatin1StringView>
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
    static constexpr QLatin1StringView meta("Meta");
    const auto startsPiece = [](QChar c) {
        return c == u'+' || c == u',' || c == u' ' || (c >= u'\t' && c <= u'\r');
    };
    QString text;
    qsizetype copied = 0;
    for (qsizetype at = nativeText.indexOf(meta); at >= 0; at = nativeText.indexOf(meta, at + meta.size())) {
        const qsizetype end = at + meta.size();
        if ((at == 0 || startsPiece(nativeText[at - 1])) && end < nativeText.size() && nativeText[end] == u'+') {
            text += QStringView(nativeText).sliced(copied, at - copied);
            text += QLatin1String(metaKeyName);
            copied = end;
        }
    }
    if (copied == 0)
        return nativeText;
    text += QStringView(nativeText).sliced(copied);
    return text;
}

void ShortcutText::useSuperKeyName(QObject* owner)
{
    if (QCoreApplication::instance())
        QCoreApplication::installTranslator(new SuperKeyNameTranslator(owner));
}
