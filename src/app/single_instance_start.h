#pragma once

// The start of a second TAVRIMAIL on a profile that is already open: instead
// of a second window writing the same preferences and cache files, the
// running window comes forward and the new process ends. To be called by
// main() once the application object exists and before the window loads:
//
//   ProfileInstance instance(tavrimailProfileDirectory());
//   if (!takeProfileOrWakeRunningWindow(instance)) return 0;
//   ... engine.load(...) ...
//   bringWindowForwardOnActivation(instance, engine);

#include "app/profile_instance.h"

#include <QString>

class QQmlApplicationEngine;

// The directory of the preferences file: one profile per such directory.
QString tavrimailProfileDirectory();

// True when this process owns the profile and goes on. False when it must
// end: the running window was asked to come forward (a line on the standard
// error says so), or the profile is held by a process that does not answer,
// which a small window explains before the process ends.
bool takeProfileOrWakeRunningWindow(ProfileInstance &instance);

// Raises and activates the engine's top-level windows whenever a later start
// on the same profile asks for them.
void bringWindowForwardOnActivation(ProfileInstance &instance, QQmlApplicationEngine &engine);

namespace SingleInstanceTexts {
inline const QString wokeRunning =
    QStringLiteral("O TAVRIMAIL já está aberto neste perfil. A janela aberta foi trazida para a frente.");
inline const QString runningSilent =
    QStringLiteral("O TAVRIMAIL já está aberto neste perfil, mas a janela aberta não respondeu. "
                   "Feche-a ou aguarde alguns segundos e tente de novo.");
inline const QString lockFailed = QStringLiteral("Não foi possível reservar o perfil em %1; o TAVRIMAIL abre mesmo assim.");
} // namespace SingleInstanceTexts
