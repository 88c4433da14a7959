#pragma once

// Repairs stored messages on helper threads while the reader is still
// reading the rest: the reader hands over batches as it goes and joins the
// repair work once it is done. On a cache of many thousands of messages the
// reading and the repairs then overlap instead of following each other.

#include "records/mail_records.h"
#include "storage/stored_message_reader.h"

#include <QList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class StoredMessageRepairPipeline {
public:
    StoredMessageRepairPipeline();
    // Without finish(): the work still queued is dropped.
    ~StoredMessageRepairPipeline();
    StoredMessageRepairPipeline(const StoredMessageRepairPipeline &) = delete;
    StoredMessageRepairPipeline &operator=(const StoredMessageRepairPipeline &) = delete;

    void add(StoredMessageFields &&fields);
    qsizetype added() const { return added_; }
    // Repairs what is left (on this thread too) and answers every message
    // in the order added.
    QList<MailMessage> finish();

private:
    struct Batch {
        QList<StoredMessageFields> fields;
        QList<MailMessage> messages;
    };
    void startHelpers();
    void handOver();
    static void repair(Batch &batch);
    void work();
    void stopHelpers(bool dropQueued);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Batch>> batches_;  // every batch, in order
    std::deque<Batch *> queued_;                  // not yet taken by a worker
    bool closed_ = false;
    std::unique_ptr<Batch> filling_;
    qsizetype added_ = 0;
    bool helpersStarted_ = false;
    std::vector<std::thread> helpers_;
};
