// The program: hands its command line, led by its own file name, to the shell.
#include "platform/files.h"
#include "platform/shell.h"

#include <string>

int main(int argc, char** argv)
{
    std::string commandLine = programFilePath();
    if (commandLine.empty())
        commandLine = argv[0];
    for (int i = 1; i < argc; ++i)
    {
        commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(commandLine.data());
}
