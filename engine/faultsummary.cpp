/*
 * Counts faults by their wording and logs one line per kind. The map is sorted by that wording, so
 * the lines come out in that order, not as noted.
 */
#include "engine/faultsummary.h"

#include "platform/log.h"

void noteFault(FaultSummary& summary, const char* fault, const char* pictureName)
{
    FaultCount& kind = summary[fault];
    // A new key starts at count 0, so just its first picture is kept by name.
    if (kind.count++ == 0)
        kind.firstName = pictureName;
}

void logFaults(FaultSummary& summary, const char* subject)
{
    for (const auto& [fault, kind] : summary)
        if (kind.count == 1)
            logMessage("%s: picture \"%s\" %s\n", subject, kind.firstName.c_str(), fault.c_str());
        else
            logMessage("%s: %d pictures %s, the first \"%s\"\n", subject, kind.count, fault.c_str(),
                       kind.firstName.c_str());
    summary.clear();
}
