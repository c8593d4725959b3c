// The message boxes the game asked the null layer to show.
#pragma once
#include <string>
#include <vector>

namespace os {

struct MessageBoxShown
{
    std::string text;
    std::string caption;
};

struct MessageBoxRecord
{
    std::vector<MessageBoxShown> shown;
};
extern MessageBoxRecord messageBoxRecord;

} // namespace os
