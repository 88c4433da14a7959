#pragma once

#include <QStringList>

#include <functional>
#include <map>

// Each subcommand of tavrimail-tool lives in its own source file and registers
// itself with a file-scope `ToolCommandRegistration`.
struct ToolCommand {
    QString usage;  // one line shown by `tavrimail-tool help`
    std::function<int(const QStringList &args)> run;  // args exclude the subcommand name
};

std::map<QString, ToolCommand> &toolCommands();

struct ToolCommandRegistration {
    ToolCommandRegistration(const QString &name, const QString &usage,
                            std::function<int(const QStringList &)> run)
    {
        toolCommands()[name] = ToolCommand{usage, std::move(run)};
    }
};
