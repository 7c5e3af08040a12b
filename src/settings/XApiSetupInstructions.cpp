#include "settings/XApiSetupInstructions.h"

#include "design/ThemeLookup.h"
#include "settings/MCPPaneText.h"

#include <QLabel>
#include <QVBoxLayout>

XApiSetupInstructions::XApiSetupInstructions(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("XApiSetupInstructions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    column->addWidget(MCPPaneText::label(title(), MCPPaneText::Style::Headline, this));
    QList<QLabel*> lines;
    int number = 0;
    for (const QString& step : steps()) {
        QLabel* line = MCPPaneText::label(QStringLiteral("%1. %2").arg(++number).arg(step), MCPPaneText::Style::Caption, this);
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
        lines << line;
    }
    ThemeLookup::bindTheme(this, [lines](const KavoTheme&) {
        for (QLabel* line : lines)
            MCPPaneText::setColor(line, MCPPaneText::secondary());
    });
}

QString XApiSetupInstructions::title()
{
    return tr("X Developer Portal setup");
}

QStringList XApiSetupInstructions::steps()
{
    return {
        tr("Sign in at developer.x.com, open the Developer Portal and create a project with an app in it (or open an "
           "app you already have)."),
        tr("In the app's User authentication settings choose Set up, turn on OAuth 2.0 and pick the type Web App, "
           "Automated App or Bot, so the app gets a client secret."),
        tr("App permissions: Read is enough to read posts; choose Read and write if the agent should post. When you "
           "connect, Kavo asks for the scopes tweet.read, users.read and offline.access."),
        tr("As Callback URI / Redirect URL enter the Portal callback URL shown under X account below, exactly as shown "
           "(Copy callback URL puts it on the clipboard). Any website of yours will do as Website URL. Save there."),
        tr("Under Keys and tokens copy the OAuth 2.0 Client ID and Client Secret into the fields below, then click Save "
           "Settings."),
        tr("Click Connect X account and approve access in your browser; Kavo finishes the sign-in by itself."),
    };
}
