/*
 * Turns weapon-file text into words and typed values by moving one position forward through it. A
 * section goes through beginSection, open and repeated nextKey calls, with a value reader called
 * after each key; its state passes from Before through Open to Ended, and finish drives it there
 * from any point. Words, keys and line values lie in buffers of the reader itself. Trouble is
 * logged with the current line and answered with a default, so that parsing can go on.
 */
#include "src/battle/blockreader.h"

#include "engine/imagecache.h"
#include "engine/soundcache.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/pixelformat.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

BlockReader::BlockReader(const char* text, const char* file)
    : m_position(text), m_file(file), m_countedTo(text)
{
    m_word[0] = m_key[0] = m_line[0] = '\0';
}

// A \r before a \n is left for the \n to count, so a \r\n pair is one line end.
int BlockReader::lineNumber() const
{
    // Reading only moves forward: counting on from the last answer keeps a file full of
    // logged faults linear.
    for (; m_countedTo < m_position; ++m_countedTo)
        if (*m_countedTo == '\n' || (*m_countedTo == '\r' && m_countedTo[1] != '\n'))
            ++m_countedLines;
    return m_countedLines;
}

const char* BlockReader::word()
{
    m_position = readToken(m_position, nullptr, m_word, 0);
    return m_word;
}

const char* BlockReader::restOfLine(const char* what)
{
    m_position = readSameLineToken(m_position, m_line);
    if (!m_line[0] && what)
        fault("%s has no value", what);
    return m_line;
}

void BlockReader::nextLine()
{
    m_position = skipToNextLine(m_position);
}

void BlockReader::beginSection(const char* keyword, const char* name)
{
    m_sectionKeyword = keyword;
    m_sectionName = name;
    m_state = State::Before;
    // A trigger block's looser end rule must not carry over into the next section.
    m_end = BlockEnd::Brace;
    m_key[0] = '\0';
}

bool BlockReader::endsBlock(const char* word) const
{
    // Here "}END" closes the block as well as "}".
    if (m_end == BlockEnd::LeadingBrace)
        return word[0] == '}';
    return std::strcmp(word, "}") == 0;
}

void BlockReader::logEndOfText()
{
    fault("the section %s %s ends with the file, without its \"}\"", m_sectionKeyword,
          m_sectionName);
}

bool BlockReader::open(BlockEnd end)
{
    // A block already opened or ended is not opened again; finish calls this in every state and
    // relies on it.
    if (m_state != State::Before)
        return m_state == State::Open;
    m_end = end;
    const char* opener = word();
    if (!opener[0])
        logEndOfText();
    m_state = !opener[0] || endsBlock(opener) ? State::Ended : State::Open;
    return m_state == State::Open;
}

bool BlockReader::nextKey()
{
    if (m_state != State::Open)
        return false;
    const char* next = word();
    if (!next[0])
        logEndOfText();
    if (!next[0] || endsBlock(next))
    {
        m_state = State::Ended;
        m_key[0] = '\0';
        return false;
    }
    // The key needs its own copy: reading its value overwrites m_word, while key() must still name
    // it in log lines.
    std::memcpy(m_key, next, std::strlen(next) + 1);
    return true;
}

bool BlockReader::keyIs(const char* keyword) const
{
    return std::strcmp(m_key, keyword) == 0;
}

void BlockReader::finish()
{
    open(m_end);
    while (nextKey())
    {
    }
}

int32_t BlockReader::integer()
{
    return textToInt32(word());
}

double BlockReader::real()
{
    const char* given = word();
    // Passes over one sign, so that "-inf" is tested as "inf".
    const char* p = given + (*given == '+' || *given == '-');
    const auto startsWith = [p](const char* lower)
    {
        for (size_t i = 0; lower[i]; ++i)
            if (std::tolower(static_cast<unsigned char>(p[i])) != lower[i])
                return false;
        return true;
    };
    // "nan" and "inf" would keep a timer or a position from ever ending: they read 0.
    if (startsWith("nan") || startsWith("inf"))
        fault("%s %s is not a number: 0 is used", key(), given);
    return textToReal(given);
}

