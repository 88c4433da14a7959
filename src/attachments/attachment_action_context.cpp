/*
 * Tests the owner first, since `screen` may dangle once it is gone.
 */
#include "attachments/attachment_action_context.h"

#include "screen_interface/home_screen.h"

bool AttachmentActionContext::screenShown() const
{
    return !owner.isNull() && screen != nullptr && screen->isShown();
}
