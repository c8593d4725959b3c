/*
 * Walks weapon sources word by word and gathers what is wrong in them as "file:line: what"
 * strings. A WeaponFileLint serves one text: run() reads the two header values, then hands each
 * section to a method that consumes it, so that the cursor stands behind the section when run()
 * goes on. Definitions and references go into the shared WeaponLint. Names are looked up in
 * finish(), which therefore belongs after the last addFile(): a file may use a name that a later
 * one defines. An error is noted and reading goes on, so one run can report many.
 */
#include "tools/weaponlint.h"

#include "platform/tagrecord.h"
#include "src/battle/dirtball.h"
#include "src/battle/dirtmover.h"
#include "src/battle/dirtslinger.h"
#include "src/battle/explosion.h"
#include "src/battle/expressions.h"
#include "src/battle/partkinds.h"

#include <cctype>
#include <cstring>

namespace {

constexpr double kNewestFileVersion = 1.6;
// These limits are the longest text checkName() accepts: a section name of 51 characters passes,
// one of 52 is an error.
constexpr size_t kSectionNameLength = 51;
constexpr size_t kShortNameLength = 49; // weapons and zappers
constexpr size_t kWeaponTriggerLength = 63;
constexpr size_t kDescriptionLength = 257;

bool endsWith(const std::string& text, const char* tail)
{
    const size_t length = std::strlen(tail);
    // The size test comes first: for a text shorter than the tail the subtraction would wrap
    // round. A text equal to the tail matches too.
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// Keys whose value expression() checks. "IF" is one more, but triggerSection() tests it apart,
// since it also opens a nested block.
bool isExpressionKey(const std::string& key)
{
    for (const char* name :
         {"AX:", "BX:", "XOFFSET:", "YOFFSET:", "XOFFSET2:", "YOFFSET2:", "ANGLE:", "POWER:"})
        if (key == name)
            return true;
    return false;
}

bool isZeroLiteral(const char* word)
{
    const char* p = word;
    if (*p == '-' || *p == '+')
        ++p;
    // Without the digit or point test, a name could pass for zero if textToReal gives 0 for text
    // that is no number. The cast is needed because isdigit is undefined for negative char values.
    return (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') && textToReal(word) == 0.0;
}

} // namespace

// One file's reading: a cursor over its text with the game's word and line readers.
class WeaponFileLint
{
public:
    // Keeps a reference to `file` and a pointer into `text`, so both must outlive this object.
    // m_position starts from m_text, which is declared before it and so is set first.
    WeaponFileLint(WeaponLint& lint, const std::string& file, const std::string& text)
        : m_lint(lint), m_file(file), m_text(text.c_str()), m_position(m_text)
    {
    }

    // The header is fixed: the pack name on the first line, the weapon count on the next. After
    // it, words are taken until "DONE" or the end of the text, where nextWord() gives an empty
    // word.
    void run()
    {
        lineValue("the pack name");
        nextLine();
        lineValue("the weapon count");
        for (std::string word = nextWord(); !word.empty() && word != "DONE"; word = nextWord())
        {
            // "PAUSE" stands alone. Without this case it would reach the last branch, which drops
            // the value after an unknown word.
            if (word == "PAUSE")
                continue;
            // Sections consume their own braces, so one that turns up here belongs to none of
            // them.
            if (word == "{" || word == "}")
                error("a \"" + word + "\" outside any section: the braces do not balance");
            else if (word == "VERSION:")
            {
                const std::string version = lineValue(word);
                // Reading goes on all the same, so errors further down are still reported.
                if (textToReal(version.c_str()) > kNewestFileVersion)
                    error("VERSION: " + version + " is above 1.6: the game reads nothing after it");
            }
            else if (word == "WEAPON_INDEX:")
                lineValue(word);
            else if (word == "WEAPON:")
                weaponSection();
            else if (const PartKindRow* row = findKindRow(word.c_str()))
                kindSection(*row);
            else
                m_position = readSameLineToken(m_position, m_value, sizeof m_value); // skipped
        }
    }

private:
    // Reports the line where the cursor stands now, which is after the word or value just read. A
    // check that runs later must save its line and call errorAt().
    void error(const std::string& what) { errorAt(line(), what); }
    void errorAt(int line, const std::string& what)
    {
        m_lint.m_errors.push_back(m_file + ":" + std::to_string(line) + ": " + what);
    }

    int line() const
    {
        int count = 1;
        for (const char* p = m_text; p < m_position; ++p)
            if (*p == '\n' || (*p == '\r' && p[1] != '\n'))
                ++count;
        return count;
    }

    std::string nextWord()
    {
        // The word lands in m_value, which the next read overwrites; callers get a copy.
        m_position = readToken(m_position, nullptr, m_value, 0);
        return m_value;
    }

    void nextLine() { m_position = skipToNextLine(m_position); }

    // A rest-of-line value: empty, or with a tab that turns its rest into words, is an error.
    std::string lineValue(const std::string& key)
    {
        m_position = readSameLineToken(m_position, m_value, sizeof m_value);
        // Neither error stops the reading: the caller gets the value as read, possibly empty, and
        // goes on with it.
        if (!m_value[0])
            error(key + " has no value: the game reads an empty one");
        if (*m_position == '\t')
            error("a tab inside the value of " + key + ": the game reads what follows as words");
        return m_value;
    }

    void checkName(const std::string& name, size_t field, const std::string& key)
    {
        // Both checks run, so one name can give two errors; neither changes the name.
        if (name.size() > field)
            error(key + " \"" + name + "\" is too long for its field of " + std::to_string(field) +
                  " characters");
        if (name.find('"') != std::string::npos)
            error(key + " \"" + name + "\" holds a '\"'");
    }

    void define(std::map<std::string, WeaponLint::Place>& names, const std::string& name,
                const std::string& key)
    {
        // emplace keeps the first entry, so a third use is again reported against the first place.
        // The maps belong to the WeaponLint, which makes this work across files. Call it right
        // after reading the name, while line() is still the name's line.
        const auto [found, added] = names.emplace(name, WeaponLint::Place{m_file, line()});
        if (!added)
            error(key + " \"" + name + "\" is used twice (first at " + found->second.file + ":" +
                  std::to_string(found->second.line) + ")");
    }

    // `triggerOnly`: the name is launched as a trigger; otherwise any section will do.
    void reference(const std::string& name, const std::string& key, size_t field, bool triggerOnly)
    {
        checkName(name, field, key);
        // Only noted here, with its place, because the section may come later or in another file;
        // finish() looks it up.
        m_lint.m_references.push_back({name, key, triggerOnly, {m_file, line()}});
    }

    // The opening word; false for an empty section ("}" there).
    bool openBlock(const std::string& section)
    {
        const std::string opener = nextWord();
        // The "}" is consumed here and is no error. Callers must not go on to nextKey(), which
        // would read into the next section.
        if (opener == "}")
            return false;
        // The wrong word is used up and the block is read as if it had been opened, so its keys
        // still get checked.
        if (opener != "{")
            error(section + " opens with \"" + opener + "\", not \"{\"");
        return true;
    }

    // The next key of a block; false at its end. A block that the text ends, or a "{" inside
    // one, does not balance.
    bool nextKey(const std::string& section, bool leadingBrace, std::string& key)
    {
        key = nextWord();
        if (key.empty())
        {
            error(section + " ends with the file, without its \"}\"");
            return false;
        }
        // With `leadingBrace`, as in trigger sections, a word that merely starts with '}' closes
        // the block: "}X" ends a trigger but is an ordinary key elsewhere.
        if (leadingBrace ? key[0] == '}' : key == "}")
            return false;
        // Depth is not counted. After an inner "{" the first "}" ends the section, and a second
        // one is then reported by run() as outside any section.
        if (key == "{")
            error("a \"{\" inside " + section + ": the braces do not balance");
        return true;
    }

    // Weapons have a map of their own, so a weapon may share its name with another section, and a
    // reference to a weapon's name does not count as defined.
    void weaponSection()
    {
        const std::string name = lineValue("WEAPON:");
        checkName(name, kShortNameLength, "WEAPON:");
        // Settings files keep weapons by name: plain names survive every reader of them. (A
        // quote has its own error above.)
        if (name.find('"') == std::string::npos &&
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                   "0123456789 -") != std::string::npos)
            error("WEAPON: \"" + name +
                  "\" holds a character other than a letter, a digit, a "
                  "blank or '-'");
        define(m_lint.m_weapons, name, "WEAPON:");
        const std::string section = "WEAPON: " + name;
        if (!openBlock(section))
            return;
        for (std::string key; nextKey(section, false, key);)
        {
            // The description is taken as a whole, since a "}" among its words would otherwise end
            // the block. Keys not named here are passed over word by word, their values coming
            // round as keys that match nothing.
            if (key == "DESCRIPTION:")
                checkName(lineValue(key), kDescriptionLength, key);
            else if (key == "TRIGGER:")
                reference(lineValue(key), key, kWeaponTriggerLength, true);
            else if (key == "ICON:")
                nextWord();
        }
    }

    void expression(const std::string& key)
    {
        // Checks a copy of the value in two passes: first its words, for a division by a literal
        // zero, then the game's tokenizer, for length. The cursor has already moved past the line.
        const std::string value = lineValue(key);
        char word[kTokenLimit + 1];
        std::string previous;
        for (const char* p = readToken(value.c_str(), nullptr, word, 0); word[0];
             p = readToken(p, nullptr, word, 0))
        {
            // "AX / 0" is caught when the word is "0" and the previous one "/"; "AX / 0.5" passes.
            // A divisor that is computed is not examined.
            if ((previous == "/" || previous == "\\" || previous == "%") && isZeroLiteral(word))
                error(key + " divides by zero (\"" + previous + " " + word + "\")");
            previous = word;
        }
        // The game cuts a line that does not fit its key's values.
        ExpressionBuffer codes;
        // The codes themselves are dropped; what counts is whether they fit.
        if (!tokenizeExpression(value.c_str(), codes, key == "IF"))
            error(key + " is longer than the " + std::to_string(kExpressionBufferSize) +
                  " values of an expression");
    }

    // Reads a trigger's commands in order, keeping a stack of the open LOOP and IF blocks and
    // noting the sections that its commands name.
    void triggerSection(const std::string& name)
    {
        const std::string section = "TRIGGER: " + name;
        if (!openBlock(section))
            return;
        std::vector<std::pair<std::string, int>> open; // "LOOP" or "IF", with its line
        bool commandStarted = false;
        for (std::string key; nextKey(section, true, key);)
        {
            // Stays true once set. "COMMAND:" does not start a command itself: as the first key it
            // is reported, after a "TIMEDELAY:" it is accepted.
            commandStarted = commandStarted || key == "TIMEDELAY:" || key == "LOOP" ||
                             key == "ENDLOOP" || key == "IF" || key == "ELSE" || key == "ENDIF";
            if (!commandStarted && (key == "COMMAND:" || key == "TYPE:" || key == "FOG:" ||
                                    key == "SOUND_EFFECT:" || isExpressionKey(key)))
                error(key + " before the first command of " + section + " is ignored");
            // Any section but a weapon will do here, hence `false`. The name is noted even when
            // the key was just reported as ignored.
            if (key == "COMMAND:")
                reference(lineValue(key), key, kSectionNameLength, false);
            else if (isExpressionKey(key) || key == "IF")
                expression(key);
            // Takes the word after LOOP so that it is not read as a key. This comes before the
            // push below, so the line saved is the one where that word stands.
            if (key == "LOOP")
                nextWord();
            if (key == "LOOP" || key == "IF")
                open.emplace_back(key, line());
            else if (key == "ENDLOOP" || key == "ENDIF" || key == "ELSE")
            {
                const std::string opener = key == "ENDLOOP" ? "LOOP" : "IF";
                // Only the innermost open block can be closed. In LOOP, IF, ENDLOOP the top is an
                // IF, so ENDLOOP is reported and nothing is popped; both openers are then reported
                // at the end unless closed later. ELSE needs an IF on top but leaves it there for
                // ENDIF.
                if (open.empty() || open.back().first != opener)
                    error(key + " without its " + opener + " in " + section);
                else if (key != "ELSE")
                    open.pop_back();
            }
            else if (key == "TIMEDELAY:" || key == "TYPE:" || key == "SOUND_EFFECT:")
                nextWord();
        }
        // What is left was never closed. It is reported at the line saved on opening, since the
        // cursor is now at the end of the section.
        for (const auto& [word, at] : open)
            errorAt(at, word + " without its END" + word + " in " + section);
    }

    // An image list ends at "DONE"; a list that meets the block's "}" would take it as a name.
    std::string imageList(const std::string& key)
    {
        // `before` trails one word behind the cursor, so that a "}" can be handed back to
        // nextKey().
        const char* before = m_position;
        const std::string first = nextWord();
        for (std::string word = first; word != "DONE"; before = m_position, word = nextWord())
        {
            if (word.empty() || word == "}")
            {
                error(key + " has no \"DONE\" before the end of its section");
                m_position = before; // the section still ends at its "}"
                break;
            }
            // "NONE" in first place is the whole list and takes no "DONE". Later in a list it is a
            // name like the others, because it then differs from `first`.
            if (word == "NONE" && word == first)
                break;
        }
        // The first word is enough for the caller, which looks for "NONE".
        return first;
    }

    // Handles the sections other than weapons. Triggers go their own way; for the rest the block
    // is read first, with the values that matter kept, and the checks for its kind follow, since
    // keys may come in any order.
    void kindSection(const PartKindRow& row)
    {
        const std::string keyword = row.keyword;
        const std::string name = lineValue(keyword);
        checkName(name, row.kind == PartKind::Zapper ? kShortNameLength : kSectionNameLength,
                  keyword);
        // All these kinds share one map, so an explosion and a trigger of the same name are an
        // error. Triggers also enter a set of their own, for references that accept nothing else.
        define(m_lint.m_sections, name, keyword);
        if (row.kind == PartKind::Trigger)
        {
            m_lint.m_triggers.insert(name);
            triggerSection(name);
            return;
        }

        const std::string section = keyword + " " + name;
        // Saved before the block is read: the checks on missing or bad values run afterwards, when
        // line() would give the section's end.
        const int sectionLine = line();
        std::map<std::string, std::string> values; // the keys the checks below read
        // An empty section skips the loop but not the checks, so its missing keys are still
        // reported. Of a key given twice, the last value is the one checked.
        if (openBlock(section))
            for (std::string key; nextKey(section, false, key);)
            {
                // Matches by ending, which covers keys such as "PROXIMITY_TRIGGER:".
                // "REPEAT_TRIGGER_FLAG:" ends otherwise and falls to the flag branch.
                if (endsWith(key, "TRIGGER:"))
                {
                    values[key] = nextWord();
                    reference(values[key], key, kSectionNameLength, true);
                }
                else if (endsWith(key, "_FLAG:"))
                    values[key] = nextWord();
                else if (key == "TEXT:")
                    lineValue(key);
                else if (key == "DRAW_ANIM:" || key == "BULLET_PLASMA_ANIM:")
                    values[key] = imageList(key);
                else if (key == "RADIUS:" || key == "HEIGHT:" || key == "THICKNESS:" ||
                         key == "DRAW_DIRECTION:" || key == "ERASE_DIRECTION:" ||
                         key == "ERASE_DELAY:" || key == "SPIKE_COUNT:" || key == "MIN_WIDTH:" ||
                         key == "MAX_WIDTH:" || key == "ACTIVE_TIME:" || key == "BURN_TIME:" ||
                         key == "EMITTER_NAME:")
                    values[key] = nextWord();
            }

        auto atLeastOne = [&](const char* key, const char* why)
        {
            const auto found = values.find(key);
            // A missing key fails just as 0 or a negative number does.
            if (found == values.end() || textToInt32(found->second.c_str()) < 1)
                errorAt(sectionLine, section + " needs " + key + " of 1 or more (" + why + ")");
        };
        // What the game would cut at load: the pack would not play as written.
        auto atMost = [&](const char* key, int32_t limit)
        {
            const auto found = values.find(key);
            // A missing key passes; where it is required, atLeastOne() reports it.
            if (found == values.end())
                return;
            // Held in 64 bits so that negating the lowest 32-bit value cannot overflow. The limit
            // holds on both sides: for a limit of 100, both 101 and -101 are errors.
            const int64_t value = textToInt32(found->second.c_str());
            if (value > limit || -value > limit)
                errorAt(sectionLine, section + " has " + key + " beyond " + std::to_string(limit) +
                                         ", which the game cuts");
        };
        // `trigger` must be given when `flag` is on (or always, for no flag).
        auto needsTrigger = [&](const std::string& flag, const std::string& trigger)
        {
            const auto on = values.find(flag);
            // The empty flag is tested first and means "always". Otherwise a flag that is missing,
            // or is any word but "TRUE", asks for nothing.
            if (!flag.empty() && (on == values.end() || on->second != "TRUE"))
                return;
            // Presence is enough here, "NONE" included; a name that no trigger defines is left to
            // finish().
            if (!values.count(trigger))
                errorAt(sectionLine, section + " needs " + trigger +
                                         " (\"NONE\" for none): it is launched even when empty");
        };
        auto direction = [&](const char* key)
        {
            const auto found = values.find(key);
            if (found == values.end() ||
                (found->second != "EXPLOSION_IN" && found->second != "EXPLOSION_OUT"))
                errorAt(sectionLine, section + " needs " + key +
                                         " EXPLOSION_IN or EXPLOSION_OUT, else it never ends");
        };
        // Kinds that share a need share its check by falling through, so the order of the cases
        // matters.
        switch (row.kind)
        {
        case PartKind::Explosion:
            atLeastOne("RADIUS:", "else it never ends");
            atMost("RADIUS:", kMaxExplosionRadius);
            atMost("ERASE_DELAY:", kMaxEraseDelay);
            direction("DRAW_DIRECTION:");
            direction("ERASE_DIRECTION:");
            break;
        case PartKind::DirtBall:
            // With the shared check below, a dirt ball's radius must lie between 1 and
            // kMaxDirtBallRadius; shrapnel has just the lower bound.
            atMost("RADIUS:", kMaxDirtBallRadius);
            atMost("SPIKE_COUNT:", kMaxSpikeCount);
            [[fallthrough]];
        case PartKind::Shrapnel:
            atLeastOne("RADIUS:", "it divides by it");
            break;
        case PartKind::DirtMover:
            atLeastOne("THICKNESS:", "it divides by it");
            atMost("THICKNESS:", kMaxMoverThickness);
            atMost("HEIGHT:", kMaxMoverHeight);
            atMost("MIN_WIDTH:", kMaxMoverWidth);
            atMost("MAX_WIDTH:", kMaxMoverWidth);
            [[fallthrough]];
        case PartKind::MagicWall:
        case PartKind::DirtSlinger:
            atLeastOne("HEIGHT:", "it divides by it");
            // Dirt movers and magic walls arrive here too, so the strip limit needs this test.
            if (row.kind == PartKind::DirtSlinger)
                atMost("HEIGHT:", int32_t(kMaxSlingerStrips));
            break;
        case PartKind::Fire:
        case PartKind::Fog:
            // count() comes first because operator[] would add an empty entry for a missing key. A
            // section without the key passes.
            if (values.count("DRAW_ANIM:") && values["DRAW_ANIM:"] == "NONE")
                errorAt(sectionLine, section + " has DRAW_ANIM: NONE, which ends the game");
            if (row.kind == PartKind::Fire)
                atLeastOne("BURN_TIME:", "else it burns for ever");
            break;
        case PartKind::Bullet:
        {
            // A bullet launches these by name whenever their event comes, an empty name too
            // (which the game then reports as a trigger it cannot find): "NONE" says none.
            needsTrigger("", "EXPLOSION_TRIGGER:");
            for (const char* event : {"PROXIMITY", "VERTICAL_VELOCITY", "TIMED_DETONATION",
                                      "DROPRISE_DETONATION", "REPEAT_TRIGGER"})
            {
                // "PROXIMITY" gives "PROXIMITY_FLAG:" and "PROXIMITY_TRIGGER:". "REPEAT_TRIGGER"
                // already ends in the word, so its trigger key is "REPEAT_TRIGGER:", without a
                // second "_TRIGGER".
                const std::string flag = std::string(event) + "_FLAG:";
                const std::string trigger = std::string(event) == "REPEAT_TRIGGER"
                                                ? "REPEAT_TRIGGER:"
                                                : std::string(event) + "_TRIGGER:";
                needsTrigger(flag, trigger);
            }
            break;
        }
        case PartKind::Zapper:
            if (values.count("EMITTER_NAME:") && values["EMITTER_NAME:"] == "NONE")
                errorAt(sectionLine, section + " names the emitter \"NONE\", which a zapper "
                                               "looks up as it stands: leave the key out");
            [[fallthrough]];
        case PartKind::Cruiser:
        case PartKind::SuperBall:
            atLeastOne("ACTIVE_TIME:", "else it never ends");
            break;
        default:
            break;
        }
    }

    WeaponLint& m_lint;
    const std::string& m_file;
    // The start of the text is kept for line() to count from.
    const char* m_text;
    // Moves forward as words are read; imageList() alone sets it back, by one word.
    const char* m_position;
    // Scratch space shared by the word and line readers, so it holds just the latest read.
    char m_value[kTokenLimit + 1] = {};
};

void WeaponLint::addFile(const std::string& file, const std::string& text)
{
    // The game's text ends at its first zero byte, as this reading does.
    WeaponFileLint(*this, file, text).run();
}

// Works on a copy of the errors and changes nothing, so a second call gives the same list.
std::vector<std::string> WeaponLint::finish()
{
    std::vector<std::string> errors = m_errors;
    for (const Reference& reference : m_references)
    {
        // A name that exists but belongs to an explosion, say, still fails a reference that needs
        // a trigger.
        const bool defined = reference.triggerOnly ? m_triggers.count(reference.name) != 0
                                                   : m_sections.count(reference.name) != 0;
        // "NONE" stands for no section and needs no definition.
        if (reference.name != "NONE" && !defined)
            errors.push_back(reference.place.file + ":" + std::to_string(reference.place.line) +
                             ": " + reference.key + " names \"" + reference.name + "\", which no " +
                             (reference.triggerOnly ? "TRIGGER: section" : "section") + " defines");
    }
    return errors;
}
