#include "settings/PluginStreamCard.h"

#include "app/BackendEndpointCalls.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/StatePillTransition.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/PluginDashboardView.h"
#include "settings/PluginDashboardViewModel.h"
#include "settings/PluginSheetParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Positions a slider offers at most; a range finer than this is snapped more coarsely.
constexpr int kPluginSliderMaxPositions = 100000;

} // namespace

PluginStreamControlRow::PluginStreamControlRow(PluginDashboardViewModel* model, BackendEndpoint* backend,
                                               QString streamID, PluginControl control, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_backend(backend)
    , m_streamID(std::move(streamID))
    , m_control(std::move(control))
{
    setObjectName(QStringLiteral("PluginStreamControlRow"));
    if (m_control.type == QLatin1String("slider"))
        buildSlider();
    else if (m_control.type == QLatin1String("toggle"))
        buildToggle();
    else if (m_control.type == QLatin1String("select"))
        buildSelect();
    else if (m_control.type == QLatin1String("button"))
        buildButton();
    refresh();
}

int PluginStreamControlRow::sliderPosition(double value) const
{
    if (m_positions <= 0 || !std::isfinite(value))
        return 0;
    const double position = std::round((value - m_min) / m_step);
    return int(std::clamp(position, 0.0, double(m_positions)));
}

double PluginStreamControlRow::sliderPositionValue(int position) const
{
    return m_min + position * m_step;
}

void PluginStreamControlRow::buildSlider()
{
    QVBoxLayout* column = pluginColumnLayout(this, 4);
    auto* top = new QHBoxLayout();
    QLabel* label = pluginSheetLine(m_control.label, KavoFonts::caption(font()), this);
    followInk(label, PluginInk::Primary);
    m_sliderValue = new QLabel(this);
    m_sliderValue->setObjectName(QStringLiteral("PluginSliderValue"));
    m_sliderValue->setFont(KavoFonts::caption2(font()));
    followInk(m_sliderValue, PluginInk::Secondary);
    top->addWidget(label);
    top->addStretch(1);
    top->addWidget(m_sliderValue);
    column->addLayout(top);

    m_min = m_control.min.value_or(0);
    const double max = m_control.max.value_or(100);
    m_step = m_control.step.value_or(1);
    // A range the job got wrong (max below min, no finite numbers, no positive step) keeps a
    // slider that cannot move rather than a broken one.
    if (std::isfinite(m_min) && std::isfinite(max) && std::isfinite(m_step) && m_step > 0 && max >= m_min) {
        const double positions = std::floor((max - m_min) / m_step + 1e-9);
        if (positions > kPluginSliderMaxPositions) {
            m_step = (max - m_min) / kPluginSliderMaxPositions;
            m_positions = kPluginSliderMaxPositions;
        } else {
            m_positions = int(positions);
        }
    } else {
        m_min = std::isfinite(m_min) ? m_min : 0;
        m_step = 1;
        m_positions = 0;
    }
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, m_positions);
    m_slider->setAccessibleName(m_control.label);
    m_slider->setAccessibleDescription(m_control.description);
    column->addWidget(m_slider);
    if (!m_control.description.isEmpty()) {
        QLabel* description = pluginSheetText(m_control.description, KavoFonts::caption2(font()), this);
        description->setObjectName(QStringLiteral("PluginSliderDescription"));
        followInk(description, PluginInk::Secondary);
        column->addWidget(description);
    }

    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        if (m_model)
            m_valueBeforeDrag = m_model->controlValue(m_streamID, m_control);
    });
    // Each position of a drag is stored at once; nothing is sent until the drag ends.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int position) {
        if (m_model)
            m_model->setControlValue(m_streamID, m_control.id, ControlValue(sliderPositionValue(position)));
        m_sliderValue->setText(pluginNumberText("%.2f", sliderPositionValue(position)));
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (!m_model)
            return;
        const std::optional<ControlValue> before = m_valueBeforeDrag;
        m_valueBeforeDrag.reset();
        confirmThen(
            [this] {
                if (m_model)
                    send(ControlValue(PluginDashboardView::sliderValue(m_model->controlValue(m_streamID, m_control), m_control)));
            },
            [this, before] {
                if (m_model && before)
                    m_model->setControlValue(m_streamID, m_control.id, *before);
                refresh();
            });
    });
    // Keys, wheel and clicks on the track end their edit at once.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_refreshing || m_slider->isSliderDown() || !m_model)
            return;
        confirmAndSend(ControlValue(sliderPositionValue(position)));
    });
}

