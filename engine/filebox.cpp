/*
 * Runs a dialog that lists one folder, takes a typed or selected name and reports the outcome
 * through flags and callbacks. Open lays out the widgets and fills the list; Update then runs once
 * per step and looks at escape, the buttons, the name box and the list, in that order. A list
 * selection is written into the name box and an acceptance reads it back from there, so typed and
 * picked names take the same path. GetName and GetPath share the buffer `result`, so a call to
 * either overwrites what the last one returned.
 */
#include "engine/filebox.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/os/files.h"
#include "platform/sound.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kBoxLeft = 200, kBoxTop = 75, kBoxRight = 600, kBoxBottom = 365;
constexpr uint32_t kRampFrom = 0x4B4B00; // 0, 75, 75 with red in the low byte
constexpr uint32_t kRampTo = 0xFFFF00;   // 0, 255, 255
constexpr double kRampCycles = 0.6;

void playIfSet(int32_t sound)
{
    if (sound != -1)
        playSound(sound);
}

// The text without "^" and the character after it; a final "^" ends it.
std::string withoutColourCodes(const char* text)
{
    std::string plain;
    for (const char* c = text ? text : ""; *c; ++c)
    {
        // The character after the mark is stepped over in the else branch; at a final mark the
        // break keeps the loop's own ++c from running past the terminator.
        if (*c != kColourCodeMark)
            plain.push_back(*c);
        else if (!*++c)
            break;
    }
    return plain;
}

bool isFolderLine(const std::string& line)
{
    // The length is tested first because front and back need a non-empty string, and TakeSelection
    // cuts two characters off a line that passes.
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The folder one step up: cut at its last separator or drive colon; "." when it has none.
std::string parentOf(const std::string& folder)
{
    // "maps/old" gives "maps", and "maps" gives ".", which ListDirectory turns into the empty
    // folder.
    const size_t cut = folder.find_last_of("\\/:");
    return cut == std::string::npos ? std::string(".") : folder.substr(0, cut);
}

std::string joined(const std::string& folder, const std::string& name)
{
    // An empty folder adds no separator: "/name" would point at the root instead of the current
    // folder.
    return folder.empty() ? name : folder + "/" + name;
}

} // namespace

bool isListableName(const char* name)
{
    // The full stop test also drops "." and "..", should the directory read return them.
    if (!name || !*name || name[0] == '.')
        return false;
    for (const char* c = name; *c; ++c)
    {
        // Unsigned, because where char is signed the bytes from 0x80 up, as in UTF-8 names, would
        // be negative and count as control characters.
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F || *c == '\\' || *c == kColourCodeMark)
            return false;
    }
    return true;
}

// The constructor relies on this to give the plain fields their first values, as they have no
// initialisers. The list is not touched; Destroy handles it separately.
void FileBox::Reset()
{
    cancelButton.Reset();
    acceptButton.Reset();
    nameBox.Reset();
    ResetFrame();
    acceptCallback = cancelCallback = nullptr;
    accepted = cancelled = 0;
    folder.clear();
    std::memset(result, 0, sizeof result);
    clickTime = 0.0;
    lastSelected = 0;
    errorSound = clickSound = -1;
    showFolders = 0;
}

void FileBox::Destroy()
{
    Reset();
    list.Destroy();
}

