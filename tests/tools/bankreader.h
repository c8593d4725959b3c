// A small reader of ".bbk" banks for the tests, written from the format and not from the packer:
// it reads the tags by position the way the game does and walks the data file picture by
// picture, so a packer that drifts from the format fails here.
#pragma once
#include "platform/scramble.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bankreader {

struct Tag
{
    std::string name;
    std::map<std::string, std::string> values;
    std::string content; // text up to the next '<' after an opening tag
    bool selfClosing = false;
};

// Filled in two steps: the values from the tag, then the data from the data file. The data stays
// empty when a fault ends the walk before this picture.
struct Picture
{
    std::map<std::string, std::string> values;
    std::vector<uint8_t> data; // pitch x height bytes from the data file

    // A missing key reads as 0; readBank turns a missing pitch or height into a fault through its
    // check for a size of 0.
    long number(const std::string& key) const
    {
        const auto found = values.find(key);
        return found == values.end() ? 0 : std::strtol(found->second.c_str(), nullptr, 10);
    }
    std::string name() const { return values.at("name"); }
};

struct Bank
{
    std::string plainText;
    std::string dataFile;
    std::vector<Picture> pictures;
    std::vector<std::vector<std::array<int, 3>>> palettes;
    size_t dataFileSize = 0;
    // Reading goes on after some faults and a later one replaces the text, so this is the last
    // fault met, and the other fields may then be incomplete.
    std::string fault; // empty when the bank reads cleanly

    // Gives the first picture of that name, or null. The pointer leads into pictures, so it must
    // not outlive the bank.
    const Picture* find(const std::string& name) const
    {
        for (const Picture& picture : pictures)
            if (picture.name() == name)
                return &picture;
        return nullptr;
    }
};

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// One tag from `at`; false at the end of the text.
inline bool nextTag(const std::string& text, size_t& at, Tag& tag)
{
    tag = Tag{};
    const size_t open = text.find('<', at);
    if (open == std::string::npos)
        return false;
    size_t i = open + 1;
    // A slash does not end the name, so a closing tag comes out as /PALETTE.
    while (i < text.size() && text[i] != ' ' && text[i] != '>' && text[i] != '\n')
        tag.name += text[i++];
    while (i < text.size())
    {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n'))
            ++i;
        if (i >= text.size())
            return false;
        if (text[i] == '/')
        {
            tag.selfClosing = true;
            i += 2;
            break;
        }
        if (text[i] == '>')
        {
            ++i;
            // The position stays just after the '>', so the content is kept here and the next call
            // finds the following tag by searching past it.
            const size_t end = text.find('<', i);
            tag.content = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
            break;
        }
        // Takes one key and its quoted value: width="3" stores 3 under width. The value ends at
        // the next quote, so it may hold spaces and '>'.
        const size_t equals = text.find('=', i);
        const size_t quote = text.find('"', equals);
        const size_t close = text.find('"', quote + 1);
        if (close == std::string::npos)
            return false;
        tag.values[text.substr(i, equals - i)] = text.substr(quote + 1, close - quote - 1);
        i = close + 1;
    }
    at = i;
    return true;
}

inline Bank readBank(const std::string& descriptionPath)
{
    Bank bank;
    std::string text = readAll(descriptionPath);
    // Works in place and must come before the first tag is looked for.
    descrambleFile(reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    bank.plainText = text;
    size_t at = 0;
    Tag tag;
    if (!nextTag(text, at, tag) || !tag.values.count("datafile"))
    {
        bank.fault = "first tag has no datafile";
        return bank;
    }
    bank.dataFile = tag.values["datafile"];
    nextTag(text, at, tag); // the list's opening tag, ignored
    // The tag that ends this loop, the list's closing one, is used up by it, so the next call
    // below reads the tag after the list.
    while (nextTag(text, at, tag) && tag.name == "IMAGE")
    {
        if (!tag.selfClosing)
            bank.fault = "IMAGE tag is not self-closing";
        bank.pictures.push_back(Picture{tag.values, {}});
    }
    if (nextTag(text, at, tag) && tag.name == "PALETTELIST")
        while (nextTag(text, at, tag) && tag.name == "PALETTE")
        {
            const int count = std::atoi(tag.values["colorsUsed"].c_str());
            std::istringstream numbers(tag.content);
            std::vector<std::array<int, 3>> palette(static_cast<size_t>(count));
            for (auto& entry : palette)
                numbers >> entry[0] >> entry[1] >> entry[2];
            // Meeting the end of the text right after the last number does not count as a failure,
            // so exactly three numbers for each colour pass.
            if (!numbers)
                bank.fault = "palette holds fewer numbers than colorsUsed says";
            bank.palettes.push_back(palette);
            nextTag(text, at, tag); // its closing tag
            if (tag.name != "/PALETTE")
                bank.fault = "palette without its closing tag";
        }
    // The data file lies beside the description. The slash is kept in the folder, and a bare file
    // name gives an empty one, which means the working folder.
    const size_t slash = descriptionPath.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "" : descriptionPath.substr(0, slash + 1);
    const std::string data = readAll(folder + bank.dataFile);
    bank.dataFileSize = data.size();
    // Pictures lie back to back in the order listed: when the first takes 12 x 2 = 24 bytes, the
    // second starts at 24.
    size_t offset = 0;
    for (Picture& picture : bank.pictures)
    {
        const size_t size = static_cast<size_t>(picture.number("pitch") * picture.number("height"));
        if (picture.number("dataSize") != static_cast<long>(size) || size == 0)
            bank.fault = picture.name() + ": dataSize is not pitch x height";
        if (offset + size > data.size())
        {
            bank.fault = picture.name() + ": past the end of the data file";
            break;
        }
        picture.data.assign(data.begin() + static_cast<long>(offset),
                            data.begin() + static_cast<long>(offset + size));
        offset += size;
    }
    // Checked only when nothing else failed, so that leftover bytes do not replace an earlier
    // message.
    if (bank.fault.empty() && offset != data.size())
        bank.fault = "data file is longer than its pictures";
    return bank;
}

} // namespace bankreader
