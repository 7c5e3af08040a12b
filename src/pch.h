#pragma once
// Precompiled headers: the heavy, stable Qt and standard headers used across the tree.
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtNetwork>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
