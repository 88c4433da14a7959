#pragma once

#include "screen_interface/message_ref.h"

// Merges `incoming` into `existing` by server key: a message met again keeps
// its first position and takes the later copy (all fields, folder included);
// messages without identity (UID 0, such as sent mail) are kept, those with a
// negative UID are dropped. The result is sorted by UID, highest first; equal
// UIDs keep their merged order.
MessageList mergeMailMessageLists(const MessageList &existing, const MessageList &incoming);
