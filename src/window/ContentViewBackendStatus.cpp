// Backend status views in their least form: the starting screen and the failure screen with a
// retry.
#include "window/ContentView.h"

#include "app/PythonBackend.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QWidget* ContentView::backendStartingView()
{
    if (auto* existing = findChild<QWidget*>(QStringLiteral("backendStartingView")))
        return existing;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("backendStartingView"));
    auto* stack = new QVBoxLayout(view);
    stack->setSpacing(16);
    stack->addStretch(1);
    auto* label = new QLabel(tr("Starting backend..."), view);
    label->setAlignment(Qt::AlignCenter);
    stack->addWidget(label);
    stack->addStretch(1);
    ThemeController::bindTheme(label, [label](const KavoTheme& theme) { setTextColor(label, theme.ink.secondary); });
    return view;
}

QWidget* ContentView::backendFailedView(const QString& message)
{
    auto* view = findChild<QWidget*>(QStringLiteral("backendFailedView"));
    if (!view) {
        view = new QWidget;
        view->setObjectName(QStringLiteral("backendFailedView"));
        auto* stack = new QVBoxLayout(view);
        stack->setSpacing(12);
        stack->addStretch(1);
        auto* title = new QLabel(tr("Backend failed to start"), view);
        title->setAlignment(Qt::AlignCenter);
        auto* detail = new QLabel(view);
        detail->setObjectName(QStringLiteral("backendFailureMessage"));
        detail->setTextFormat(Qt::PlainText);
        detail->setWordWrap(true);
        detail->setAlignment(Qt::AlignCenter);
        auto* retry = new QPushButton(tr("Retry"), view);
        QPointer<PythonBackend> backend(m_backend);
        connect(retry, &QPushButton::clicked, view, [backend] {
            if (backend)
                backend->start();
        });
        stack->addWidget(title);
        stack->addWidget(detail);
        stack->addWidget(retry, 0, Qt::AlignHCenter);
        stack->addStretch(1);
    }
    if (auto* detail = view->findChild<QLabel*>(QStringLiteral("backendFailureMessage")))
        detail->setText(message);
    return view;
}
