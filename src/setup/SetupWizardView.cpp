#include "setup/SetupWizardView.h"

#include "app/PythonBackend.h"
#include "design/KavoFonts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SetupWizardView::SetupWizardView(PythonBackend* backend, bool resume, std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent), m_backend(backend), m_resume(resume), m_onComplete(std::move(onComplete))
{
    setObjectName(QStringLiteral("SetupWizardView"));
    auto* title = new QLabel(tr("Welcome to Kavo"), this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(KavoFonts::withPixelSize(font(), 28, true));

    auto* lead = new QLabel(resume ? tr("Setup continues where it stopped.") : tr("Setup starts from the beginning."), this);
    lead->setObjectName(QStringLiteral("SetupWizardLead"));
    lead->setTextFormat(Qt::PlainText);
    lead->setAlignment(Qt::AlignCenter);

    m_complete = new QPushButton(tr("Continue"), this);
    m_complete->setDefault(true);
    connect(m_complete, &QPushButton::clicked, this, [this] {
        if (m_onComplete)
            m_onComplete();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(lead);
    layout->addSpacing(12);
    layout->addWidget(m_complete, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}
