/*
 * Checks the guarded owner first, since the raw screen pointer is valid only while the owner
 * lives.
 */
#include "attachments/attachment_action_context.h"

#include "home_screen/home_screen.h"

bool AttachmentActionContext::screenShown() const
{
    return !owner.isNull() && screen != nullptr && screen->isShown();
}
