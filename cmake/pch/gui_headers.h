// The core's common headers plus Qt Quick, for the screens and the program.
#pragma once

#include "core_headers.h"

#include <QAbstractListModel>
#include <QColor>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
