// UI-thread time to bring the message list model up to date when a
// synchronisation page arrives, with 10,000 messages in the active account:
// the update by difference (what the screens do) against a model reset of
// the same data (the baseline). Target: under one 16 ms frame.

#include "screens/list/message_list_model.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

MessageList heldMessages(int count, qint64 topUid)
{
    MessageList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        MailMessage m;
        m.uid = topUid - i;
        m.mailbox = QStringLiteral("INBOX");
        m.folder = QStringLiteral("Entrada");
        m.sender = QStringLiteral("Remetente %1").arg(m.uid);
        m.subject = QStringLiteral("Assunto %1").arg(m.uid);
        m.preview = QStringLiteral("Prévia da mensagem %1").arg(m.uid);
        m.time = QStringLiteral("10:00");
        list.append(makeMessageRef(std::move(m)));
    }
    return list;
}

// A model that can only be reset: the baseline.
class ResettingModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex & = QModelIndex()) const override { return int(rows.size()); }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    void setMessages(const MessageList &messages)
    {
        beginResetModel();
        rows = messages;
        endResetModel();
    }
    MessageList rows;
};

void SyncPageByDifference(benchmark::State &state)
{
    const int held = int(state.range(0));
    const MessageList before = heldMessages(held, 100000);
    MessageList after = heldMessages(20, 100020);
    after += before;
    for (auto _ : state) {
        state.PauseTiming();
        MessageListModel model;
        model.setMessages(before);
        state.ResumeTiming();
        model.setMessages(after);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(SyncPageByDifference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void SyncPageByReset(benchmark::State &state)
{
    const int held = int(state.range(0));
    const MessageList before = heldMessages(held, 100000);
    MessageList after = heldMessages(20, 100020);
    after += before;
    for (auto _ : state) {
        state.PauseTiming();
        ResettingModel model;
        model.setMessages(before);
        state.ResumeTiming();
        model.setMessages(after);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(SyncPageByReset)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A message moved to another folder: one row leaves the shown folder.
void RemoveOneRowByDifference(benchmark::State &state)
{
    const MessageList before = heldMessages(int(state.range(0)), 100000);
    MessageList after = before;
    after.removeAt(after.size() / 2);
    for (auto _ : state) {
        state.PauseTiming();
        MessageListModel model;
        model.setMessages(before);
        state.ResumeTiming();
        model.setMessages(after);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(RemoveOneRowByDifference)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
