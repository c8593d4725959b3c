/*
 * Logs the text and caption of each requested message box in order and reports success.
 */
#include "platform/os/messagebox.h"
#include "platform/os/null/messagebox_records.h"

namespace os {

MessageBoxRecord messageBoxRecord;

bool showMessageBox(const char* text, const char* caption)
{
    messageBoxRecord.shown.push_back({text, caption});
    return true;
}

} // namespace os
