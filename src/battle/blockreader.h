// The one reader of weapon-file text: statements, section blocks and every kind of value, for
// the file reader and every section parser alike. A pack is outside input: every read stops at
// the end of the text, every value fits its field, and what is cut or missing gets a log line
// naming the file and line.
#pragma once
#include "platform/tagrecord.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

struct Image;

constexpr int kMaxLoggedFaults = 32; // per file
// A colour key's three integers, each kept in one byte (its low 8 bits).
struct Colour
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// One word of an enumerated key and the value it stores.
struct EnumWord
{
    const char* word;
    int32_t value;
};

// How the frames of an image list are kept: 8-bit as their files hold them (the plasma
// stamps), or converted to the screen's format.
enum class ImageTarget
{
    Kept8Bit,
    ScreenFormat,
};

struct SoundRef
{
    int32_t on = 0;           // 0 for "NONE"
    int32_t sampleIndex = -1; // the sound cache's index; -1 when the file could not be loaded
};

// How a block ends: at the word "}", or (trigger blocks) at any word that begins with '}'.
enum class BlockEnd
{
    Brace,
    LeadingBrace,
};

class BlockReader
{
public:
    // `text` is the whole file (zero-terminated; reading ends at its first zero byte); `file`
    // names it in log lines. Both must outlive the reader.
    BlockReader(const char* text, const char* file);
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    const char* position() const { return m_position; }
    bool atEnd() const { return *m_position == '\0'; }
    int lineNumber() const; // of the reading position, from 1
    const char* fileName() const { return m_file; }

    // The next word (blanks, line ends and comments skipped); empty only at the end of the text.
    // Valid until the next word.
    const char* word();
    // The rest of the current line, never crossing its end (see readSameLineToken). An empty
    // value stays empty, with a log line that calls it `what` (none for a null `what`). Valid until
    // the next line value.
    const char* restOfLine(const char* what);
    // Moves past the current line's end (the file's first two lines are lines, not words).
    void nextLine();

    // A section of `keyword` named `name` starts: the block has not been opened yet. The names
    // label log lines and must outlive the section.
    void beginSection(const char* keyword, const char* name);
    // Reads the opening word (it is not checked). False when it was already the block's end
    // (the section keeps its defaults) or the text ended.
    bool open(BlockEnd end = BlockEnd::Brace);
    // The next word of the block into key(); false at the block's end or the end of the text
    // (logged: a truncated file must not read on for ever).
    bool nextKey();
    const char* key() const { return m_key; }
    bool keyIs(const char* keyword) const;
    // Reads over whatever is left of the block, the opening word included if need be (a block
    // never opened ends at the word "}").
    void finish();
    bool finished() const { return m_state == State::Ended; }

    // Values, each read after its key.
    int32_t integer(); // the leading decimal integer, saturated at the int32 range; 0 for none
    double real();     // the leading decimal number; 0 for none
    int32_t flag();    // 1 for exactly "TRUE", else 0
    // The value of the word among `words`; `unmatched` for any other word.
    int32_t choice(std::initializer_list<EnumWord> words, int32_t unmatched);
    Colour colour();
    // One word, cut to the field with a log line.
    template <size_t N> void name(char (&field)[N]) { keep(field, N, word(), key()); }
    // The rest of the line, cut to the field with a log line; an empty one stays empty.
    template <size_t N> void text(char (&field)[N]) { keep(field, N, restOfLine(key()), key()); }
    // File names up to the word "DONE", each loaded once through the image cache from
    // "weapdata\" (PNG, else BMP as it is), into `slots` in list order; returns how many. Names
    // past `capacity` are read over with a log line. With `noneForm` a first word "NONE" ends
    // the value at once and sets `*none`.
    int32_t images(Image** slots, int32_t capacity, ImageTarget target, bool noneForm = false,
                   bool* none = nullptr);
    // One word: "NONE", or a sound file under "weapdata\" loaded once through the sound cache.
    SoundRef sound();

    // Copies `value` into the field, cut to fit with a log line that calls it `what`.
    void keep(char* field, size_t size, const char* value, const char* what);
    // "weapdata\" followed by a name the file gives, as the data-path resolver takes it; empty
    // (with a log line) when it does not fit the 512-byte path buffer.
    std::string dataPath(const char* name);
    // A log line about the file at the reading position. A file's first few faults are logged,
    // then one line says that there are more: a hostile pack cannot fill the disk with the log.
    void fault(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    enum class State
    {
        Before,
        Open,
        Ended,
    };

    bool endsBlock(const char* word) const;
    void logEndOfText();

    const char* m_position;
    const char* m_file;
    mutable const char* m_countedTo;
    mutable int m_countedLines = 1;
    int m_faults = 0;
    const char* m_sectionKeyword = "";
    const char* m_sectionName = "";
    State m_state = State::Ended;
    BlockEnd m_end = BlockEnd::Brace;
    // Only their first bytes are set at the start: clearing 30 KB per file would cost more
    // than reading a small file.
    char m_word[kTokenLimit + 1];
    char m_key[kTokenLimit + 1];
    char m_line[kTokenLimit + 1];
};
