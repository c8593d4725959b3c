// Checks our weapon sources before the build scrambles them: what the game reads but cannot
// survive (a turn that never ends, a division by zero, a program exit) or silently reads
// otherwise than meant (a lost section, a cut name, a missing action) is an error here.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

class WeaponLint
{
public:
    // One file's text, read the way the game reads it; `file` names it in the errors.
    void addFile(const std::string& file, const std::string& text);
    // The errors of every file added, then those between files (names that no section
    // defines), each "file:line: what".
    std::vector<std::string> finish();

    struct Place
    {
        std::string file;
        int line;
    };

private:
    struct Reference
    {
        std::string name;
        std::string key;
        bool triggerOnly;
        Place place;
    };

    std::vector<std::string> m_errors;
    std::map<std::string, Place> m_sections; // every named section but weapons: one registry
    std::set<std::string> m_triggers;
    std::map<std::string, Place> m_weapons;
    std::vector<Reference> m_references;

    friend class WeaponFileLint;
};
