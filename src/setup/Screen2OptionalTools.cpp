#include "setup/Screen2OptionalTools.h"

#include "design/BusyBar.h"
#include "design/ColorAlpha.h"
#include "design/KeyboardFocusRing.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleRole.h"
#include "setup/OptionalToolsModel.h"
#include "setup/SetupScreenParts.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSize>
#include <QVBoxLayout>

#include <functional>

namespace {

QLabel* optionalToolMark(QWidget* parent, const QString& symbol, SetupInk ink)
{
    auto* mark = new QLabel(parent);
    mark->setObjectName(QStringLiteral("OptionalToolMark"));
    mark->setProperty("symbol", symbol);
    mark->setFixedSize(22, 22);
    QIcon icon = SymbolIcon::icon(symbol);
    QPixmap pixmap = icon.pixmap(20, 20);
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), setupInkColor(ink));
    }
    mark->setPixmap(pixmap);
    return mark;
}

// A row that acts as one button (a click or Space toggles its tool); Up and Down move to the
// row above or below, as in a group of check boxes.
class OptionalToolRowFrame : public QFrame
{
public:
    using QFrame::QFrame;
    std::function<void()> onClick;
    std::function<void(int direction)> onMove;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            QMetaObject::invokeMethod(this, onClick, Qt::QueuedConnection);
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (onClick && press && event->modifiers() == Qt::NoModifier) {
            QMetaObject::invokeMethod(this, onClick, Qt::QueuedConnection);
            return;
        }
        const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
        if (onMove && plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            onMove(event->key() == Qt::Key_Down ? 1 : -1);
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

QString optionalToolStatusName(OptionalToolStep::Status status)
{
    switch (status) {
    case OptionalToolStep::Status::failed: return QStringLiteral("failed");
    case OptionalToolStep::Status::pending: return QStringLiteral("pending");
    case OptionalToolStep::Status::running: return QStringLiteral("running");
    case OptionalToolStep::Status::done: return QStringLiteral("done");
    case OptionalToolStep::Status::skipped: return QStringLiteral("skipped");
    }
    return {};
}

} // namespace

Screen2OptionalTools::Screen2OptionalTools(OptionalToolsModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("Screen2OptionalTools"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(20);
    auto* header = new QHBoxLayout;
    header->setSpacing(20);
    header->addWidget(makeSetupLogo(content, 100));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = makeSetupLabel(content, QString(), "OptionalToolsTitle", SetupFontSize::title, true);
    m_subtitle = makeSetupLabel(content, QString(), "OptionalToolsSubtitle", SetupFontSize::body);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    column->addLayout(header);

    m_banner = makeSetupLabel(content, QString(), "OptionalToolsBanner", SetupFontSize::body, false, SetupInk::red);
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_banner->setContentsMargins(10, 8, 10, 8);
    ThemeLookup::bindTheme(m_banner, [this](const KavoTheme&) {
        m_banner->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                    .arg(withAlpha(setupInkColor(SetupInk::red), 0.12).name(QColor::HexArgb)));
    });
    column->addWidget(m_banner);

    m_rows = new QWidget(content);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    column->addWidget(m_rows);
    column->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    keepSetupScrollReadableByKeys(scroll);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(32, 16, 32, 16);
    m_skipAll = new QPushButton(tr("Skip All"), this);
    m_skipAll->setObjectName(QStringLiteral("OptionalToolsSkipAll"));
    m_skipAll->setFlat(true);
    m_skipAll->setAutoDefault(false);
    setSetupInk(m_skipAll, SetupInk::secondary);
    makeSetupQuiet(m_skipAll);
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("OptionalToolsPrimary"));
    m_primary->setDefault(true);
    makeSetupProminent(m_primary);
    bar->addWidget(m_skipAll);
    bar->addStretch(1);
    bar->addWidget(m_primary);
    outer->addLayout(bar);

    connect(m_skipAll, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->skipAll();
    });
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->pressPrimary();
    });
    if (m_model)
        connect(m_model, &OptionalToolsModel::changed, this, &Screen2OptionalTools::render);
    render();
}

