#pragma once

#include <QString>

#include <optional>

// A text field's text, copied out once after each change and kept until the next: a long text
// compared or handed on several times per change is copied once. The field's owner calls
// forget() on every change, also on those made with the field's signals blocked.
class FieldTextCopy
{
public:
    template <typename Field> const QString& of(const Field* field) const
    {
        if (!m_text)
            m_text = field ? field->toPlainText() : QString();
        return *m_text;
    }

    void forget() { m_text.reset(); }

private:
    mutable std::optional<QString> m_text;
};
