#pragma once

// Finding a composer's draft again in a message list: the record itself, or,
// once a move replaced it, the draft record saved at the same moment.

#include "screen_interface/message_ref.h"

qsizetype draftPosition(const MessageList &messages, const MessageRef &draft);

// Removes the draft's entry, answering it (null when there was none).
MessageRef takeDraft(MessageList &messages, const MessageRef &draft);
