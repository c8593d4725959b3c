// The file chooser: a fixed dialog with a title, a selectable list of one folder's files, a
// text box for the name and the buttons "Ok" (relabelled by the owner) and "Cancel". A file is
// picked by a double selection or typed and accepted; the owner then reads GetPath or GetName.
// Only regular files that stay one path component are listed, so nothing picked here names a
// file outside the listed folder.
#pragma once
#include "engine/button.h"
#include "engine/dialog.h"
#include "engine/listbox.h"
#include "engine/textbox.h"

#include <cstdint>
#include <string>

constexpr int kFileBoxPathSize = 512; // 511 characters and the terminator
constexpr int32_t kFileBoxLines = 2048;
constexpr double kDoubleSelectSeconds = 0.25;

// The characters a typed name may not hold: separators, the full stop, wildcards and the rest
// of what a file name on some system cannot hold or a shell would read (the full stop twice).
constexpr char kFileNameForbidden[] = {47, 92, 46, 96, 126, 33, 64, 35, 36, 37, 94, 38, 42, 40,
                                       41, 45, 61, 43, 124, 59, 58, 39, 44, 60, 46, 62, 63};

// Whether a folder entry's name is listed: not hidden and temporary names (a leading full
// stop), nor names with a backslash, a colour-code mark or a control character, none of which
// would come back from the list as the same single name.
bool isListableName(const char* name);

struct FileBox : Dialog<FileBox>
{
    ListBox list;    // the folder's entries
    TextBox nameBox; // the file name
    Button cancelButton;
    Button acceptButton;
    DialogCallback acceptCallback; // after the box has closed
    int32_t accepted;              // 1 only in the step the box was accepted
    DialogCallback cancelCallback;
    int32_t cancelled;
    std::string folder; // the listed folder, "" for the current one
    char result[kFileBoxPathSize];
    double clickTime; // seconds since the last selection, up to 0.25
    int32_t lastSelected;
    int32_t errorSound, clickSound; // -1 silent; the owner sets them
    // Sub-folders and "[..]" are listed and the name box holds paths from the start folder.
    // Nothing in the game sets it: Open leaves it 0.
    int32_t showFolders;

    FileBox() { Reset(); }
    FileBox(const FileBox&) = delete;
    FileBox& operator=(const FileBox&) = delete;

    void Reset();
    void Destroy();
    // The visible box at 200,75-600,365 listing the current folder.
    void Open(Image* newTarget, Image* newBackground, DirtyRectGrid* newDirtySink,
              Font* newTitleFont, Font* newTextFont, Font* newButtonFont);
    void CreateOkButton(const char* label);
    void CreateCancelButton();
    // Lists the folder ("" or "." the current one); a folder that cannot be listed lists
    // nothing.
    void ListDirectory(const char* newFolder);
    // The name without colour-code pairs, in `result`.
    const char* GetName();
    // The listed folder, one separator and the name (the name alone for the current folder);
    // empty for an empty name or a path over 511 characters, never a cut one.
    const char* GetPath();
    void Update(double stepSeconds);
    int32_t IsMouseOver() const;
    // Fill, border (always blended) and the title.
    void DrawFrame(uint8_t* pixels, int32_t pitch, const PixelFormat& format);
    void DrawWidgets();
    void RenderWidgets(uint8_t* pixels, int32_t pitch, const PixelFormat& format);

private:
    void Cancel();
    void AcceptIfNamed();
    bool ClickAccept(); // the accept button or Enter: a click, then AcceptIfNamed
    void TakeSelection();
    std::string FolderPrefix() const;
    void ButtonRows(int32_t& top, int32_t& bottom, int32_t& quarter) const;
};
