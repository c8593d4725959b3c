// Faults that many pictures of one file may share make one log line per kind of fault, naming
// the first picture and the count: a broken or hostile file cannot fill the log or slow the
// start with a line per picture.
#pragma once
#include <cstdint>
#include <map>
#include <string>

struct FaultCount
{
    std::string firstName;
    int32_t count = 0;
};

using FaultSummary = std::map<std::string, FaultCount>; // by the fault's words

void noteFault(FaultSummary& summary, const char* fault, const char* pictureName);
// One line per kind: "SUBJECT: picture "NAME" FAULT" for one picture, "SUBJECT: N pictures
// FAULT, the first "NAME"" for more; then the summary is empty again.
void logFaults(FaultSummary& summary, const char* subject);