void Screen2OptionalTools::moveFocusFrom(QWidget* row, int direction)
{
    const int at = m_rowsLayout->indexOf(row);
    if (at < 0)
        return;
    QLayoutItem* item = m_rowsLayout->itemAt(at + direction);
    QWidget* next = item ? item->widget() : nullptr;
    if (next && next->focusPolicy() != Qt::NoFocus)
        next->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

QWidget* Screen2OptionalTools::rowFor(const QString& id) const
{
    return m_rows->findChild<QWidget*>(QStringLiteral("OptionalToolRow-") + id, Qt::FindDirectChildrenOnly);
}

void Screen2OptionalTools::render()
{
    if (!m_model)
        return;
    const bool installing = m_model->phase() == OptionalToolsModel::Phase::installing;
    m_title->setText(installing ? tr("Installing tools\u2026") : tr("Optional tools"));
    m_subtitle->setText(installing ? tr("Keep your computer awake during setup.")
                                   : tr("Choose what to install. You can add or remove any of these later in Settings."));
    setSetupInk(m_subtitle, installing ? SetupInk::orange : SetupInk::secondary);
    m_banner->setText(m_model->installBanner());
    m_banner->setVisible(installing && !m_model->installBanner().isEmpty());
    m_skipAll->setVisible(!installing);
    setSetupButtonTitle(m_primary, m_model->primaryButtonTitle());

    // The rows are built anew: the focus goes back to the row (or its button) that held it.
    QString focusedRow;
    QString focusedButton;
    if (QWidget* focus = QApplication::focusWidget(); focus && m_rows->isAncestorOf(focus)) {
        QWidget* row = focus;
        while (row->parentWidget() != m_rows)
            row = row->parentWidget();
        focusedRow = row->objectName();
        focusedButton = focus == row ? QString() : focus->objectName();
    }
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<OptionalToolStep> rows = installing ? m_model->steps() : optionalToolCatalog();
    const QColor accent = setupInkColor(SetupInk::accent);
    const QColor neutral = setupInkColor(SetupInk::secondary);
    for (const OptionalToolStep& step : rows) {
        const bool selected = m_model->selected().contains(step.id);
        auto* frame = new OptionalToolRowFrame(m_rows);
        frame->setObjectName(QStringLiteral("OptionalToolRow-") + step.id);
        frame->setProperty("status", installing ? optionalToolStatusName(step.status) : QString());
        frame->setProperty("selected", selected);
        frame->setAttribute(Qt::WA_StyledBackground);
        QString style = QStringLiteral("#OptionalToolRow-%1 { background: %2; border-radius: 10px; %3 }").arg(step.id);
        // Every row has the outline's width, clear unless chosen: toggling moves no text.
        const QString outline = QStringLiteral("border: 1.5px solid %1;");
        if (!installing && selected)
            style = style.arg(withAlpha(accent, 0.10).name(QColor::HexArgb), outline.arg(accent.name(QColor::HexArgb)));
        else
            style = style.arg(withAlpha(neutral, 0.06).name(QColor::HexArgb), outline.arg(QStringLiteral("transparent")));
        frame->setStyleSheet(style);
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(14, 12, 14, 12);
        line->setSpacing(12);
        if (!installing) {
            line->addWidget(selected ? optionalToolMark(frame, QStringLiteral("checkmark.circle.fill"), SetupInk::accent)
                                     : optionalToolMark(frame, QStringLiteral("circle"), SetupInk::secondary),
                            0, Qt::AlignTop);
        } else {
            switch (step.status) {
            case OptionalToolStep::Status::pending:
                line->addWidget(optionalToolMark(frame, QStringLiteral("circle"), SetupInk::secondary), 0, Qt::AlignTop);
                break;
            case OptionalToolStep::Status::running: {
                auto* spinner = makeBusyBar(QSize(22, 6), frame);
                spinner->setObjectName(QStringLiteral("OptionalToolSpinner"));
                line->addWidget(spinner, 0, Qt::AlignTop);
                break;
            }
            case OptionalToolStep::Status::done:
                line->addWidget(optionalToolMark(frame, QStringLiteral("checkmark.circle.fill"), SetupInk::green), 0, Qt::AlignTop);
                break;
            case OptionalToolStep::Status::skipped:
                line->addWidget(optionalToolMark(frame, QStringLiteral("forward.circle"), SetupInk::orange), 0, Qt::AlignTop);
                break;
            case OptionalToolStep::Status::failed:
                line->addWidget(optionalToolMark(frame, QStringLiteral("exclamationmark.circle.fill"), SetupInk::red), 0,
                                Qt::AlignTop);
                break;
            }
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        QLabel* title = makeSetupLabel(frame, step.title, "OptionalToolTitle", SetupFontSize::headline, true);
        title->setWordWrap(false);
        titleRow->addWidget(title);
        QLabel* size = makeSetupLabel(frame, step.sizeNote, "OptionalToolSize", SetupFontSize::caption, false, SetupInk::secondary);
        size->setWordWrap(false);
        titleRow->addWidget(size);
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        texts->addWidget(makeSetupLabel(frame, step.subtitle, "OptionalToolSubtitle", SetupFontSize::body, false,
                                        SetupInk::secondary));
        if (installing && step.status == OptionalToolStep::Status::failed)
            texts->addWidget(makeSetupLabel(frame, step.failureMessage, "OptionalToolFailure", SetupFontSize::body, false,
                                            SetupInk::red));
        line->addLayout(texts, 1);
        const QString id = step.id;
        if (installing && step.status == OptionalToolStep::Status::failed) {
            auto* retry = new QPushButton(tr("Retry"), frame);
            retry->setObjectName(QStringLiteral("OptionalToolRetry"));
            retry->setAutoDefault(false);
            connect(retry, &QPushButton::clicked, this, [this, id] {
                if (m_model)
                    m_model->retryStep(id);
            });
            line->addWidget(retry, 0, Qt::AlignVCenter);
        }
        if (installing && (step.status == OptionalToolStep::Status::failed || step.status == OptionalToolStep::Status::running)) {
            auto* skip = new QPushButton(tr("Skip"), frame);
            skip->setObjectName(QStringLiteral("OptionalToolSkip"));
            skip->setFlat(true);
            skip->setAutoDefault(false);
            setSetupInk(skip, SetupInk::secondary);
            makeSetupQuiet(skip);
            connect(skip, &QPushButton::clicked, this, [this, id] {
                if (m_model)
                    m_model->confirmSkip(id);
            });
            line->addWidget(skip, 0, Qt::AlignVCenter);
        }
        if (!installing) {
            // The whole row is the toggle.
            frame->setCursor(Qt::PointingHandCursor);
            frame->setFocusPolicy(Qt::StrongFocus);
            frame->setAccessibleName(step.title);
            // What the row shows after its title: the download's size, then what the tool does.
            QStringList shown;
            for (const QString& part : {step.sizeNote, step.subtitle})
                if (!part.trimmed().isEmpty())
                    shown << part;
            frame->setAccessibleDescription(shown.join(QStringLiteral(". ")));
            KeyboardFocusRing::attach(frame, 10);
            frame->onClick = [this, id] {
                if (m_model)
                    m_model->toggle(id);
            };
            // Heard as the check box it looks like, its state with it.
            AccessibleRole::showAsChoice(frame, QAccessible::CheckBox, [frame] {
                QMetaObject::invokeMethod(frame, frame->onClick, Qt::QueuedConnection);
            });
            AccessibleRole::setChecked(frame, selected);
            frame->onMove = [this, frame](int direction) { moveFocusFrom(frame, direction); };
        }
        m_rowsLayout->addWidget(frame);
    }
    if (!focusedRow.isEmpty()) {
        if (auto* row = m_rows->findChild<QWidget*>(focusedRow, Qt::FindDirectChildrenOnly)) {
            QWidget* target = focusedButton.isEmpty() ? row : row->findChild<QWidget*>(focusedButton);
            if (target && target->focusPolicy() != Qt::NoFocus)
                target->setFocus(Qt::OtherFocusReason);
            else if (row->focusPolicy() != Qt::NoFocus)
                row->setFocus(Qt::OtherFocusReason);
        }
    }
}
