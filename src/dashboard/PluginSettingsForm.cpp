#include "dashboard/PluginSettingsForm.h"

#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

const QString kPluginSettingsSecretPlaceholder = QStringLiteral("Required to use this plugin");
const QString kPluginSettingsSecretKeptPlaceholder = QStringLiteral("Saved — leave empty to keep it");

bool isPluginBoolType(const QString& type)
{
    return type == QLatin1String("bool") || type == QLatin1String("boolean");
}

std::optional<qint64> pluginSettingsInteger(const QString& trimmed)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> pluginSettingsDouble(const QString& trimmed)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Whether `value` is an integer within the signed 64-bit range.
bool pluginSettingsFitsInt64(double value)
{
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

QLabel* pluginSettingsLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// The field's label, or its key when the label is missing or empty.
QString pluginSettingsRowLabel(const QJsonObject& definition, const QString& key)
{
    const QJsonValue label = definition.value(QStringLiteral("label"));
    return label.isString() && !label.toString().isEmpty() ? label.toString() : key;
}

} // namespace

PluginSettingsForm* PluginSettingsForm::forStoredPluginSettings(SaveOperation save, SavedAction onSaved, QWidget* parent)
{
    return new PluginSettingsForm(tr("Values are stored in ~/.kavo/app_prefs.json, secret ones in "
                                     "~/.kavo/plugin_secrets.json. The plugin reads them with get_setting."),
                                  tr("Save Settings"), std::move(save), std::move(onSaved), parent);
}

PluginSettingsForm::PluginSettingsForm(QString caption, QString saveButtonTitle, SaveOperation save,
                                       SavedAction onSaved, QWidget* parent)
    : QWidget(parent), m_caption(std::move(caption)), m_saveButtonTitle(std::move(saveButtonTitle)),
      m_save(std::move(save)), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("PluginSettingsForm"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { rebuild(); });
}

QJsonArray PluginSettingsForm::fieldDefinitions(const std::optional<QJsonObject>& schema)
{
    if (!schema)
        return {};
    const QJsonValue fields = schema->value(QStringLiteral("fields"));
    if (!fields.isArray())
        return {};
    const QJsonArray array = fields.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return {};
    }
    return array;
}

QStringList PluginSettingsForm::fieldKeys(const QJsonArray& definitions)
{
    QStringList keys;
    for (const QJsonValue& element : definitions) {
        const QJsonValue key = element.toObject().value(QStringLiteral("key"));
        if (key.isString())
            keys.append(key.toString());
    }
    return keys;
}

QString PluginSettingsForm::normalizedType(const QJsonObject& definition)
{
    const QJsonValue type = definition.value(QStringLiteral("type"));
    return type.isString() ? type.toString().toLower() : QStringLiteral("string");
}