void PluginStreamControlRow::buildToggle()
{
    m_toggle = new QCheckBox(m_control.label, this);
    m_toggle->setFont(KavoFonts::caption(font()));
    m_toggle->setAccessibleDescription(m_control.description);
    followInk(m_toggle, PluginInk::Primary);
    pluginColumnLayout(this, -1)->addWidget(m_toggle);
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) { confirmAndSend(ControlValue(on)); });
}

void PluginStreamControlRow::buildSelect()
{
    QVBoxLayout* column = pluginColumnLayout(this, 4);
    QLabel* label = pluginSheetLine(m_control.label, KavoFonts::caption(font()), this);
    followInk(label, PluginInk::Primary);
    column->addWidget(label);
    m_select = new QComboBox(this);
    m_select->addItems(m_control.options);
    m_select->setAccessibleName(m_control.label);
    m_select->setAccessibleDescription(m_control.description);
    m_select->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* row = new QHBoxLayout();
    row->addWidget(m_select);
    row->addStretch(1);
    column->addLayout(row);
    connect(m_select, &QComboBox::activated, this,
            [this](int index) { confirmAndSend(ControlValue(m_select->itemText(index))); });
}

void PluginStreamControlRow::buildButton()
{
    QHBoxLayout* column = pluginRowLayout(this, -1);
    m_button = new QPushButton(m_control.label, this);
    m_button->setAccessibleDescription(m_control.description);
    m_button->setDefault(false);
    column->addWidget(m_button);
    column->addStretch(1);
    ThemeLookup::bindTheme(m_button, [this](const KavoTheme& theme) {
        const bool destructive = m_control.style == QLatin1String("destructive");
        const QColor tint = destructive ? KavoSystemColors::red(ThemeLookup::currentAppearance()) : theme.accent.base;
        const QColor ink = destructive ? QColor(Qt::white) : theme.accent.onAccent;
        m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 5px;"
                                               " padding: 3px 10px; } QPushButton:pressed { background: %3; }")
                                    .arg(ink.name(), tint.name(), tint.darker(120).name()));
    });
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Each press sends once; nothing is stored.
        confirmThen([this] { send(ControlValue(true)); }, [] {});
    });
}

void PluginStreamControlRow::confirmThen(std::function<void()> then, std::function<void()> declined)
{
    if (!m_control.confirm) {
        then();
        return;
    }
    // One question at a time: a change while it is asked is turned down.
    if (m_confirmAlert.shown) {
        declined();
        return;
    }
    m_confirmAlert.icon = QMessageBox::Question;
    m_confirmAlert.show(m_control.label, *m_control.confirm,
                        {PaneAlertButton{m_control.label, QStringLiteral("confirm"), QMessageBox::YesRole,
                                         QStringLiteral("PluginControlConfirmButton")},
                         PaneAlertButton{QString(), QString(), QMessageBox::RejectRole, QString(), QMessageBox::Cancel}});
    m_confirmAlert.defaultStandard = QMessageBox::Cancel;
    m_confirmBox.present(m_confirmAlert, this, [this, then, declined](const QString& answer) {
        m_confirmAlert.dismiss();
        if (answer.isEmpty())
            declined();
        else
            then();
    });
    // Not on screen (the row is hidden): nothing was agreed to.
    if (!m_confirmBox.box()) {
        m_confirmAlert.dismiss();
        declined();
    }
}

void PluginStreamControlRow::confirmAndSend(const ControlValue& value)
{
    confirmThen(
        [this, value] {
            if (!m_model)
                return;
            m_model->setControlValue(m_streamID, m_control.id, value);
            send(value);
            refresh();
        },
        [this] { refresh(); });
}

void PluginStreamControlRow::send(const ControlValue& value)
{
    if (!m_model)
        return;
    const auto stream = m_model->streams().constFind(m_streamID);
    if (stream == m_model->streams().constEnd())
        return;
    m_model->sendControl(*stream, m_control, value, m_backend);
}

void PluginStreamControlRow::refresh()
{
    if (!m_model)
        return;
    m_refreshing = true;
    const std::optional<ControlValue> stored = m_model->controlValue(m_streamID, m_control);
    if (m_slider) {
        const double value = PluginDashboardView::sliderValue(stored, m_control);
        m_sliderValue->setText(pluginNumberText("%.2f", value));
        // A drag in progress is the user's; the model follows it, not the other way round.
        if (!m_slider->isSliderDown())
            m_slider->setValue(sliderPosition(value));
    }
    if (m_toggle)
        m_toggle->setChecked(PluginDashboardView::toggleValue(stored, m_control));
    if (m_select)
        m_select->setCurrentIndex(int(m_control.options.indexOf(PluginDashboardView::selectValue(stored, m_control))));
    m_refreshing = false;
}

// ---- The card

