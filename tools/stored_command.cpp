// tavrimail-tool stored FILE: reads a stored message list (a JSON array of
// message maps) or a message cache object (account key -> list, as in the
// cache file) and prints it back in canonical stored form, after the repairs
// applied when stored messages are loaded.

#include "command_registry.h"

#include "text/json_text.h"
#include "storage/saved_state_codec.h"
#include "storage/stored_message.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

int runStored(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: tavrimail-tool stored FILE\n";
        return 2;
    }
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        err << "tavrimail-tool stored: " << file.errorString() << "\n";
        return 1;
    }
    const QByteArray bytes = file.readAll();

    const QByteArrayView view(bytes);
    jsontext::Reader shape(view.isValidUtf8() ? view : QByteArrayView());
    QByteArray canonical;
    bool readable = false;
    if (shape.peek() == jsontext::Kind::object) {
        bool wellFormed = false;
        const AccountMessageLists cache = decodeAccountMessageCacheUtf8(bytes, &wellFormed);
        canonical = encodeAccountMessageCache(cache);
        readable = wellFormed;
    } else {
        const QList<MailMessage> list = listFromJsonUtf8(bytes, &readable);
        canonical = listToJsonUtf8(list);
    }
    std::fwrite(canonical.constData(), 1, size_t(canonical.size()), stdout);
    std::fputc('\n', stdout);
    if (!readable) {
        err << "tavrimail-tool stored: " << args.first()
            << " is not a readable stored message list or message cache; printed the empty form\n";
        return 3;
    }
    return 0;
}

const ToolCommandRegistration registration{QStringLiteral("stored"),
                                           QStringLiteral("stored FILE      print a stored message list or message "
                                                          "cache in canonical form, repaired"),
                                           runStored};

} // namespace
