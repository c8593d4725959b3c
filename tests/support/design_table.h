// The table of our weapon set, "data/weapons/design.tsv": what each weapon is meant to do, how to
// aim it at a tank 400 px away on level ground, and the outcomes it must land within.
#pragma once
#include "tests/support/test_folders.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct DesignRange
{
    long low = 0;
    long high = 0;
    bool holds(long value) const { return value >= low && value <= high; }
};

struct DesignRow
{
    std::string name;
    std::string role;
    std::set<std::string> kinds; // the section keywords without their colon
    std::string features;
    long cost = 0;
    long weight = 0;
    double rating = 0;
    int lineOfSight = 0;
    int airDirt = 0;
    double angle = 0;
    double power = 0;
    DesignRange damageToTarget, damageToSelf, dirtRemoved, dirtAdded;
    double settleSeconds = 0;
    std::string surprise; // "-" for none
};

inline DesignRange parseDesignRange(const std::string& text)
{
    const size_t dash = text.find('-', 1);
    DesignRange range;
    range.low = std::strtol(text.c_str(), nullptr, 10);
    range.high =
        dash == std::string::npos ? range.low : std::strtol(text.c_str() + dash + 1, nullptr, 10);
    return range;
}

// Every row under the heading line; a row of the wrong width is left out, which the tests that
// compare the table with the catalogue then show.
inline std::vector<DesignRow> readDesignTable()
{
    std::istringstream lines(readFile(VARDUNE_SOURCE_DIR "/data/weapons/design.tsv"));
    std::vector<DesignRow> rows;
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line))
    {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() != 18)
            continue;
        DesignRow row;
        row.name = cells[1];
        row.role = cells[2];
        std::istringstream kinds(cells[3]);
        for (std::string kind; kinds >> kind;)
            row.kinds.insert(kind);
        row.features = cells[4];
        row.cost = std::strtol(cells[5].c_str(), nullptr, 10);
        row.weight = std::strtol(cells[6].c_str(), nullptr, 10);
        row.rating = std::strtod(cells[7].c_str(), nullptr);
        row.lineOfSight = std::atoi(cells[8].c_str());
        row.airDirt = std::atoi(cells[9].c_str());
        row.angle = std::strtod(cells[10].c_str(), nullptr);
        row.power = std::strtod(cells[11].c_str(), nullptr);
        row.damageToTarget = parseDesignRange(cells[12]);
        row.damageToSelf = parseDesignRange(cells[13]);
        row.dirtRemoved = parseDesignRange(cells[14]);
        row.dirtAdded = parseDesignRange(cells[15]);
        row.settleSeconds = std::strtod(cells[16].c_str(), nullptr);
        row.surprise = cells[17];
        rows.push_back(row);
    }
    return rows;
}