QString PluginSettingsForm::numberFieldText(const std::optional<QJsonValue>& value)
{
    if (!value || value->isUndefined())
        return QString();
    if (value->isString())
        return value->toString();
    if (!value->isDouble())
        return QString();
    const double number = value->toDouble();
    if (std::isfinite(number)) {
        if (number == std::trunc(number) && pluginSettingsFitsInt64(number))
            return QString::number(static_cast<qint64>(number));
        const double nearest = std::round(number); // halves away from zero
        if (std::fabs(number - nearest) <= 1e-9 && pluginSettingsFitsInt64(nearest))
            return QString::number(static_cast<qint64>(nearest));
    }
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

bool PluginSettingsForm::isValidNumberText(const QString& text)
{
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && (pluginSettingsInteger(trimmed) || pluginSettingsDouble(trimmed));
}

bool PluginSettingsForm::numbersValid() const
{
    for (const QJsonValue& element : m_definitions) {
        const QJsonObject definition = element.toObject();
        const QJsonValue key = definition.value(QStringLiteral("key"));
        if (key.isString() && normalizedType(definition) == QLatin1String("number")
            && !isValidNumberText(m_textVals.value(key.toString())))
            return false;
    }
    return true;
}

QJsonObject PluginSettingsForm::collectValues() const
{
    QJsonObject values;
    for (const QJsonValue& element : m_definitions) {
        const QJsonObject definition = element.toObject();
        const QJsonValue keyValue = definition.value(QStringLiteral("key"));
        if (!keyValue.isString())
            continue;
        const QString key = keyValue.toString();
        const QString type = normalizedType(definition);
        if (isPluginBoolType(type)) {
            values.insert(key, m_boolVals.value(key, false));
        } else if (type == QLatin1String("number")) {
            const QString trimmed = m_textVals.value(key).trimmed();
            if (const std::optional<qint64> integer = pluginSettingsInteger(trimmed))
                values.insert(key, *integer);
            else if (const std::optional<double> real = pluginSettingsDouble(trimmed))
                values.insert(key, *real);
            else
                values.insert(key, 0);
        } else if (type == QLatin1String("secret")) {
            // A secret goes out only when typed; an empty field keeps the stored one.
            const QString text = m_textVals.value(key);
            if (!text.isEmpty())
                values.insert(key, text);
            else
                values.remove(key);
        } else {
            values.insert(key, m_textVals.value(key));
        }
    }
    return values;
}

void PluginSettingsForm::seed(const QJsonObject& values)
{
    m_boolVals.clear();
    m_textVals.clear();
    m_secretSet.clear();
    for (const QJsonValue& element : m_definitions) {
        const QJsonObject definition = element.toObject();
        const QJsonValue keyValue = definition.value(QStringLiteral("key"));
        if (!keyValue.isString())
            continue;
        const QString key = keyValue.toString();
        const QJsonValue value = values.contains(key) ? values.value(key) : definition.value(QStringLiteral("default"));
        const QString type = normalizedType(definition);
        if (isPluginBoolType(type)) {
            m_boolVals.insert(key, value.isBool() ? value.toBool() : (value.isDouble() && value.toDouble() != 0));
        } else if (type == QLatin1String("number")) {
            m_textVals.insert(key, numberFieldText(value));
        } else if (type == QLatin1String("secret")) {
            // Never seeded from a reply: the backend reports only whether one is stored.
            m_textVals.insert(key, QString());
            m_secretSet.insert(key, values.value(key + QStringLiteral("_set")).toBool());
        } else if (value.isString()) {
            m_textVals.insert(key, value.toString());
        } else if (value.isDouble()) {
            m_textVals.insert(key, QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        } else {
            m_textVals.insert(key, QString());
        }
    }
    rebuild();
}

void PluginSettingsForm::setInputs(const QString& identity, const std::optional<QJsonObject>& schema,
                                   const QJsonObject& seedValues)
{
    m_schema = schema;
    m_definitions = fieldDefinitions(schema);
    if (!m_hasIdentity || identity != m_identity) {
        m_hasIdentity = true;
        m_identity = identity;
        seed(seedValues);
        return;
    }
    rebuild();
}

QWidget* PluginSettingsForm::editor(const QString& key) const
{
    return m_editors.value(key);
}

void PluginSettingsForm::rebuild()
{
    m_editors.clear();
    m_saveButton = nullptr;
    m_errorLabel = nullptr;
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    if (m_definitions.isEmpty()) {
        hide();
        return;
    }
    show();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    m_body = new QWidget(this);
    auto* stack = new QVBoxLayout(m_body);
    stack->setContentsMargins(0, 8, 0, 0);
    stack->setSpacing(10);
    QFont headline = font();
    headline.setBold(true);
    stack->addWidget(pluginSettingsLabel(tr("Plugin settings"), headline, m_body));
    QLabel* caption = pluginSettingsLabel(m_caption, KavoFonts::caption(font()), m_body);
    setTextColor(caption, secondary);
    stack->addWidget(caption);

    QSet<QString> shown;
    for (const QJsonValue& element : m_definitions) {
        const QJsonObject definition = element.toObject();
        const QJsonValue keyValue = definition.value(QStringLiteral("key"));
        if (!keyValue.isString() || shown.contains(keyValue.toString()))
            continue;
        const QString key = keyValue.toString();
        shown.insert(key);
        const QString label = pluginSettingsRowLabel(definition, key);
        const QString description = definition.value(QStringLiteral("description")).toString().trimmed();
        const QString type = normalizedType(definition);
        auto* row = new QWidget(m_body);
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(2);
        QLabel* help = description.isEmpty() ? nullptr : pluginSettingsLabel(description, KavoFonts::caption(font()), row);
        if (help)
            setTextColor(help, secondary);
        if (isPluginBoolType(type)) {
            auto* toggle = new QCheckBox(label, row);
            toggle->setChecked(m_boolVals.value(key, false));
            connect(toggle, &QCheckBox::toggled, this, [this, key](bool on) { m_boolVals.insert(key, on); });
            rowColumn->addWidget(toggle);
            if (help)
                rowColumn->addWidget(help);
            m_editors.insert(key, toggle);
        } else {
            rowColumn->addWidget(pluginSettingsLabel(label, KavoFonts::callout(font()), row));
            if (help)
                rowColumn->addWidget(help);
            auto* field = new QLineEdit(m_textVals.value(key), row);
            if (type == QLatin1String("number")) {
                field->setPlaceholderText(QStringLiteral("0"));
            } else if (type == QLatin1String("secret")) {
                field->setEchoMode(QLineEdit::Password);
                field->setPlaceholderText(m_secretSet.value(key) ? kPluginSettingsSecretKeptPlaceholder
                                                                 : kPluginSettingsSecretPlaceholder);
            }
            connect(field, &QLineEdit::textChanged, this, [this, key](const QString& text) {
                m_textVals.insert(key, text);
                updateSaveRow();
            });
            rowColumn->addWidget(field);
            m_editors.insert(key, field);
        }
        stack->addWidget(row);
    }

    auto* saveRow = new QHBoxLayout;
    saveRow->setSpacing(8);
    m_saveButton = new QPushButton(m_body);
    connect(m_saveButton, &QPushButton::clicked, this, &PluginSettingsForm::submit);
    saveRow->addWidget(m_saveButton);
    m_errorLabel = pluginSettingsLabel(QString(), KavoFonts::caption(font()), m_body);
    setTextColor(m_errorLabel, KavoSystemColors::red(look));
    saveRow->addWidget(m_errorLabel, 1);
    stack->addLayout(saveRow);
    m_column->addWidget(m_body);
    updateSaveRow();
}

void PluginSettingsForm::updateSaveRow()
{
    if (!m_saveButton)
        return;
    m_saveButton->setText(m_saving ? tr("Saving…") : m_saveButtonTitle);
    m_saveButton->setEnabled(!m_saving && numbersValid());
    m_errorLabel->setText(m_saveError.value_or(QString()));
    m_errorLabel->setVisible(m_saveError.has_value());
}

void PluginSettingsForm::submit()
{
    m_saveError.reset();
    if (!numbersValid()) {
        m_saveError = tr("Fill valid numbers for all numeric fields.");
        updateSaveRow();
        return;
    }
    m_saving = true;
    updateSaveRow();
    const QJsonObject values = collectValues();
    m_saveTask.start([this, values](CancelToken token) { return runSave(token, values); });
}

QCoro::Task<> PluginSettingsForm::runSave(CancelToken token, QJsonObject values)
{
    QCoro::Task<PluginSettingsSaveResult> saving = m_save(token, values);
    const PluginSettingsSaveResult result = co_await token.task(std::move(saving));
    if (const auto* failure = std::get_if<PluginSettingsHTTPError>(&result)) {
        m_saveError = failure->message;
        m_saving = false;
        updateSaveRow();
        co_return;
    }
    const auto& saved = std::get<PluginSettingsSaved>(result);
    seed(saved.settings);
    if (m_onSaved) {
        QCoro::Task<> reloading = m_onSaved(token, saved.warning);
        co_await token.task(std::move(reloading));
    }
    m_saving = false;
    updateSaveRow();
}
