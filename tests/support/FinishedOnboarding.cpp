#include "support/TestFixtures.h"

#include "settings/EULAAcceptance.h"

#include <QByteArray>
#include <QDir>
#include <QString>

void seedFinishedOnboarding()
{
    EULAAcceptance::recordAcceptance(QString::fromLatin1(EULAAcceptance::currentVersion));
    writeTestFile(QDir::homePath() + QStringLiteral("/.kavo/.setup_wizard_done"), QByteArray());
}
