#include "storage/repair_pipeline.h"

#include <algorithm>

namespace {

// Messages per hand-over: enough to make the locking negligible, few enough
// that the helpers start early.
constexpr qsizetype batchSize = 32;
// Batches read but not yet repaired past which the reading thread repairs
// one itself. A repair replaces some texts of a message with new ones; the
// old ones are freed only when their batch is done, and freed memory is
// used again only while the reading still allocates: a reading far ahead of
// the repairs leaves the process larger than the messages need.
constexpr std::size_t maxQueuedBatches = 4;
// Past this many helpers the repairs keep up with the reading anyway, and
// every further thread only adds contention (the heap's one lock, wake-ups):
// more processor time, and no less wall time.
constexpr unsigned mostHelpers = 4;

} // namespace

StoredMessageRepairPipeline::StoredMessageRepairPipeline() : filling_(std::make_unique<Batch>()) {}

void StoredMessageRepairPipeline::startHelpers()
{
    helpersStarted_ = true;
    const unsigned cores = std::thread::hardware_concurrency();
    // The reading thread is one of the cores.
    const unsigned helpers = std::min(cores > 0 ? cores - 1 : 0, mostHelpers);
    for (unsigned h = 0; h < helpers; ++h)
        helpers_.emplace_back([this] { work(); });
}

StoredMessageRepairPipeline::~StoredMessageRepairPipeline()
{
    stopHelpers(true);
}

void StoredMessageRepairPipeline::add(StoredMessageFields &&fields)
{
    filling_->fields.append(std::move(fields));
    ++added_;
    if (filling_->fields.size() >= batchSize) {
        // Short lists are repaired by the reading thread alone in finish().
        if (!helpersStarted_)
            startHelpers();
        handOver();
    }
}

void StoredMessageRepairPipeline::handOver()
{
    if (filling_->fields.isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(filling_.get());
        batches_.push_back(std::move(filling_));
    }
    wake_.notify_one();
    filling_ = std::make_unique<Batch>();
    for (;;) {
        Batch *batch = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (queued_.size() <= maxQueuedBatches)
                break;
            batch = queued_.front();
            queued_.pop_front();
        }
        repair(*batch);
    }
}

void StoredMessageRepairPipeline::repair(Batch &batch)
{
    batch.messages.reserve(batch.fields.size());
    for (StoredMessageFields &fields : batch.fields)
        batch.messages.append(repairStoredMessage(std::move(fields)));
    batch.fields.clear();
}

void StoredMessageRepairPipeline::work()
{
    for (;;) {
        Batch *batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queued_.empty() || closed_; });
            if (queued_.empty())
                return;
            batch = queued_.front();
            queued_.pop_front();
        }
        repair(*batch);
    }
}

void StoredMessageRepairPipeline::stopHelpers(bool dropQueued)
{
    {
        std::lock_guard lock(mutex_);
        if (dropQueued)
            queued_.clear();
        closed_ = true;
    }
    wake_.notify_all();
    for (std::thread &helper : helpers_)
        helper.join();
    helpers_.clear();
}

QList<MailMessage> StoredMessageRepairPipeline::finish()
{
    handOver();
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    wake_.notify_all();
    work();  // this thread takes batches until none is left
    stopHelpers(false);

    qsizetype total = 0;
    for (const auto &batch : batches_)
        total += batch->messages.size();
    QList<MailMessage> messages;
    messages.reserve(total);
    for (auto &batch : batches_) {
        for (MailMessage &message : batch->messages)
            messages.append(std::move(message));
        batch.reset();
    }
    batches_.clear();
    return messages;
}