PluginStreamCard::PluginStreamCard(PluginDashboardViewModel* model, BackendEndpoint* backend, QString streamID,
                                   QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_backend(backend)
    , m_streamID(std::move(streamID))
{
    setObjectName(QStringLiteral("PluginStreamCard"));
    m_column = pluginColumnLayout(this, 6, QMargins(0, 4, 0, 4));
    m_title = pluginSheetLine(QString(), KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1), this);
    followInk(m_title, PluginInk::Primary);
    m_column->addWidget(m_title);

    QHBoxLayout* statusRow = pluginRowLayout(nullptr, 6);
    m_status = pluginSheetLine(QString(), KavoFonts::caption(font()), this);
    m_status->setObjectName(QStringLiteral("PluginStreamStatus"));
    followInk(m_status, PluginInk::Secondary);
    m_statusTransition = statePillTransition(m_status, QString());
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(kProgressWidth);
    m_progress->setFixedHeight(6);
    m_progress->hide();
    statusRow->addWidget(m_status);
    statusRow->addWidget(m_progress, 0, Qt::AlignVCenter);
    statusRow->addStretch(1);
    m_column->addLayout(statusRow);

    m_message = pluginSheetText(QString(), KavoFonts::caption(font()), this);
    m_message->setObjectName(QStringLiteral("PluginStreamMessage"));
    followInk(m_message, PluginInk::Secondary);
    m_message->hide();
    m_column->addWidget(m_message);

    m_summary = pluginSheetText(QString(), KavoFonts::caption2(font()), this);
    m_summary->setObjectName(QStringLiteral("PluginStreamSummary"));
    followInk(m_summary, PluginInk::Secondary);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most two lines: a longer summary is cut after the second.
    m_summary->setMaximumHeight(2 * m_summary->fontMetrics().lineSpacing());
    m_summary->hide();
    m_column->addWidget(m_summary);

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFixedHeight(5);
    m_divider->hide();
    m_column->addWidget(m_divider);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        m_divider->setStyleSheet(QStringLiteral("QFrame { color: %1; }").arg(theme.surface.separator.name(QColor::HexArgb)));
        m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                                 " QProgressBar::chunk { background: %2; border-radius: 3px; }")
                                      .arg(withAlpha(theme.ink.secondary, 0.2).name(QColor::HexArgb), theme.accent.base.name()));
    });
}

QList<PluginStreamControlRow*> PluginStreamCard::controlRows() const
{
    QList<PluginStreamControlRow*> rows;
    for (const QString& id : m_controlOrder)
        rows.append(m_rows.value(id));
    return rows;
}

void PluginStreamCard::setState(const PluginStreamState& state)
{
    m_title->setText(state.title);
    m_status->setText(state.pluginID + QStringLiteral(" · ") + state.status);
    m_statusTransition->setValue(state.status);

    std::optional<PluginMetricPoint> progress;
    if (state.capabilities.supportsProgress && m_model)
        progress = m_model->latestPoint(m_streamID, QStringLiteral("progress_pct"));
    if (progress) {
        const double value = std::isfinite(progress->value) ? std::clamp(progress->value, 0.0, 100.0) : 0.0;
        m_progress->setValue(int(std::lround(value)));
    }
    m_progress->setVisible(progress.has_value());

    m_message->setText(state.lastMessage);
    m_message->setVisible(!state.lastMessage.isEmpty());
    m_summary->setText(state.lastMetricsSummary);
    m_summary->setVisible(!state.lastMetricsSummary.isEmpty());

    // Controls keep their rows (and a drag in progress) while their definition stays the same.
    QList<QString> order;
    QHash<QString, PluginStreamControlRow*> rows;
    for (const PluginControl& control : state.controls) {
        if (rows.contains(control.id))
            continue;
        PluginStreamControlRow* row = m_rows.take(control.id);
        if (row && !(row->control() == control)) {
            row->deleteLater();
            row->hide();
            row = nullptr;
        }
        if (!row)
            row = new PluginStreamControlRow(m_model, m_backend, m_streamID, control, this);
        rows.insert(control.id, row);
        order.append(control.id);
    }
    for (PluginStreamControlRow* gone : std::as_const(m_rows)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rows = rows;
    if (order != m_controlOrder) {
        for (PluginStreamControlRow* row : std::as_const(m_rows))
            m_column->removeWidget(row);
        for (const QString& id : order)
            m_column->addWidget(m_rows.value(id));
        m_controlOrder = order;
    }
    m_divider->setVisible(!order.isEmpty());
    refreshControlValues();
}

void PluginStreamCard::refreshControlValues()
{
    for (PluginStreamControlRow* row : std::as_const(m_rows))
        row->refresh();
}
