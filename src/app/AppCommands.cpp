#include "app/AppCommands.h"

AppCommands::AppCommands(QObject* parent) : QObject(parent) {}

AppCommands::~AppCommands() = default;
