// A blocking message box with one OK button, for failures the player must see.
#pragma once

namespace os {

bool showMessageBox(const char* text, const char* caption); // false: nothing could be shown

} // namespace os
