#include "window/LaunchView.h"

#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

LaunchView::LaunchView(BootProgressModel* bootProgress, PythonBackend* backend, QWidget* parent)
    : QWidget(parent)
    , m_bootProgress(bootProgress)
    , m_backend(backend)
    , m_title(new QLabel(QStringLiteral("Kavo"), this))
    , m_status(new QLabel(this))
    , m_detail(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_retry(new QPushButton(tr("Retry"), this))
{
    setObjectName("LaunchView");
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.2);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    for (QLabel* label : {m_title, m_status, m_detail}) {
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    m_status->setObjectName("LaunchStatus");
    m_detail->setObjectName("LaunchDetail");
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_retry->setObjectName("LaunchRetry");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->addStretch(2);
    layout->addWidget(m_title);
    layout->addSpacing(24);
    layout->addWidget(m_progress);
    layout->addSpacing(12);
    layout->addWidget(m_status);
    layout->addWidget(m_detail);
    layout->addSpacing(12);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(3);

    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_bootProgress)
            m_bootProgress->continueAfterFailure();
        if (m_backend)
            m_backend->start();
    });
    if (m_bootProgress) {
        for (auto signal : {&BootProgressModel::progressChanged, &BootProgressModel::statusTextChanged,
                            &BootProgressModel::statusDetailChanged, &BootProgressModel::failureMessageChanged})
            connect(m_bootProgress, signal, this, &LaunchView::refresh);
    }
    refresh();
}

void LaunchView::refresh()
{
    if (!m_bootProgress)
        return;
    const auto failure = m_bootProgress->failureMessage();
    m_progress->setValue(int(m_bootProgress->progress() * 1000));
    m_status->setText(failure ? *failure : m_bootProgress->statusText());
    m_detail->setText(failure ? QString() : m_bootProgress->statusDetail());
    m_detail->setVisible(!m_detail->text().isEmpty());
    m_retry->setVisible(failure.has_value());
}