int32_t BlockReader::flag()
{
    return std::strcmp(word(), "TRUE") == 0 ? 1 : 0;
}

int32_t BlockReader::choice(std::initializer_list<EnumWord> words, int32_t unmatched)
{
    const char* given = word();
    for (const EnumWord& candidate : words)
        if (std::strcmp(candidate.word, given) == 0)
            return candidate.value;
    return unmatched;
}

Colour BlockReader::colour()
{
    // Separate statements fix the reading order red, green, blue; 256 is kept as 0 and -1 as 255.
    Colour colour;
    colour.red = uint8_t(uint32_t(integer()) & 0xFF);
    colour.green = uint8_t(uint32_t(integer()) & 0xFF);
    colour.blue = uint8_t(uint32_t(integer()) & 0xFF);
    return colour;
}

int32_t BlockReader::images(Image** slots, int32_t capacity, ImageTarget target, bool noneForm,
                            bool* none)
{
    if (none)
        *none = false;
    int32_t count = 0;
    bool first = true;
    bool overflowLogged = false;
    for (const char* name = word(); std::strcmp(name, "DONE") != 0; name = word(), first = false)
    {
        if (!name[0])
        {
            fault("the image list of %s ends with the file, without its \"DONE\"", m_key);
            break;
        }
        // Only the first word can be the "NONE" that stands without a "DONE"; later it is a file
        // name like the rest.
        if (first && noneForm && std::strcmp(name, "NONE") == 0)
        {
            if (none)
                *none = true;
            break;
        }
        // Names past the capacity are still consumed, otherwise the next one would be taken for a
        // key.
        if (count >= capacity)
        {
            if (!overflowLogged)
                fault("%s holds more than %d images; the rest are not loaded", m_key,
                      int(capacity));
            overflowLogged = true;
            continue;
        }
        const std::string path = dataPath(name);
        if (path.empty())
            continue;
        const PixelFormat* format =
            target == ImageTarget::ScreenFormat ? currentPixelFormat : nullptr;
        Image* image = imageCache.LoadPNG(path.c_str(), format);
        slots[count++] = image ? image : imageCache.LoadBMP(path.c_str(), nullptr);
    }
    return count;
}

SoundRef BlockReader::sound()
{
    SoundRef sound;
    const char* name = word();
    if (!name[0] || std::strcmp(name, "NONE") == 0)
        return sound;
    // On for any name given, even one that is too long to load and leaves sampleIndex at -1.
    sound.on = 1;
    const std::string path = dataPath(name);
    if (!path.empty())
        sound.sampleIndex = soundCache.Load(path.c_str());
    return sound;
}

void BlockReader::keep(char* field, size_t size, const char* value, const char* what)
{
    const size_t length = std::strlen(value);
    if (length >= size)
        fault("%s \"%.32s...\" is cut to its %zu characters", what, value, size - 1);
    // The size must be at least 1, for the terminator: five characters into a field of 4 keep
    // three.
    const size_t kept = length < size ? length : size - 1;
    std::memcpy(field, value, kept);
    field[kept] = '\0';
}

std::string BlockReader::dataPath(const char* name)
{
    std::string path = std::string("weapdata\\") + name;
    // An equal length is already too long, as the terminator needs the last byte.
    if (path.size() >= size_t(kLongPathBufferSize))
    {
        fault("the file name \"%.64s...\" is too long, not loaded", name);
        return {};
    }
    return copyToPathBuffer(path.c_str());
}

void BlockReader::fault(const char* format, ...)
{
    if (m_faults > kMaxLoggedFaults)
        return;
    // Counts 0 to 31 log their fault; 32 logs the closing line and raises the count to 33, where
    // the test above stays true.
    if (m_faults++ == kMaxLoggedFaults)
    {
        logMessage("%s: more faults than these; the rest are not logged\n", m_file);
        return;
    }
    char what[512];
    va_list values;
    va_start(values, format);
    vsnprintf(what, sizeof what, format, values);
    va_end(values);
    logMessage("%s:%d: %s\n", m_file, lineNumber(), what);
}
