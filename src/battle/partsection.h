// The reading of a part kind's section that every kind shares: a new definition at the end of
// the kind's list, named, with each key of the block handed to the kind's own reader.
#pragma once
#include "src/battle/blockreader.h"

#include <deque>

template <class Def, class ReadKey>
Def& readPartSection(std::deque<Def>& definitions, BlockReader& block, const char* name,
                     ReadKey readKey)
{
    Def& def = definitions.emplace_back();
    block.keep(def.name, sizeof def.name, name, "the section name");
    if (block.open())
        while (block.nextKey())
            readKey(block, def);
    return def;
}