void FileBox::Open(Image* newTarget, Image* newBackground, DirtyRectGrid* newDirtySink,
                   Font* newTitleFont, Font* newTextFont, Font* newButtonFont)
{
    // Wipes the callbacks and sounds as well, so the owner has to set them after Open, not before.
    Reset();
    OpenFrame(newTarget, newBackground, newDirtySink, newTitleFont, newTextFont, newButtonFont,
              "FileBox", kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
    // The name box below is placed against the cancel button's top edge, so the button has to
    // exist first.
    CreateCancelButton();
    CreateOkButton("Ok");

    // The layout climbs from the buttons: the name box ends one margin above them and the list
    // fills what is left up to ContentTop. A 14-pixel text line puts the name box's top 22 above
    // its bottom.
    const int32_t textHeight = textFont ? int32_t(textFont->lineHeight * textFont->scaleY) : 0;
    const int32_t nameBottom = cancelButton.rect.top - margin;
    nameBox.Create(target, background, textFont, kFileBoxPathSize, '1', rect.left + margin,
                   nameBottom - textHeight - 8, rect.right - margin, nameBottom);
    nameBox.border = border;
    nameBox.fill = fill;
    nameBox.outline = outlineOf(textFont);
    nameBox.focus = 1;
    for (const char c : kFileNameForbidden)
        nameBox.forbidden[uint8_t(c)] = 1;

    list.Create(target, background, dirtySink, textFont, kFileBoxLines, '1', 1, rect.left + margin,
                ContentTop(), rect.right - margin, nameBox.rect.top - margin);
    list.border = border;
    list.fill = fill;
    list.ComputeShades();
    list.outline = outlineOf(textFont);
    list.SetHighlightRamp(dialogFormat(target), kRampFrom, kRampTo, kRampCycles);
    list.selectable = 1;
    list.locked = 0;
    list.highlightInsetX = -2;
    list.highlightInsetY = list.highlightOffsetY = 0;
    list.selected = -1;

    // Folders stay unlisted: with them a typed name would be saved beside the program rather
    // than in the listed folder, and "[..]" would climb out of it.
    showFolders = 0;
    // Comes after the list's creation and the setting of showFolders, since the listing writes to
    // the one and reads the other.
    ListDirectory(".");
    redraw = 1;
}

void FileBox::ButtonRows(int32_t& top, int32_t& bottom, int32_t& quarter) const
{
    const int32_t buttonHeight =
        buttonFont ? int32_t(buttonFont->lineHeight * buttonFont->scaleY) : 0;
    bottom = rect.bottom - margin;
    top = bottom - buttonHeight - 6;
    // Both edges belong to the box, hence the + 1: from 200 to 600 it is 401 wide and a quarter is
    // 100.
    quarter = (rect.right - rect.left + 1) / 4;
}

void FileBox::CreateOkButton(const char* label)
{
    int32_t top = 0, bottom = 0, q = 0;
    ButtonRows(top, bottom, q);
    // Centred one quarter in from the left: with the left edge at 200 and q at 100 the button runs
    // from 250 to 350.
    const int32_t left = rect.left + q - q / 2;
    createDialogButton(acceptButton, *this, label, left, top, left + q, bottom);
}

void FileBox::CreateCancelButton()
{
    int32_t top = 0, bottom = 0, q = 0;
    ButtonRows(top, bottom, q);
    // The mirror image of the accept button: with the right edge at 600 and q at 100 it runs from
    // 450 to 550.
    const int32_t left = rect.right - q / 2 - q;
    createDialogButton(cancelButton, *this, "Cancel", left, top, left + q, bottom);
}

void FileBox::ListDirectory(const char* newFolder)
{
    list.Clear();
    list.selected = -1;
    // Null and "." both become "", the one form that joined and FolderPrefix take for the current
    // folder.
    folder = newFolder && std::strcmp(newFolder, ".") != 0 ? newFolder : "";
    // The way up is offered just below the start folder. The length 6 includes the two characters
    // of the colour code.
    if (!folder.empty() && showFolders)
        list.AddLine("^4[..]", 6);

    // Collected first, so that the folders can be added before the files however the directory
    // mixes them.
    std::vector<std::string> files, folders;
    if (DirectoryListing* listing = openDirectory(folder.empty() ? "." : folder.c_str()))
    {
        while (const char* name = readDirectory(listing))
        {
            if (!isListableName(name))
                continue;
            // By the entry's kind, never by opening it: a folder opens for reading here, and
            // opening a pipe would block.
            switch (os::entryKind(joined(folder, name)))
            {
            case os::EntryKind::File:
                files.emplace_back(name);
                break;
            case os::EntryKind::Folder:
                folders.emplace_back(name);
                break;
            case os::EntryKind::Other:
                break;
            }
        }
        closeDirectory(listing);
    }
    else
        logMessage("FileBox: cannot list folder \"%.200s\"\n", folder.c_str());
    if (showFolders)
        for (const std::string& name : folders)
        {
            // isFolderLine later knows a folder by these brackets, once the colour code has been
            // stripped.
            const std::string line = "^4[" + name + "]";
            list.AddLine(line.c_str(), int32_t(line.size()));
        }
    for (const std::string& name : files)
    {
        const std::string line = "^1" + name;
        list.AddLine(line.c_str(), int32_t(line.size()));
    }
    list.selected = -1;
    list.ScrollToTop();
}

const char* FileBox::GetName()
{
    const std::string name = withoutColourCodes(nameBox.buffer);
    // The clearing also supplies the terminator: strncpy writes at most 511 characters and adds
    // none when it cuts a longer name.
    std::memset(result, 0, sizeof result);
    std::strncpy(result, name.c_str(), sizeof result - 1);
    return result;
}

const char* FileBox::GetPath()
{
    const std::string name = withoutColourCodes(nameBox.buffer);
    // With folders shown the name box already holds the path from the start folder, so the folder
    // must not be put in front a second time.
    const std::string path = showFolders ? name : joined(folder, name);
    // Cleared ahead of both refusals, so each returns an empty string, and the copy at the end
    // finds its terminator in place.
    std::memset(result, 0, sizeof result);
    // The name is tested, not the path: in folder "maps" an empty name would still join to
    // "maps/".
    if (name.empty())
        return result;
    // A cut path could name another file: a path that does not fit is no path.
    if (path.size() >= sizeof result)
    {
        logMessage("FileBox: path of %d characters refused\n", int(path.size()));
        return result;
    }
    std::memcpy(result, path.c_str(), path.size());
    return result;
}

std::string FileBox::FolderPrefix() const
{
    return folder.empty() ? std::string() : folder + "/";
}

void FileBox::Cancel()
{
    playIfSet(clickSound);
    Close();
    if (cancelCallback)
        cancelCallback();
    // Raised after the callback has returned, so inside the callback it still reads 0.
    cancelled = 1;
}

void FileBox::AcceptIfNamed()
{
    // An empty path stands for no name as well as for one that is too long.
    if (!*GetPath())
    {
        playIfSet(errorSound); // the box stays open
        return;
    }
    Close();
    if (acceptCallback)
        acceptCallback();
    accepted = 1;
}

bool FileBox::ClickAccept()
{
    playIfSet(clickSound);
    AcceptIfNamed();
    // Relies on Update having cleared the flag at the start of the step; after a refused name it
    // is still 0 and Update carries on.
    return accepted != 0;
}

void FileBox::TakeSelection()
{
    playIfSet(clickSound);
    const int32_t index = list.selected;
    // An index outside the list gives an empty line, which clears the name box when no folders are
    // shown.
    const std::string line =
        index >= 0 && index < list.count ? withoutColourCodes(list.lines[index]) : "";
    // A double selection is the same line twice in under 0.25 seconds. At steps of 0.1 the second
    // pick counts two steps later, at 0.2, but not three steps later, when clickTime has stopped
    // at 0.25.
    const bool again = index == lastSelected && clickTime < kDoubleSelectSeconds;
    // Without folders listed a file called "[name]" is a file like any other.
    if (showFolders && isFolderLine(line))
    {
        nameBox.SetText(FolderPrefix().c_str());
        if (again)
        {
            // Takes off the brackets: "[maps]" has 6 characters, and the 4 from index 1 are
            // "maps".
            const std::string name = line.substr(1, line.size() - 2);
            const std::string next = name == ".." ? parentOf(folder) : joined(folder, name);
            ListDirectory(next.c_str());
            // ListDirectory has changed the folder, so the prefix written above no longer matches
            // it.
            nameBox.SetText(FolderPrefix().c_str());
        }
    }
    else
    {
        nameBox.SetText(showFolders ? (FolderPrefix() + line).c_str() : line.c_str());
        if (again)
            AcceptIfNamed();
    }
    clickTime = 0.0;
    lastSelected = index;
}

void FileBox::Update(double stepSeconds)
{
    // Cleared before the visibility test, so that a flag raised as the box closed lasts just until
    // the next Update.
    accepted = cancelled = 0;
    if (!visible)
        return;
    // Returning straight after a cancel or an accept keeps one step from running both callbacks or
    // updating the widgets of a box that has closed.
    if (takeEscape())
    {
        Cancel();
        return;
    }
    if (updateShownButton(cancelButton))
    {
        Cancel();
        return;
    }
    if (updateShownButton(acceptButton) && ClickAccept())
        return;
    nameBox.Update(stepSeconds);
    if (nameBox.entered && ClickAccept())
        return;
    list.Update(stepSeconds);
    if (list.selectedNow)
        TakeSelection();
    // Added after TakeSelection, so the step that made a selection already counts towards the next
    // one. The cap is itself too late for a double selection.
    clickTime = std::min(clickTime + stepSeconds, kDoubleSelectSeconds);
}

int32_t FileBox::IsMouseOver() const
{
    if (!visible)
        return 0;
    return cancelButton.IsHighlighted() || acceptButton.IsHighlighted() || nameBox.IsMouseOver() ||
                   list.IsMouseOver()
               ? 1
               : 0;
}

void FileBox::DrawFrame(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    DrawFrameOnto(pixels, pitch, format, false);
}

void FileBox::DrawWidgets()
{
    cancelButton.Redraw();
    acceptButton.Redraw();
    nameBox.Draw();
    list.Draw();
}

void FileBox::RenderWidgets(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    cancelButton.Render(pixels, pitch, format);
    acceptButton.Render(pixels, pitch, format);
    nameBox.Render(pixels, pitch, format);
    list.Render(pixels, pitch, format);
}
