#pragma once

// Opening an attachment from the reader: previews inside the application for
// images and small texts, otherwise a private temporary copy handed to the
// system's default application, after a confirmation for executable types.

#include "attachments/attachment_action_context.h"
#include "records/mail_records.h"
#include "screen_interface/home_screen.h"

#include <QCoro/QCoroTask>

#include <functional>

// The dialogs of the open flow; the screens provide them. Each completes when
// its dialog closes.
struct AttachmentOpenDialogs {
    std::function<QCoro::Task<>(MailAttachment)> showImage;
    std::function<QCoro::Task<>(MailAttachment)> showText;
    // True: open anyway. Without it nothing unsafe is ever opened.
    std::function<QCoro::Task<bool>(MailAttachment)> confirmUnsafe;
};

// The warning shown before an executable type is handed to the system.
MailHomeScreen::Confirmation unsafeAttachmentConfirmation(const MailAttachment &attachment);

// confirmUnsafe on the home screen's confirmation dialog (dismissing it means
// no). `screen` must outlive the returned function's calls.
std::function<QCoro::Task<bool>(MailAttachment)> unsafeAttachmentWarning(MailHomeScreen *screen);

QCoro::Task<> openAttachment(AttachmentActionContext context, MailAttachment attachment,
                             AttachmentOpenDialogs dialogs);

// The text of a text attachment in its declared charset.
QString decodeAttachmentText(const MailAttachment &attachment);

namespace AttachmentTexts {
inline const QString noApplication = QStringLiteral("Nenhum aplicativo disponível para abrir este arquivo.");
} // namespace AttachmentTexts
