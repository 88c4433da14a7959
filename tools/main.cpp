// tavrimail-tool: command-line diagnostics over the same core as the application.
#include "command_registry.h"

#include "text/heap_headroom.h"

#include <QCoreApplication>
#include <QTextStream>

// The map is a local static, created on the first call. Registrations in other files run before
// main in no fixed order across files, and this way whichever comes first finds a constructed map.
std::map<QString, ToolCommand> &toolCommands()
{
    static std::map<QString, ToolCommand> commands;
    return commands;
}

namespace {

// Lists commands sorted by name, since std::map iterates in key order. The status is 2 even when
// help was asked for.
int printUsage(QTextStream &out)
{
    out << "usage: tavrimail-tool COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto &[name, command] : toolCommands())
        out << "  " << command.usage << "\n";
    out.flush();
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    keepHeapHeadroom();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrimail"));
    QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream err(stderr);
    if (args.isEmpty() || args.first() == QLatin1String("help") || args.first() == QLatin1String("--help"))
        return printUsage(err);
    // Removes the name from args, so the handler receives only what follows it.
    const QString name = args.takeFirst();
    auto it = toolCommands().find(name);
    if (it == toolCommands().end()) {
        err << "tavrimail-tool: unknown command '" << name << "'\n";
        return printUsage(err);
    }
    return it->second.run(args);
}
