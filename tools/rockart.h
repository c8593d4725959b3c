// The rock tiles of the terrain strata: 64 x 64 brightness bytes (the game tints them), seamless
// in both directions, one look per stratum, grown from a seed so the build makes the same art.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kRockTileSize = 64;

enum class RockLook
{
    Grass,
    Pebbles,
    Soil,
    Stones,
    Bedrock,
};

// False for a word that names no look.
bool rockLookByName(const std::string& word, RockLook& look);

// kRockTileSize x kRockTileSize bytes, rows top-down.
std::vector<uint8_t> makeRockTile(RockLook look, uint32_t seed);

// Reads the source ("NAME LOOK SEED" lines, '#' comments) and writes NAME.png for each line and
// "rocks.bank" (their image lines for the 8-bit bank) into `folder`. False with the reason.
bool buildRockArt(const std::string& source, const std::string& folder, std::string& error);
