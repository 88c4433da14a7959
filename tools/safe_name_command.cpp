// tavrimail-tool safe-name NAME...
//
// Prints the file name each attachment name would be saved under, one per
// line, in the order given.

#include "command_registry.h"

#include "attachments/safe_file_names.h"

#include <QTextStream>

namespace {

int safeName(const QStringList &args)
{
    if (args.isEmpty()) {
        QTextStream(stderr) << "usage: tavrimail-tool safe-name NAME...\n";
        return 2;
    }
    QTextStream out(stdout);
    for (const QString &name : args) out << safeAttachmentFileName(name) << '\n';
    return 0;
}

const ToolCommandRegistration registration{
    QStringLiteral("safe-name"),
    QStringLiteral("safe-name NAME...                      print the safe file name of each attachment name"),
    safeName};

} // namespace
